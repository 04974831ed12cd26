/*
 * Checks what the project puts on a node's track: bus sends, the mixer channel, the recording
 * capture and the live MIDI that reaches it. The tests wire nodes in a project, then read the
 * track's plug-in list and gains, and several also render a second of audio to measure the 300 Hz
 * tone. Rendered levels are mostly compared with a direct level measured first in the same test,
 * so the expected differences are plain decibel sums. Tests that use the multi-out instrument
 * assert that it is known before they load it.
 */
#include "HostedTestPlugins.h"

#include "audio/MixerChannelPlugin.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "composition/transformers/TransposeTransformer.h"
#include "engine/plugins/AuxSendPlugin.h"
#include "support/SessionLogSince.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** A group terminal as the graph has them: it only passes on what reaches it. */
struct TestGroupTerminal : public CompositionNode
{
    explicit TestGroupTerminal (NodeType::Code code) : CompositionNode (code) {}
    void advance (double) override {}
    void reset() override {}
};

/** The multi-out instrument (a steady 300 Hz on its main pair) into Mixer channel 0. */
struct SendRig
{
    // Assert multiOutKnown before building this, because the loaded node is used at once. The
    // connection comes last since it needs both nodes, and it is what puts the sends and the mixer
    // channel on the instrument's track.
    explicit SendRig (HostingProject& p) : project (*p.project)
    {
        instrument = project.loadPluginAsNode (multiOutPluginName, "VST3")->asPluginNode();
        mixer = dynamic_cast<MixerNode*> (project.addNode (std::make_unique<MixerNode>()));
        project.connectNodes (instrument, 0, mixer, 0);
    }

    // Searches the track afresh on each call and goes by bus number, not by position; null means
    // that the track has no send for that bus.
    engine::AuxSendPlugin* send (int bus) const
    {
        for (auto* s : instrument->getTrack()->pluginList.getPluginsOfType<engine::AuxSendPlugin>())
            if (s->getBusNumber() == bus)
                return s;

        return nullptr;
    }

    KalvoProject& project;
    PluginNode* instrument = nullptr;
    MixerNode* mixer = nullptr;
};

juce::StringArray pluginTypesOn (const engine::AudioTrack& track)
{
    juce::StringArray types;

    for (auto* p : track.pluginList)
        types.add (p->getPluginType());

    return types;
}

// Renders the project again on each call, so the result reflects the settings of that moment.
double mainToneDb (HostingProject& p) { return toneLevelDb (renderProject (p, 1.0), 0, multiOutMainHz); }
}

TEST (NodeTrackPlugins, SendLevelsBecomeDecibelsWithAFloorOfMinusOneHundred)
{
    // Above the floor the rule is 20 * log10 (level): 0.5 gives -6.0206 and 0.0011 gives -59.172.
    // At 0.001 the formula would give -60, but the floor already applies there, so the result
    // jumps to -100. Negative levels and NaN, which have no usable logarithm, end at the floor
    // too.
    const std::pair<float, float> cases[] = { { 1.0f, 0.0f },
                                              { 0.5f, -6.0206f },
                                              { 0.0011f, -59.172f },
                                              { 0.001f, -100.0f },
                                              { 0.0f, -100.0f },
                                              { -0.5f, -100.0f },
                                              { std::numeric_limits<float>::quiet_NaN(), -100.0f } };

    for (auto [level, dB] : cases)
        EXPECT_NEAR (NodeTrackPlugins::sendLevelToDecibels (level), dB, 0.001f) << level;
}

TEST (NodeTrackPlugins, ATrackFeedingTheMixerCarriesSendsBeforeItsMixerChannel)
{
    HostingProject p;
    ASSERT_TRUE (p.multiOutKnown);
    SendRig rig (p);
    auto& track = *rig.instrument->getTrack();

    // The order is the point: the sends take the signal before the mixer channel, so muting the
    // channel leaves them sounding.
    const juce::StringArray expected { "vst", "auxsend", "auxsend", "kalvo_mixer_channel", "volume", "level" };
    EXPECT_EQ (pluginTypesOn (track), expected);
    ASSERT_NE (rig.send (0), nullptr);
    ASSERT_NE (rig.send (1), nullptr);
    EXPECT_LT (track.pluginList.indexOf (rig.send (0)), track.pluginList.indexOf (rig.send (1)));
    // A new send starts at the floor, so wiring a node to the Mixer feeds no bus until a level is
    // set.
    EXPECT_FLOAT_EQ (rig.send (0)->getGainDb(), -100.0f);

    auto* channel = p.project->getMixerChannelPluginForNode (rig.instrument);
    ASSERT_NE (channel, nullptr);
    EXPECT_TRUE (channel->connected[0].load());

    p.project->getNodeTrackPlugins().insertBusSendPlugins (rig.instrument);
    EXPECT_EQ (pluginTypesOn (track), expected) << "sends already in place stay as they are";
}

TEST (NodeTrackPlugins, EveryBusSendInsertionSaysWhichNodeItWasAskedFor)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto* synth = loadPlainQuadrel (project);
    ASSERT_NE (synth, nullptr);
    synth->setName ("Lead");
    auto* pattern = project.addNode (std::make_unique<Pattern>());
    pattern->setName ("Riff");
    auto* mixer = project.addNode (std::make_unique<MixerNode>());

    // Created after the nodes are set up and before the calls under test, so that lines logged
    // earlier cannot satisfy the checks.
    const SessionLogSince log;
    // Connecting to the Mixer asks for the sends by itself, which accounts for the 'Lead' line;
    // the two calls below are made directly.
    project.connectNodes (synth, 0, mixer, 0);
    // A pattern has no track, so this logs the request and then the failure to find one. The null
    // node after it must be logged as well, with type -1, and not dereferenced.
    project.getNodeTrackPlugins().insertBusSendPlugins (pattern);
    project.getNodeTrackPlugins().insertBusSendPlugins (nullptr);

    for (const auto* line : { "insertBusSendPlugins called for node 'Lead' (type=4)",
                              "insertBusSendPlugins called for node 'Riff' (type=0)",
                              "insertBusSendPlugins: no track found for node 'Riff'",
                              "insertBusSendPlugins called for node 'null' (type=-1)" })
        EXPECT_TRUE (log.contains (line)) << line;
}

TEST (NodeTrackPlugins, ASendToBusReturnOneAtMinusSixDecibelsArrivesAtMinusSixDecibels)
{
    HostingProject p;
    ASSERT_TRUE (p.multiOutKnown);
    SendRig rig (p);
    // Taken while the channel is still open and the sends are at the floor; the later levels are
    // measured against it.
    const auto direct = mainToneDb (p);
    EXPECT_NEAR (direct, juce::Decibels::gainToDecibels (multiOutLevel), 0.2);

    // Only the return is heard: the channel is muted after the sends.
    rig.mixer->setChannelMuted (0, true);
    // Brings the mute to the channel plug-in, as reapplyBusSendLevels does for the send gains
    // below.
    p.project->syncMixerChannels();
    rig.mixer->setChannelSendLevel (0, 0, 0.5f);
    p.project->getNodeTrackPlugins().reapplyBusSendLevels (rig.instrument);

    EXPECT_NEAR (rig.send (0)->getGainDb(), -6.0206f, 0.001f);
    EXPECT_NEAR (mainToneDb (p), direct - 6.0206, 0.1);

    // A level of 0.001 falls on the floor of -100 dB, and the bound of -150 dB asks for silence
    // there, not just a quiet tone.
    rig.mixer->setChannelSendLevel (0, 0, 0.001f);
    p.project->getNodeTrackPlugins().reapplyBusSendLevels (rig.instrument);
    EXPECT_LT (mainToneDb (p), -150.0);

    // The second bus returns on its own track just the same.
    rig.mixer->setChannelSendLevel (0, 1, 0.25f);
    p.project->getNodeTrackPlugins().reapplyBusSendLevels (rig.instrument);
    // Bus 0 is still at the floor, so this is bus 1 alone: 20 * log10 (0.25) is -12.0412.
    EXPECT_NEAR (mainToneDb (p), direct - 12.0412, 0.1);
}

TEST (NodeTrackPlugins, TheMixersSettingsActOnItsTracksAsTheyChange)
{
    HostingProject p;
    ASSERT_TRUE (p.multiOutKnown);
    SendRig rig (p);
    const auto direct = mainToneDb (p);

    // Set on the Mixer alone, as its panel does: heard at once, before any save or load.
    rig.mixer->setChannelMuted (0, true);
    rig.mixer->setChannelSendLevel (0, 0, 0.5f);
    // No sync or reapply call comes before this check, so the setters themselves must have reached
    // the track.
    EXPECT_NEAR (rig.send (0)->getGainDb(), -6.0206f, 0.001f);
    EXPECT_NEAR (mainToneDb (p), direct - 6.0206, 0.1);

    // The return's volume adds to the send's gain: -6.0206 - 6.0 makes -12.0206.
    rig.mixer->setBusReturnVolumeDb (0, -6.0f);
    EXPECT_NEAR (mainToneDb (p), direct - 12.0206, 0.1);

    // With the channel muted and bus 1 never opened, this return was the last path to the output.
    rig.mixer->setBusReturnMuted (0, true);
    EXPECT_LT (mainToneDb (p), -150.0);
}

TEST (NodeTrackPlugins, SendsFollowingTheOutputFallSilentOnAHardwarePair)
{
    HostingProject p;
    ASSERT_TRUE (p.multiOutKnown);
    SendRig rig (p);
    rig.mixer->setChannelSendLevel (0, 0, 0.5f);
    rig.mixer->setChannelSendLevel (0, 1, 0.5f);

    // Moving to pair 2 does not silence the sends by itself here; they must also be told to follow
    // the output. Only the gains on the track drop, while the Mixer keeps its levels of 0.5, so
    // going back to pair 0 can restore -6.0206 dB without setting them again.
    p.project->setNodeOutputPair (rig.instrument, 2);
    p.project->setSendsFollowOutput (rig.instrument, true);
    EXPECT_FLOAT_EQ (rig.send (0)->getGainDb(), -100.0f);
    EXPECT_FLOAT_EQ (rig.send (1)->getGainDb(), -100.0f);

    p.project->setNodeOutputPair (rig.instrument, 0);
    EXPECT_NEAR (rig.send (0)->getGainDb(), -6.0206f, 0.001f);
    EXPECT_NEAR (rig.send (1)->getGainDb(), -6.0206f, 0.001f);
}

TEST (NodeTrackPlugins, UnwiringFromTheMixerResetsItsChannelsAndTheLastTakesThePluginAway)
{
    HostingProject p;
    ASSERT_TRUE (p.multiOutKnown);
    SendRig rig (p);
    // The same output now feeds channels 0 and 3, and one mixer channel plug-in on the track
    // serves both, with a connected flag for each.
    p.project->connectNodes (rig.instrument, 0, rig.mixer, 3);
    auto* channel = p.project->getMixerChannelPluginForNode (rig.instrument);
    ASSERT_NE (channel, nullptr);
    EXPECT_TRUE (channel->connected[3].load());

    p.project->unwireConnection (rig.instrument, rig.mixer, 0, 3);
    // The same plug-in must survive, not a new one, because channel 0 still depends on it.
    EXPECT_EQ (p.project->getMixerChannelPluginForNode (rig.instrument), channel);
    EXPECT_FALSE (channel->connected[3].load());
    EXPECT_TRUE (channel->connected[0].load());

    // This removes the last channel and with it the plug-in, so the channel pointer is not to be
    // used afterwards.
    p.project->unwireConnection (rig.instrument, rig.mixer, 0, 0);
    EXPECT_EQ (p.project->getMixerChannelPluginForNode (rig.instrument), nullptr);
}

TEST (NodeTrackPlugins, AMixerChannelFedThroughNestedGroupsActsOnTheNodeBehindThem)
{
    HostingProject p;
    ASSERT_TRUE (p.multiOutKnown);
    auto& project = *p.project;
    auto* instrument = project.loadPluginAsNode (multiOutPluginName, "VST3");
    auto* inner = project.addNode (std::make_unique<TestGroupTerminal> (NodeType::groupOutput));
    auto* outer = project.addNode (std::make_unique<TestGroupTerminal> (NodeType::groupOutput));
    auto* mixer = dynamic_cast<MixerNode*> (project.addNode (std::make_unique<MixerNode>()));
    // Set before anything is wired, so the channel plug-in has to pick up the volume when the
    // connection is made.
    mixer->setChannelVolumeDb (2, -6.0f);

    // The path is instrument output 0, inner pin 1, outer pin 0, Mixer channel 2. The pins differ
    // along the way, so following the wrong one would lose the source.
    project.connectNodes (instrument, 0, inner, 1);
    project.connectNodes (inner, 1, outer, 0);
    project.connectNodes (outer, 0, mixer, 2);

    // The Mixer's only connection comes from the outer group, yet resolving it must walk back
    // through both groups to the instrument and its output 0.
    const auto sources = project.resolveMixerChannelSources (mixer->inputConnections.front());
    ASSERT_EQ (sources.size(), 1u);
    EXPECT_EQ (sources.front().first, instrument);
    EXPECT_EQ (sources.front().second, 0);

    auto* channel = project.getMixerChannelPluginForNode (instrument);
    ASSERT_NE (channel, nullptr);
    EXPECT_TRUE (channel->connected[2].load());
    // The gain is held as a linear factor: -6 dB is 10 ^ (-6 / 20), about 0.501.
    EXPECT_NEAR (channel->inputs[2].gain.load(), std::pow (10.0f, -6.0f / 20.0f), 1.0e-5f);
    EXPECT_NEAR (mainToneDb (p), juce::Decibels::gainToDecibels (multiOutLevel) - 6.0, 0.2);
}

TEST (NodeTrackPlugins, RawMidiReachesAPluginThroughATransformer)
{
    HostingProject p;
    auto& project = *p.project;
    auto* transformer = project.addNode (std::make_unique<TransposeTransformer>());
    auto* synth = loadPlainQuadrel (project);
    project.connectNodes (transformer, 0, synth, 0);

    auto& track = *synth->getTrack();
    // Empties the track's queue, so that the next take returns only what is sent below.
    takeLiveMidi (track);
    // The last argument is the depth at which the walk through the graph starts; 0 leaves room for
    // the step from the transformer to the synth.
    project.getIoNodeWiring().sendMidiToNode (transformer, juce::MidiMessage::controllerEvent (1, 7, 100), 0);

    const auto delivered = takeLiveMidi (track);
    ASSERT_EQ (delivered.size(), 1u);
    EXPECT_TRUE (delivered[0].isControllerOfType (7));

    // Starting at 17 is already past the limit, which keeps a walk through connected nodes from
    // going on without end.
    project.getIoNodeWiring().sendMidiToNode (transformer, juce::MidiMessage::controllerEvent (1, 7, 100), 17);
    EXPECT_TRUE (takeLiveMidi (track).empty()) << "beyond depth 16 nothing is delivered";
}

TEST (NodeTrackPlugins, ARecordingCaptureSitsBeforeTheTracksLastPluginOnce)
{
    HostingProject p;
    auto& project = *p.project;
    auto* synth = loadPlainQuadrel (project);
    // Asked for twice on purpose: the list below must still hold a single capture plug-in.
    project.getNodeTrackPlugins().ensureRecordingCapturePlugin (synth);
    project.getNodeTrackPlugins().ensureRecordingCapturePlugin (synth);

    const juce::StringArray expected { "4osc", "volume", "kalvo_recording_capture", "level" };
    EXPECT_EQ (pluginTypesOn (*project.findTrackForNode (synth)), expected);
    EXPECT_NE (project.getNodeTrackPlugins().getRecordingCapturePlugin (synth), nullptr);

    project.getNodeTrackPlugins().removeRecordingCapturePlugin (synth);
    EXPECT_EQ (project.getNodeTrackPlugins().getRecordingCapturePlugin (synth), nullptr);
}
