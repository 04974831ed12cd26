/*
 * Tests how PluginNode behaves while it runs: ports, parameters, plug-in binding, gain and pan,
 * loop timing, missing-track reports and custom samples. A PluginNodeRig supplies the edit and
 * track where a test needs them, and PortTestPlugin gives a plug-in with a chosen channel count
 * and inputs. Gain and pan reach the track's volume plug-in by two routes: the setters act at
 * once, while a modulated value is left pending by advance and delivered by applyPendingGainPan,
 * so those two have to run in that order.
 */
#include "PluginNodeTestHelpers.h"
#include "support/PortTestPlugin.h"

#include "composition/nodes/PortType.h"
#include "engine/plugins/FourOscPlugin.h"
#include "base/Logger.h"
#include "support/AllocationCounter.h"

namespace kalvo
{
namespace
{

// Sidechain and MIDI input are off unless asked for, so tests that are just about channel counts
// get no extra input ports.
engine::Plugin::Ptr makePortPlugin (test::PluginNodeRig& rig, int channels, bool sidechain = false,
                                    bool midiInput = false)
{
    return new test::PortTestPlugin (*rig.edit, channels, sidechain, midiInput);
}

TEST (PluginNode, StartsAsAPlainPluginNode)
{
    PluginNode node;
    EXPECT_EQ (node.getType(), 4);
    EXPECT_EQ (node.name, "Plugin");
    EXPECT_EQ (node.getPluginName(), "No Plugin");
    EXPECT_EQ (node.getExtraOutputPairCount(), 0);
    ASSERT_NE (node.findParameter ("gain"), nullptr);
    EXPECT_FLOAT_EQ (node.findParameter ("gain")->minimum, -60.0f);
    EXPECT_FLOAT_EQ (node.findParameter ("pan")->maximum, 1.0f);
    // NaN means that no gain is waiting. Zero could not serve for this, because 0 dB is a real
    // gain.
    EXPECT_TRUE (std::isnan (node.getPendingGainDb()));
}

TEST (PluginNode, ExtraOutputPairsFollowTheChannelCount)
{
    test::PluginNodeRig rig;
    struct Case
    {
        int channels;
        int extra;
    };

    // Channels are counted in whole pairs and the first pair is the main output. So 6 channels
    // give 3 - 1 = 2, 5 give 2 - 1 = 1 with the odd channel ignored, and a single channel must
    // give 0, not -1.
    for (const auto& c : { Case { 2, 0 }, Case { 6, 2 }, Case { 5, 1 }, Case { 1, 0 } })
    {
        PluginNode node;
        node.setPlugin (makePortPlugin (rig, c.channels));
        EXPECT_EQ (node.getExtraOutputPairCount(), c.extra) << c.channels;
        // The flag is set after the plug-in is bound and still takes effect, so the count may not
        // be fixed at binding time.
        node.midiEffect = true;
        EXPECT_EQ (node.getExtraOutputPairCount(), 0);
    }
}

TEST (PluginNode, OutputPortsNameTheExtraPairs)
{
    test::PluginNodeRig rig;
    rig.node.setPlugin (makePortPlugin (rig, 6));
    // Port n covers channels 2n + 1 and 2n + 2, so port 2 is \"Out 5/6\".
    EXPECT_EQ (rig.node.getOutputPortName (0), "Out 1/2 (main)");
    EXPECT_EQ (rig.node.getOutputPortName (1), "Out 3/4");
    EXPECT_EQ (rig.node.getOutputPortName (2), "Out 5/6");
    EXPECT_EQ (rig.node.getOutputPortType (2), portAudio);

    PluginNode stereo;
    stereo.setPlugin (makePortPlugin (rig, 2));
    // With a single pair there is nothing to tell apart, so even the main output has no name.
    EXPECT_EQ (stereo.getOutputPortName (0), "");
}

TEST (PluginNode, EffectInputsOfferSidechainThenMidi)
{
    test::PluginNodeRig rig;
    struct Case
    {
        bool sidechain, midi;
        int channels;
        const char* names[3];
        int midiPort;
    };
    // Port 0 is the unnamed main input. A sidechain takes port 1 and MIDI takes the next free one,
    // which is 2 after a sidechain and 1 without it. A midiPort of -1 matches no port, so all
    // three are then expected to be audio.
    const Case cases[] = {
        { true, true, 2, { "", "Sidechain in", "MIDI in" }, 2 },
        { false, true, 2, { "", "MIDI in", "" }, 1 },
        { true, false, 2, { "", "Sidechain in", "" }, -1 },
        { true, true, 4, { "", "", "" }, -1 }, // extra pairs: neither
    };

    for (const auto& c : cases)
    {
        PluginNode node;
        node.effect = true;
        node.setPlugin (makePortPlugin (rig, c.channels, c.sidechain, c.midi));

        // The loop also asks for ports that the node does not offer; those must answer with an
        // empty name and the audio type.
        for (int port = 0; port < 3; ++port)
        {
            EXPECT_EQ (node.getInputPortName (port), c.names[port]) << port;
            EXPECT_EQ (node.getInputPortType (port), port == c.midiPort ? portMidi : portAudio) << port;
        }

        EXPECT_EQ (node.acceptsInputType (portMidi), c.midiPort >= 0);
        EXPECT_TRUE (node.acceptsInputType (portAudio));
    }
}

TEST (PluginNode, PortTypesFollowTheKindOfPlugin)
{
    // No plug-in is bound here, so the two flags alone decide the port types. The MIDI effect has
    // both flags set, and midiEffect has to win over effect.
    PluginNode instrument, audioEffect, midiEffect;
    audioEffect.effect = true;
    midiEffect.effect = true;
    midiEffect.midiEffect = true;

    EXPECT_EQ (instrument.getInputType(), portMidi);
    EXPECT_EQ (instrument.getOutputType(), portAudio);
    EXPECT_EQ (audioEffect.getInputType(), portAudio);
    EXPECT_EQ (midiEffect.getInputType(), portMidi);
    EXPECT_EQ (midiEffect.getOutputType(), portMidi);
    EXPECT_EQ (midiEffect.getOutputPortType (0), portMidi);
}

TEST (PluginNode, OnlyTheFormantVoiceAcceptsASequencer)
{
    PluginNode voice, synth;
    // The answer follows from internalType and needs no bound plug-in.
    voice.internalType = "lirune";
    synth.internalType = "quadrel";
    EXPECT_TRUE (voice.acceptsSequencer());
    EXPECT_FALSE (synth.acceptsSequencer());
}

TEST (PluginNode, SetPluginNamesTheNodeAndAddsExposedParametersOnce)
{
    test::PluginNodeRig rig;
    rig.node.setPlugin (makePortPlugin (rig, 2));
    EXPECT_EQ (rig.node.name, "Port Test");
    EXPECT_EQ (rig.node.pluginIdentifier, "porttest");
    EXPECT_EQ (rig.node.getPluginFormatName(), "");

    PluginNode tabora;
    tabora.internalType = "tabora";
    tabora.setPlugin (makePortPlugin (rig, 2));
    tabora.setPlugin (makePortPlugin (rig, 2)); // a replaced plug-in
    // A node with an internalType keeps its name when a plug-in is bound, whereas the plain node
    // above took the plug-in's name.
    EXPECT_EQ (tabora.name, "Plugin");
    // The 2 are gain and pan, and 19 are the exposed parameters. If binding a second plug-in added
    // them again, there would be 2 + 38 = 40.
    EXPECT_EQ (tabora.parameters.size(), 2u + 19u);
    ASSERT_NE (tabora.findParameter ("filterFreq"), nullptr);
    EXPECT_FLOAT_EQ (tabora.findParameter ("filterFreq")->getValue(), 8000.0f);

    auto synth = rig.edit->getPluginCache().createNewPlugin (engine::FourOscPlugin::xmlTypeName, {});
    PluginNode quadrel;
    quadrel.internalType = "quadrel";
    quadrel.setPlugin (synth);
    EXPECT_EQ (quadrel.pluginIdentifier, "4osc");
    // This type adds no exposed parameters on binding, so gain and pan are all it has.
    EXPECT_EQ (quadrel.parameters.size(), 2u);
    EXPECT_TRUE (quadrel.acceptsMidiInput());
    EXPECT_FALSE (quadrel.producesMidi());

    // Unbinding must also take back the MIDI answer, which came from the plug-in.
    quadrel.setPlugin (nullptr);
    EXPECT_FALSE (quadrel.acceptsMidiInput());
}

TEST (PluginNode, BypassAppliesOnlyToEffects)
{
    test::PluginNodeRig rig;
    auto plugin = makePortPlugin (rig, 2);
    PluginNode effect, instrument;
    effect.effect = true;
    effect.setPlugin (plugin);
    effect.setBypassed (true);
    EXPECT_TRUE (effect.isBypassed());
    // Bypass is the inverse of the plug-in's enabled flag, so switching it has to reach the
    // plug-in itself and not just the node.
    EXPECT_FALSE (plugin->isEnabled());
    effect.setBypassed (false);
    EXPECT_TRUE (plugin->isEnabled());

    // Without the effect flag the request has no result: the node still reports that it is not
    // bypassed.
    instrument.setBypassed (true);
    EXPECT_FALSE (instrument.isBypassed());
}

TEST (PluginNode, GainAndPanAreClampedAndReachTheTracksVolumePlugin)
{
    test::PluginNodeRig rig;
    auto* volume = rig.track->getVolumePlugin();
    ASSERT_NE (volume, nullptr);

    // Both values are outside their range, and the node, the gain parameter and the volume plug-in
    // must all agree on the clamped ones, 6 dB and -1.
    rig.node.setNodeGainDb (10.0f);
    rig.node.setNodePan (-3.0f);
    EXPECT_FLOAT_EQ (rig.node.getNodeGainDb(), 6.0f);
    EXPECT_FLOAT_EQ (rig.node.getParameterValue ("gain"), 6.0f);
    EXPECT_FLOAT_EQ (rig.node.getNodePan(), -1.0f);
    EXPECT_NEAR (volume->getVolumeDb(), 6.0f, 0.05f);
    EXPECT_FLOAT_EQ (volume->getPan(), -1.0f);

    rig.node.setNodeGainDb (-12.0f);
    EXPECT_NEAR (volume->getVolumeDb(), -12.0f, 0.05f);
}

TEST (PluginNode, ModulatedGainAndPanAreHandedOverOnce)
{
    test::PluginNodeRig rig;
    auto* volume = rig.track->getVolumePlugin();
    rig.node.setNodeGainDb (-6.0f);

    // With no offset set, a step leaves nothing pending, and the apply that follows must leave the
    // volume at the -6 dB the setter gave it.
    rig.node.advance (0.25);
    EXPECT_TRUE (std::isnan (rig.node.getPendingGainDb()));
    rig.node.applyPendingGainPan();
    EXPECT_NEAR (volume->getVolumeDb(), -6.0f, 0.05f);

    // Offsets are added to the base value and the sum is clamped: -6 + -10 = -16 dB, and a pan of
    // 0 + 5 stops at 1.
    rig.node.setParameterModulation ("gain", -10.0f);
    rig.node.setParameterModulation ("pan", 5.0f);
    rig.node.advance (0.25);
    EXPECT_FLOAT_EQ (rig.node.getPendingGainDb(), -16.0f);
    EXPECT_FLOAT_EQ (rig.node.getPendingPan(), 1.0f);

    rig.node.applyPendingGainPan();
    EXPECT_NEAR (volume->getVolumeDb(), -16.0f, 0.05f);
    EXPECT_FLOAT_EQ (volume->getPan(), 1.0f);
    EXPECT_TRUE (std::isnan (rig.node.getPendingGainDb()));
    // Modulation changes only what is sent to the track. The node's own gain stays at -6, so it is
    // still the base for the next step.
    EXPECT_FLOAT_EQ (rig.node.getNodeGainDb(), -6.0f);

    // The volume is moved by hand so that a repeated delivery would show: it would pull the level
    // back to -16 dB.
    volume->setVolumeDb (0.0f);
    rig.node.applyPendingGainPan(); // already taken
    EXPECT_NEAR (volume->getVolumeDb(), 0.0f, 0.05f);
}

TEST (PluginNode, QuietStepsStillSeeEveryOffsetSetLater)
{
    // Steps that find no offset skip the parameters until one is set somewhere: each row is
    // what happens before a step and the gain the step hands over (NaN: none).
    enum Track
    {
        keep,
        unbind,
        bind
    };

    struct Step
    {
        float gainOffset; // NaN: left as it is
        Track track;
        float expectedGainDb;
    };

    const auto none = std::numeric_limits<float>::quiet_NaN();
    // The base gain is -6 dB, so an offset of -10 gives -16 and one of -4 gives -10. An offset of
    // 0 ends the modulation, while NaN leaves the last one in force. The -2 set without a track
    // must not be forgotten: once the track is back, the step has to give -6 - 2 = -8.
    const Step steps[] = {
        { none, keep, none },     { none, keep, none }, // quiet
        { -10.0f, keep, -16.0f }, // set after quiet steps
        { none, keep, -16.0f }, // held: handed over again after it was taken
        { 0.0f, keep, none },     { none, keep, none }, // ended, quiet again
        { -4.0f, keep, -10.0f }, // set once more
        { 0.0f, unbind, none },   { -2.0f, keep, none }, // set while the node has no track
        { none, bind, -8.0f }, // the track bound later gets it
    };

    test::PluginNodeRig rig;
    rig.node.setNodeGainDb (-6.0f);

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        SCOPED_TRACE ("step " + std::to_string (i));
        const auto& step = steps[i];

        // The track changes before the offset is set, so in the rows that do both, the offset
        // already meets the new binding.
        if (step.track == unbind)
            rig.node.setTrack (nullptr);
        else if (step.track == bind)
            rig.node.setTrack (rig.track);

        if (! std::isnan (step.gainOffset))
            rig.node.setParameterModulation ("gain", step.gainOffset);

        rig.node.advance (0.01);

        if (std::isnan (step.expectedGainDb))
            EXPECT_TRUE (std::isnan (rig.node.getPendingGainDb()));
        else
            EXPECT_FLOAT_EQ (rig.node.getPendingGainDb(), step.expectedGainDb);

        // Taking the value after each step makes sure that what the next row sees was produced by
        // its own advance.
        rig.node.applyPendingGainPan();
    }
}

TEST (PluginNode, ClockStepsWithModulatedGainAllocateNothing)
{
    using test::AllocationCounter;

    test::PluginNodeRig rig;
    rig.node.setParameterModulation ("gain", -3.0f);
    rig.node.setParameterModulation ("pan", 0.5f);

    // The offsets are set before the counter is armed, so what their setup allocates does not
    // count. Only this thread and only the steps in the loop are measured.
    AllocationCounter::reset();
    AllocationCounter::setCountingOnThisThread (true);
    AllocationCounter::arm (true);

    for (int i = 0; i < 100; ++i)
        rig.node.advance (0.01);

    // Counting ends before the checks, so that allocations made by the test macros are not mixed
    // in.
    AllocationCounter::arm (false);
    AllocationCounter::setCountingOnThisThread (false);

    EXPECT_EQ (AllocationCounter::getAllocations(), 0);
    EXPECT_FLOAT_EQ (rig.node.getPendingGainDb(), -3.0f);
    EXPECT_FLOAT_EQ (rig.node.getPendingPan(), 0.5f);
}

TEST (PluginNode, NotesWithoutATrackAreReportedOnceUntilATrackIsBound)
{
    test::PluginNodeRig rig;
    PluginNode node;
    // The log file can hold lines from other tests, so a random name makes the reports of this
    // node recognisable.
    node.name = "Trackless " + juce::Uuid().toString();

    const auto countReports = [&node]
    {
        // Lines still waiting in the logger would be missed, so they are flushed before the file
        // is read.
        Logger::instance().flush();
        int count = 0;

        for (const auto& line : juce::StringArray::fromLines (Logger::instance().getLogFile().loadFileAsString()))
            count += line.contains (node.name) && line.contains ("track is null") ? 1 : 0;

        return count;
    };

    for (int i = 0; i < 5; ++i)
        node.receiveNoteEvent (test::noteOn (60 + i));

    EXPECT_EQ (countReports(), 1);

    // Bound and released again, the condition is new.
    node.setTrack (rig.track);
    node.receiveNoteEvent (test::noteOn (60));
    node.setTrack (nullptr);

    for (int i = 0; i < 5; ++i)
        node.receiveNoteEvent (test::noteOn (60 + i));

    // The count covers the whole log: one report from before the track was bound and one for the
    // five notes after it was released.
    EXPECT_EQ (countReports(), 2);
}

TEST (PluginNode, LoopEndFiresEveryLoopLengthAndResetRestartsTheCount)
{
    PluginNode node;
    int loops = 0;
    node.onLoopEnd = [&loops] { ++loops; };

    // 16 steps of 0.5 make 8.0, which is two loops of the default length 4.0. The last step lands
    // exactly on the end, and that has to count.
    for (int i = 0; i < 16; ++i)
        node.advance (0.5);

    EXPECT_EQ (loops, 2);

    // Without the reset, 3.5 + 0.5 would reach 4.0 and fire a third time.
    node.advance (3.5);
    node.reset();
    node.advance (0.5);
    EXPECT_EQ (loops, 2);

    // The position is 0.5 since the reset, so another 0.5 reaches the new length of 1.0. A changed
    // length applies to the loop already running.
    node.pluginLoopLength = 1.0;
    node.advance (0.5);
    EXPECT_EQ (loops, 3);
}

TEST (PluginNode, CustomSamplesAreStoredBySlotInTheSampleStore)
{
    // juce::TemporaryFile puts its own random name before the suffix and deletes the file at the
    // end of the scope, so the stored name is later compared with getFileName and not with
    // \"snare.wav\".
    const juce::TemporaryFile a ("kick.wav"), b ("snare.wav");
    ASSERT_TRUE (a.getFile().replaceWithText ("RIFF-kick"));
    ASSERT_TRUE (b.getFile().replaceWithText ("RIFF-snare"));

    PluginNode node;
    EXPECT_TRUE (node.setCustomSample (2, a.getFile()).isEmpty());
    EXPECT_TRUE (node.setCustomSample (5, b.getFile()).isEmpty());
    // Slot 2 is already taken, so this must replace its entry and not add a third. An empty return
    // string means success.
    EXPECT_TRUE (node.setCustomSample (2, b.getFile()).isEmpty());

    ASSERT_EQ (node.customSamples.size(), 2u);
    EXPECT_EQ (node.customSamples[0].slot, 2);
    EXPECT_EQ (node.customSamples[0].name, b.getFile().getFileName());
    // The entry refers to the stored copy by hash, so the inline data stays empty.
    EXPECT_TRUE (node.customSamples[0].data.isEmpty());
    const auto stored = SampleStateIO::storedSampleFile (node.customSamples[0].stored);
    EXPECT_EQ (stored.loadFileAsString(), "RIFF-snare");

    // The saved state (and so every undo snapshot and project file) names the hash, not the bytes.
    const auto state = node.saveState();
    const auto text = state.toXmlString();
    // This is the text form that the bytes would have if the sample were embedded in the state.
    EXPECT_FALSE (text.contains (juce::MemoryBlock ("RIFF-snare", 10).toBase64Encoding()));
    EXPECT_TRUE (text.contains (node.customSamples[0].stored.hash));

    PluginNode restored;
    restored.loadState (state);
    ASSERT_EQ (restored.customSamples.size(), 2u);
    EXPECT_EQ (restored.customSamples[0].stored.hash, node.customSamples[0].stored.hash);
    EXPECT_EQ (restored.customSamples[1].slot, 5);
}

TEST (PluginNode, ARefusedCustomSampleSaysWhyAndChangesNothing)
{
    const juce::TemporaryFile kept ("kick.wav");
    ASSERT_TRUE (kept.getFile().replaceWithText ("RIFF-kick"));
    // A directory with a sample-like name exists on disk but cannot be read as a file, which makes
    // it a different failure from the missing path.
    const auto folder = kept.getFile().getSiblingFile ("a folder.wav");
    ASSERT_TRUE (folder.createDirectory());

    PluginNode node;
    ASSERT_TRUE (node.setCustomSample (1, kept.getFile()).isEmpty());
    // Slot 1 is filled first and the refused files are aimed at the same slot, so a failure that
    // cleared or half replaced it would change this text.
    const auto before = node.saveState().toXmlString();

    for (const auto& file : { juce::File ("/nonexistent/missing.wav"), folder })
    {
        const auto reason = node.setCustomSample (1, file);
        EXPECT_TRUE (reason.startsWith ("The sample " + file.getFileName() + " was not loaded: ")) << reason;
        EXPECT_EQ (node.saveState().toXmlString(), before) << file.getFullPathName();
    }
    // The TemporaryFile removes just its own file, so the directory next to it has to be deleted
    // here.
    folder.deleteRecursively();
}

} // namespace
} // namespace kalvo
