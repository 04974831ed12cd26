/*
 * Exercises a project's modulation: sources such as LFOs, macros and followers, the routes that
 * carry them to targets, and the tempo drift range. Routes add an offset to a node parameter, a
 * plug-in parameter or the tempo, while the saved base value stays as it was. Offsets are applied
 * by clock steps during playback and by onIdleTick() when stopped, so each test triggers one of
 * these before it reads a result. Most tests advance the clock by hand; the last one lets a real
 * clock run while nodes come and go.
 */
#include "support/AudioMeasurements.h"
#include "support/ProjectTestHelpers.h"

#include "base/Logger.h"
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "composition/modulation/EnvelopeFollowerSource.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/MacroKnobSource.h"
#include "core/song/SongController.h"
#include "engine/plugins/ExternalPlugin.h"
#include "engine/plugins/FourOscPlugin.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::ManualClockProject;

/** A node with one parameter the tests modulate. */
struct KnobNode : public CompositionNode
{
    // The base of 0.8 lies off centre in the 0 to 1 range, so a full swing overshoots both ends,
    // and an offset of -0.5 gives an easily recognised 0.3.
    KnobNode() : CompositionNode (0) { knob = addParameter ("knob", "Knob", 0.0f, 1.0f, 0.8f); }
    void advance (double) override {}
    void reset() override {}

    // Reads the value with modulation applied; the saved base is read through
    // parameters[0].getValue() instead.
    float effective() const { return getParameterValue (knob); }
    // A node parameter's target is the node's id, a colon and the parameter's id. Plug-in
    // parameters have \":plugin:\" between the two.
    juce::String targetId() const { return idString + ":knob"; }

    ParameterHandle knob;
};

KnobNode* addKnob (KalvoProject& project)
{
    // The project takes ownership, so the returned pointer is valid until the node is removed.
    auto* node = static_cast<KnobNode*> (project.addNode (std::make_unique<KnobNode>()));
    node->name = "Knobs";
    return node;
}

TEST (KalvoProjectModulation, NodesBringTheirParameterTargetsAndTakeThemAndTheirRoutesAway)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto& matrix = project.getModulationMatrix();

    auto* knob = addKnob (project);
    auto* synth = dynamic_cast<PluginNode*> (project.loadInternalPluginAsNode ("quadrel"));
    ASSERT_NE (synth, nullptr);

    ASSERT_NE (matrix.getTarget (knob->targetId()), nullptr);
    const auto cutoffId = synth->idString + ":plugin:filterFreq";
    ASSERT_NE (matrix.getTarget (cutoffId), nullptr);
    EXPECT_EQ (matrix.getTarget (cutoffId)->displayName, "Quadrel:Filter Freq");
    EXPECT_NE (matrix.getTarget ("global:tempo"), nullptr);

    auto* lfo = matrix.addLFOSource ("LFO");
    matrix.addRoute (lfo->id, knob->targetId(), 0.5f);
    matrix.addRoute (lfo->id, cutoffId, 0.5f);
    ASSERT_EQ (matrix.getRoutes().size(), 2u);

    // Removing single nodes takes their targets and routes along but leaves the LFO, which belongs
    // to the project. removeAllNodes() further down clears the sources as well, and the tempo
    // target outlives both.
    project.removeNode (knob);
    project.removeNode (synth);
    EXPECT_TRUE (matrix.getRoutes().empty());
    EXPECT_EQ (matrix.getTarget (cutoffId), nullptr);
    EXPECT_NE (matrix.findSource (lfo->id), nullptr);

    project.removeAllNodes();
    EXPECT_TRUE (matrix.getSources().empty());
    EXPECT_NE (matrix.getTarget ("global:tempo"), nullptr);
}

TEST (KalvoProjectModulation, ABipolarRouteAroundANodeParameterStaysInItsRange)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto* knob = addKnob (project);
    auto* lfo = project.getModulationMatrix().addLFOSource ("LFO");
    lfo->frequency = 4.0f;
    // At depth 1 the LFO asks for 0.8 plus or minus 1, that is -0.2 to 1.8, so the value has to be
    // held at 0 and 1.
    project.getModulationMatrix().addRoute (lfo->id, knob->targetId(), 1.0f);

    project.startPlayback();
    // Both start outside the parameter's range, so the first reading replaces them.
    float lowest = 2.0f, highest = -2.0f;

    // 250 steps of 4 ms make 1 s, or four LFO periods of about 62 steps each.
    for (int i = 0; i < 250; ++i)
    {
        p.advanceMs (4);
        lowest = std::min (lowest, knob->effective());
        highest = std::max (highest, knob->effective());
    }

    EXPECT_FLOAT_EQ (lowest, 0.0f);
    EXPECT_FLOAT_EQ (highest, 1.0f);
    EXPECT_FLOAT_EQ (knob->parameters[0].getValue(), 0.8f); // the saved value is untouched

    // Stopped, the idle tick keeps applying: a knob turned by hand moves the base.
    project.stopPlayback();
    knob->parameters[0].setValue (0.2f);
    project.onIdleTick();
    EXPECT_NEAR (knob->effective(), juce::jlimit (0.0f, 1.0f, 0.2f + lfo->getValue()), 1.0e-6f);
}

// Stopped, the idle tick moves node parameters from the matrix; while a song leads, it does not.
TEST (KalvoProjectModulation, TheIdleTickLeavesNodeParametersToASong)
{
    for (const auto songMode : { false, true })
    {
        SCOPED_TRACE (songMode ? "song mode" : "live mode");
        ManualClockProject p;
        auto& project = *p.project;
        auto* knob = addKnob (project);
        auto* macro = project.getModulationMatrix().addMacroKnobSource ("Macro");
        macro->setValue (1.0f);
        project.getModulationMatrix().addRoute (macro->id, knob->targetId(), -0.5f);
        // A macro at 1 with depth -0.5 would bring the knob from 0.8 to 0.3. In song mode the idle
        // tick must leave it at 0.8.
        project.getSongController()->setSongModeEnabled (songMode);
        ASSERT_EQ (project.isSongModeEnabled(), songMode);

        project.onIdleTick();

        if (songMode)
            EXPECT_FLOAT_EQ (knob->effective(), 0.8f);
        else
            EXPECT_LT (knob->effective(), 0.8f);
    }
}

// Steps skip clearing offsets while none was set; one set outside the matrix still
// lasts only until the next step, the playing one and the idle one alike.
TEST (KalvoProjectModulation, AnOffsetGivenOutsideARouteIsGoneAtTheNextStep)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto* knob = addKnob (project);
    project.startPlayback();
    p.advanceMs (4);
    ASSERT_FLOAT_EQ (knob->effective(), 0.8f);

    // Repeated because clearing is skipped while no offset is set: each new offset has to be
    // noticed again after the previous step has cleared the last one.
    for (int i = 0; i < 3; ++i)
    {
        knob->setParameterModulation ("knob", -0.5f);
        ASSERT_FLOAT_EQ (knob->effective(), 0.3f);
        p.advanceMs (1);
        EXPECT_FLOAT_EQ (knob->effective(), 0.8f) << "step " << i;
    }

    project.stopPlayback();
    knob->setParameterModulation ("knob", 0.1f);
    project.onIdleTick();
    EXPECT_FLOAT_EQ (knob->effective(), 0.8f);
}

TEST (KalvoProjectModulation, ARouteOnAPluginParameterMovesTheEngineParameterNotItsSavedValue)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto* synth = dynamic_cast<PluginNode*> (project.loadInternalPluginAsNode ("quadrel"));
    ASSERT_NE (synth, nullptr);
    auto cutoff = synth->getPlugin()->getAutomatableParameterByID ("filterFreq");
    cutoff->setParameter (60.0f, juce::sendNotification);

    auto* macro = project.getModulationMatrix().addMacroKnobSource ("Macro");
    macro->setValue (1.0f);
    // With the macro at 1, the offset is the depth times the whole parameter range: 0.1 of
    // maxFilterNote on top of the base of 60.
    const auto routeId =
        project.getModulationMatrix().addRoute (macro->id, synth->idString + ":plugin:filterFreq", 0.1f);
    project.onIdleTick();

    const auto span = engine::FourOscPlugin::maxFilterNote;
    EXPECT_NEAR (cutoff->getCurrentModulatedValue(), 60.0f + 0.1f * span, 1.0e-3f);
    EXPECT_FLOAT_EQ (cutoff->getCurrentValue(), 60.0f);
    EXPECT_FLOAT_EQ ((float) synth->getPlugin()->state["filterFreq"], 60.0f);

    project.getModulationMatrix().removeRoute (routeId);
    // No idle tick comes in between: removing the route has to clear the offset by itself.
    EXPECT_EQ (cutoff->getModulationOffset(), 0.0f);
}

//==============================================================================
TEST (KalvoProjectModulation, TempoDriftRangesAreCheckedAsAWhole)
{
    ManualClockProject p;
    auto& project = *p.project;

    // Both ends must lie within 20 to 999, in ascending order. Anything else, NaN included, gives
    // 0 and 0, which means no range; a bound is not clamped, so 19 to 100 does not become 20 to
    // 100.
    const struct
    {
        float low, high, expectedLow, expectedHigh;
    } cases[] = { { 130, 110, 0, 0 },  { 20, 999, 20, 999 }, { 19, 100, 0, 0 },
                  { 100, 1000, 0, 0 }, { 90, 110, 90, 110 }, { std::nanf (""), 110, 0, 0 } };

    // All cases share one project, so a refused range must also wipe the one before it: 19 to 100
    // comes right after the accepted 20 to 999 and still has to end at 0 and 0.
    for (const auto& c : cases)
    {
        project.setTempoDriftRange (c.low, c.high);
        EXPECT_EQ (project.getTempoDriftRange(), (TempoDriftRange { c.expectedLow, c.expectedHigh }))
            << c.low << ".." << c.high;
    }
}

TEST (KalvoProjectModulation, ATempoModulatorSetsADefaultRangeOnlyWhenThereIsNone)
{
    ManualClockProject p;
    auto& project = *p.project;
    project.setTempo (120.0);

    EXPECT_FALSE (project.addTempoModulator (0).isNull());
    EXPECT_EQ (project.getTempoDriftRange(), (TempoDriftRange { 100.0, 140.0 }));

    // This range is in place before the second modulator is added and must survive it.
    project.setTempoDriftRange (110.0f, 125.0f);
    project.addTempoModulator (1);
    EXPECT_EQ (project.getTempoDriftRange(), (TempoDriftRange { 110.0, 125.0 }));
    // An unknown kind gives a null id and adds no route, which is why the count below is 2 after
    // three calls.
    EXPECT_TRUE (project.addTempoModulator (7).isNull());
    EXPECT_EQ (project.getModulationMatrix().getRoutesForTarget ("global:tempo").size(), 2u);
}

TEST (KalvoProjectModulation, ANewDriftRangeIsASixthOfTheTempoEitherSide)
{
    struct Case
    {
        double tempo, low, high;
    };

    // The band is the tempo over 6, rounded, to either side and kept within 20 to 300. For 90 that
    // is 15, giving 75 to 105. A tempo of 5 gets the same band as 21, and NaN and infinity get the
    // band of 120.
    const Case cases[] = {
        { 120.0, 100.0, 140.0 },
        { 21.0, 20.0, 25.0 }, // 21 / 6 = 3.5 rounds to 4
        { 300.0, 249.0, 300.0 }, // taken as 299: 50 either side, capped at 300
        { 5.0, 20.0, 25.0 },
        { std::numeric_limits<double>::quiet_NaN(), 100.0, 140.0 },
        { std::numeric_limits<double>::infinity(), 100.0, 140.0 },
        { 90.0, 75.0, 105.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (driftRangeAroundTempo (c.tempo), (TempoDriftRange { c.low, c.high })) << c.tempo;

        // A tempo modulator added without a range starts from the same band.
        ManualClockProject p;
        p.project->setTempo (c.tempo);
        p.project->addTempoModulator (ProjectModulation::tempoMacro);
        // The project may not take the tempo as given, so the expected band is worked out from the
        // tempo it reports.
        EXPECT_EQ (p.project->getTempoDriftRange(), driftRangeAroundTempo (p.project->getTempo())) << c.tempo;
    }
}

TEST (KalvoProjectModulation, FullModulationReachesTheEndsOfTheDriftRangeWhateverTheBase)
{
    ManualClockProject p;
    auto& project = *p.project;
    project.setTempo (130.0);
    // The base is deliberately off centre, 30 above the low end and 10 below the high one. Each
    // side is scaled on its own: knob 1 adds 10, knob 0 takes away 30, and 0.5 is the neutral
    // middle.
    project.setTempoDriftRange (100.0f, 140.0f);
    auto* macro =
        dynamic_cast<MacroKnobSource*> (project.getModulationMatrix().findSource (project.addTempoModulator (3)));
    ASSERT_NE (macro, nullptr);

    project.startPlayback();

    for (const auto& [value, tempo] :
         std::vector<std::pair<float, double>> { { 1.0f, 140.0 }, { 0.0f, 100.0 }, { 0.5f, 130.0 } })
    {
        macro->setValue (value);
        p.advanceMs (16);
        EXPECT_NEAR (project.getClock().getBpm(), tempo, 0.011) << "knob at " << value;
    }

    // The loop ended with the knob at 0.5, so the route and the range exist but the offset is
    // zero; that does not count as drifting.
    EXPECT_FALSE (project.isTempoDriftActive());
    macro->setValue (1.0f);
    p.advanceMs (16);
    EXPECT_TRUE (project.isTempoDriftActive());
    EXPECT_DOUBLE_EQ (project.getTempo(), 130.0); // the base tempo stays
}

TEST (KalvoProjectModulation, ATempoModulatorMovesTheTempoInsideItsDriftRange)
{
    ManualClockProject p;
    auto& project = *p.project;
    project.setTempo (120.0);
    auto* lfo = dynamic_cast<LFOSource*> (project.getModulationMatrix().findSource (project.addTempoModulator (0)));
    ASSERT_NE (lfo, nullptr);
    lfo->frequency = 1.0f; // faster than a drift, to see the whole swing in a short run

    project.startPlayback();
    double lowest = 1000.0, highest = 0.0;

    // 300 steps of 10 ms are 3 s, three LFO periods with 100 readings each, enough to come within
    // 1 BPM of both ends.
    for (int i = 0; i < 300; ++i)
    {
        p.advanceMs (10);
        lowest = std::min (lowest, project.getClock().getBpm());
        highest = std::max (highest, project.getClock().getBpm());
    }

    EXPECT_GE (lowest, 100.0);
    EXPECT_LE (highest, 140.0);
    EXPECT_LT (lowest, 101.0);
    EXPECT_GT (highest, 139.0);

    // Without its route the tempo goes back to the base.
    project.getModulationMatrix().removeSource (lfo->id);
    p.advanceMs (10);
    EXPECT_DOUBLE_EQ (project.getClock().getBpm(), 120.0);
}

//==============================================================================
TEST (KalvoProjectModulation, ThePartsWrittenIntoAProjectTreeComeBackAndPlay)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto& modulation = project.getModulation();
    auto& matrix = project.getModulationMatrix();
    auto* knob = addKnob (project);

    auto* macro = matrix.addMacroKnobSource ("Macro");
    macro->setValue (1.0f);
    matrix.addRoute (macro->id, knob->targetId(), -0.5f);
    project.setTempoDriftRange (100.0f, 130.0f);

    juce::ValueTree root ("KalvoProject");
    // The matrix and the drift range are written, but no nodes: the knob stays in the project and
    // the restored route finds it by its id.
    root.appendChild (matrix.toValueTree(), nullptr);
    modulation.writeTempoDriftRange (root);

    // The project is emptied of modulation, then reads the tree back with its node still there.
    modulation.resetForEmptyProject (false);
    ASSERT_TRUE (matrix.getSources().empty());
    ASSERT_EQ (project.getTempoDriftRange(), TempoDriftRange {});

    // Going through XML text turns every property into a string, as in a saved file, so the reader
    // has to cope with that too.
    modulation.restoreFromProjectTree (juce::ValueTree::fromXml (root.toXmlString()));
    EXPECT_EQ (project.getTempoDriftRange(), (TempoDriftRange { 100.0, 130.0 }));
    ASSERT_EQ (matrix.getSources().size(), 1u);
    ASSERT_EQ (matrix.getRoutes().size(), 1u);
    ASSERT_NE (matrix.getTarget (knob->targetId()), nullptr);

    // The macro at full, bipolar, at depth -0.5: the knob's base 0.8 moves down by half its range.
    project.onIdleTick();
    EXPECT_NEAR (knob->effective(), 0.3f, 1.0e-5f);

    // A tree without the matrix or a range has no modulation and no drift, and an
    // out-of-bounds range is refused; the node's targets stay registered.
    juce::ValueTree bad ("KalvoProject");
    bad.setProperty ("tempoDriftLow", 10.0, nullptr);
    bad.setProperty ("tempoDriftHigh", 2000.0, nullptr);
    // The range of 100 to 130 is still set here. A refused range has to end with none rather than
    // leave the old one in force.
    modulation.restoreFromProjectTree (bad);
    EXPECT_EQ (project.getTempoDriftRange(), TempoDriftRange {});
    EXPECT_TRUE (matrix.getSources().empty());
    EXPECT_TRUE (matrix.getRoutes().empty());
    EXPECT_NE (matrix.getTarget (knob->targetId()), nullptr);
}

TEST (KalvoProjectModulation, APlugInThatFailedToLoadIsReportedAndNotAskedAgain)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto* edit = project.getEdit();

    juce::PluginDescription missing;
    // The random id keeps the name from matching a plug-in that is really installed.
    missing.name = "Nowhere " + juce::Uuid().toString();
    missing.pluginFormatName = "LV2";
    missing.fileOrIdentifier = "urn:kalvo:test:missing";
    juce::ValueTree state (engine::Plugin::pluginTag);
    state.setProperty (engine::Plugin::typeProperty, engine::ExternalPlugin::xmlTypeName, nullptr);
    engine::ExternalPlugin::writeDescription (state, missing);
    auto plugin = edit->getPluginCache().createPluginFromState (state);
    ASSERT_NE (plugin, nullptr);

    auto node = std::make_unique<PluginNode>();
    node->setPlugin (plugin);
    // The log is searched for this name, so reports about other plug-ins do not count.
    node->setName ("Broken");
    auto* added = project.addNode (std::move (node));

    const auto reports = [&missing]
    {
        // Flushing first makes sure that messages logged so far are in the file before it is read.
        Logger::instance().flush();
        int count = 0;

        for (const auto& line : juce::StringArray::fromLines (Logger::instance().getLogFile().loadFileAsString()))
            count += line.contains ("failed to instantiate") && line.contains ("Broken") ? 1 : 0;

        return count;
    };

    // The log may already hold matching lines, so the checks use the difference from this count.
    // The first call adds one report, and the second call for the same node adds none.
    const auto before = reports();
    project.deferredRegisterPluginTargetsWhenReady (added->getId(), 40);
    EXPECT_EQ (reports() - before, 1);
    project.deferredRegisterPluginTargetsWhenReady (added->getId(), 0);
    EXPECT_EQ (reports() - before, 1);
}

//==============================================================================
TEST (KalvoProjectModulation, DeletingARoutedNodeWhileTheClockRunsDropsItsRoutes)
{
    // ManualClockProject moves its clock when told to; here the clock has to run by itself, so
    // that nodes are deleted at arbitrary moments of its steps.
    auto engine = engine::test::makeTestEngine();
    KalvoProject project (*engine);
    auto& matrix = project.getModulationMatrix();
    project.addNode (std::make_unique<MixerNode>());

    auto* lfo = matrix.addLFOSource ("LFO");
    lfo->frequency = 20.0f;
    auto* follower = matrix.addEnvelopeFollowerSource ("Follow");
    // A route that does not depend on the knob or the synth: removing them must leave it alone,
    // and the check at the end of each cycle allows no other target.
    matrix.addRoute (follower->id, "global:tempo", 0.1f);
    project.setTempo (999.0);
    project.startPlayback();

    const auto deadline = juce::Time::getMillisecondCounter() + 1500;
    int cycles = 0;

    // Runs until 1.5 s have passed and 40 cycles are done, so a slow machine still reaches the
    // branch that removes all nodes four times, in cycles 9, 19, 29 and 39.
    while (juce::Time::getMillisecondCounter() < deadline || cycles < 40)
    {
        auto* knob = addKnob (project);
        auto* synth = dynamic_cast<PluginNode*> (project.loadInternalPluginAsNode ("quadrel"));
        ASSERT_NE (synth, nullptr);
        const auto cutoff = synth->idString + ":plugin:filterFreq";
        matrix.addRoute (lfo->id, knob->targetId(), 1.0f);
        matrix.addRoute (lfo->id, cutoff, 0.5f);
        matrix.addRoute (follower->id, knob->targetId(), 0.5f);
        follower->setInputNodeId (synth->idString);
        project.getModulation().attachAudioSource (*follower);
        ASSERT_TRUE (follower->isMeterAttached());

        // Waiting 0, 1 or 2 ms in turn shifts the deletion against the clock's steps.
        juce::Thread::sleep (cycles % 3);

        ASSERT_TRUE (project.isPlaying());

        // Now and then the node goes with every node in one step, as a load does.
        if (cycles % 10 == 9)
        {
            project.removeAllNodes(); // stops the transport
            // removeAllNodes() has destroyed the sources too, so both pointers must be renewed.
            // The mixer and playback have to be back as well before the next cycle checks
            // isPlaying().
            lfo = matrix.addLFOSource ("LFO");
            lfo->frequency = 20.0f;
            follower = matrix.addEnvelopeFollowerSource ("Follow");
            project.addNode (std::make_unique<MixerNode>());
            project.startPlayback();
        }
        else
        {
            project.removeNode (knob);
            project.removeNode (synth);
            // The follower was listening to the synth, so removing that node has to detach its
            // meter, although the follower itself stays for the next cycle.
            EXPECT_FALSE (follower->isMeterAttached());
        }

        for (const auto& route : matrix.getRoutes())
            ASSERT_TRUE (route.targetId == "global:tempo") << route.targetId;

        ++cycles;
    }

    project.stopPlayback();
}

} // namespace
} // namespace kalvo
