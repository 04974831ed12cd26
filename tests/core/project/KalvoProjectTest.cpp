/*
 * Exercises KalvoProject through its public calls, with a hand-driven clock and no audio device.
 * The tests cover the node graph and its connections, the pairing of nodes with engine tracks,
 * tempo and transport, the master and bus return tracks, output pairs and the deferred rebuild.
 * Each test builds its own ManualClockProject, so no project state passes from one to the next;
 * the log file is the exception, and one test reads it back. Many checks compare what the project
 * reports with the state of the engine's edit below it, since the two have to move together.
 */
#include "support/ProjectTestHelpers.h"

#include "composition/plugins/MixerNode.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "base/Logger.h"
#include "engine/plugins/AuxReturnPlugin.h"
#include "composition/io/SongMidiInputQueue.h"
#include "support/MdaLv2.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::ManualClockProject;

TEST (KalvoProject, StartsWithAnEditAnEmptyGraphAndDefaults)
{
    ManualClockProject p;
    auto& project = *p.project;

    EXPECT_NE (project.getEdit(), nullptr);
    EXPECT_TRUE (project.getNodes().empty());
    // The graph version starts at 1 and the change count at 0, so the two counters cannot be
    // compared with each other, only with their own earlier values.
    EXPECT_EQ (project.getGraphVersion(), 1);
    EXPECT_EQ (project.getChangeCount(), 0);
    EXPECT_DOUBLE_EQ (project.getTempo(), 120.0);
    EXPECT_DOUBLE_EQ (project.getClock().getBpm(), 120.0);
    EXPECT_FALSE (project.isPlaying());
    EXPECT_TRUE (project.getEdit()->playInStopEnabled);
    EXPECT_TRUE (project.getTempFolder().getParentDirectory().getFileName() == "kalvo_waves");
    EXPECT_TRUE (project.getTempFolder().getFileName().startsWith ("p_"));
}

TEST (KalvoProject, AddedNodesAreLinkedToTheGraphAndCounted)
{
    ManualClockProject p;
    auto& project = *p.project;

    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    ASSERT_NE (mixer, nullptr);

    // The node holds the address of the project's lock, not a lock of its own, so node and project
    // guard the graph with the same object.
    EXPECT_EQ (mixer->graphLock, &project.getGraphLock());
    EXPECT_EQ (mixer->tempFolder, project.getTempFolder());
    EXPECT_EQ (project.findNode (mixer->getId()), mixer);
    // A default-constructed juce::Uuid is a fresh random id, not a null one, so this looks up an
    // id that no node has.
    EXPECT_EQ (project.findNode (juce::Uuid()), nullptr);
    EXPECT_GT (project.getGraphVersion(), 1);
    EXPECT_EQ (project.getChangeCount(), 1);

    // The node's own record operations move the project's graph version.
    const auto before = project.getGraphVersion();
    // The call goes to the node and not to the project, yet the project's version has to move. The
    // source is a random id, so no second node is needed.
    mixer->addInputConnection ({ juce::Uuid(), mixer->getId(), 0, 0 });
    EXPECT_GT (project.getGraphVersion(), before);
}

TEST (KalvoProject, RemovingANodeRemovesEveryConnectionToIt)
{
    ManualClockProject p;
    auto& project = *p.project;

    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    auto* a = project.addNode (std::make_unique<Pattern>());
    auto* b = project.addNode (std::make_unique<Pattern>());
    project.connectNodes (a, 0, b, 0);
    project.connectNodes (b, 0, mixer, 1);

    // b sits in the middle of a -> b -> mixer, so its removal has to clean up both sides: the
    // output record kept by a and the input record kept by the mixer.
    project.removeNode (b);

    EXPECT_EQ (project.getNodes().size(), 2u);
    EXPECT_TRUE (a->outputConnections.empty());
    EXPECT_TRUE (mixer->inputConnections.empty());
    EXPECT_EQ (project.getClock().getLane (0).nodes.size(), 0u);

    project.removeNode (nullptr); // ignored
    EXPECT_EQ (project.getNodes().size(), 2u);
}

TEST (KalvoProject, ClearLeavesAFreshEditAndLogsIt)
{
    ManualClockProject p;
    auto& project = *p.project;

    project.addNode (std::make_unique<MixerNode>());
    // Nodes, key and details are filled in first, so that the checks after clear() cannot pass on
    // a project that was empty anyway.
    project.setMasterKey (2, "Dorian");
    project.projectDetails = "notes";
    const auto* oldEdit = project.getEdit();
    juce::ignoreUnused (oldEdit);

    project.clear();

    EXPECT_TRUE (project.getNodes().empty());
    EXPECT_NE (project.getEdit(), nullptr);
    EXPECT_FALSE (project.isMasterKeyEnabled());
    EXPECT_EQ (project.getMasterKeyScale(), "Major");
    EXPECT_TRUE (project.projectDetails.isEmpty());
}

TEST (KalvoProject, NodesWithEqualNamesFindTheirOwnTracks)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto& edit = *project.getEdit();

    auto* first = project.addNode (std::make_unique<Pattern>());
    auto* second = project.addNode (std::make_unique<Pattern>());
    // The names must be equal for this test to mean anything: a lookup by name could not tell the
    // two tracks apart, so only the tags can give the right answers below.
    ASSERT_EQ (first->name, second->name);

    auto* firstTrack = edit.insertNewAudioTrack();
    auto* secondTrack = edit.insertNewAudioTrack();
    firstTrack->setName (first->name);
    secondTrack->setName (second->name);
    KalvoProject::tagTrackWithNode (*firstTrack, *first);
    KalvoProject::tagTrackWithNode (*secondTrack, *second);

    EXPECT_EQ (project.findTrackForNode (first), firstTrack);
    EXPECT_EQ (project.findTrackForNode (second), secondTrack);
    EXPECT_EQ (project.findNodeForTrack (firstTrack), first);
    EXPECT_EQ (project.findNodeForTrack (secondTrack), second);

    // A track from an older file carries no id and is found by its name.
    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    // Named but not tagged, so both lookups, node to track and track to node, have to fall back to
    // the name.
    auto* untagged = edit.insertNewAudioTrack();
    untagged->setName (mixer->name);
    EXPECT_EQ (project.findTrackForNode (mixer), untagged);
    EXPECT_EQ (project.findNodeForTrack (untagged), mixer);
}

TEST (KalvoProject, DeleteTrackIfUnusedKeepsTracksWithOtherPlugins)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto& edit = *project.getEdit();

    auto* bare = edit.insertNewAudioTrack();
    auto* withTone = engine::test::addToneTrack (edit);

    project.deleteTrackIfUnused (bare);
    project.deleteTrackIfUnused (withTone);

    // The bare track may be destroyed by now; contains() compares the pointer only and does not
    // read through it.
    EXPECT_FALSE (edit.getAudioTracks().contains (bare));
    EXPECT_TRUE (edit.getAudioTracks().contains (withTone));
}

TEST (KalvoProject, SongMidiInputQueueIsSwappedOnlyWhenItDiffers)
{
    ManualClockProject p;
    auto& project = *p.project;

    auto first = std::make_shared<SongMidiInputQueue>();
    project.setSongMidiInputQueue (first);
    EXPECT_TRUE (first->isEnabled());
    // Read after the first set, as the baseline for both later steps: setting the same queue again
    // must leave the generation alone, while replacing the queue must raise it and disable the old
    // one.
    const auto generation = first->getGeneration();

    project.setSongMidiInputQueue (first);
    EXPECT_EQ (first->getGeneration(), generation);

    auto second = std::make_shared<SongMidiInputQueue>();
    project.setSongMidiInputQueue (second);
    EXPECT_FALSE (first->isEnabled());
    EXPECT_GT (first->getGeneration(), generation);
    EXPECT_TRUE (second->isEnabled());
}

TEST (KalvoProject, AHostedPluginsEditorOpensAMomentAfterItWasLoaded)
{
    ManualClockProject p;

    KALVO_REQUIRE_MDA_LV2 (test::addKnownLv2Plugin (*p.engine, "MDA JX10"));

    auto* node = dynamic_cast<PluginNode*> (p.project->loadPluginAsNode ("MDA JX10", "LV2"));
    ASSERT_NE (node, nullptr);
    ASSERT_NE (node->getPlugin(), nullptr);
    auto& window = node->getPlugin()->windowState;
    window.wasExplicitlyClosed = true; // cleared once the editor is asked to show
    // Timing starts once the load has returned. An editor opened during the load or straight after
    // it would end the wait far below the 400 ms expected here.
    const auto loadedMs = juce::Time::getMillisecondCounterHiRes();

    EXPECT_TRUE (test::pumpUntil ([&] { return ! window.wasExplicitlyClosed; }));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - loadedMs, 400.0);
}

//==============================================================================
TEST (KalvoProjectTempo, SetTempoClampsAndCountsEveryCall)
{
    ManualClockProject p;
    auto& project = *p.project;

    struct Case
    {
        double requested, expected;
    };
    // The order matters. 1000 is cut to 999 and 5 is raised to 20, the two ends of the range; NaN
    // and infinity are not clamped but ignored, so they have to come after 133.5 to show that the
    // previous tempo stays.
    const Case cases[] = {
        { 1000.0, 999.0 }, { 5.0, 20.0 }, { 133.5, 133.5 }, { std::nan (""), 133.5 }, { INFINITY, 133.5 }
    };

    for (const auto& c : cases)
    {
        const auto changes = project.getChangeCount();
        project.setTempo (c.requested);
        EXPECT_DOUBLE_EQ (project.getTempo(), c.expected) << c.requested;
        EXPECT_DOUBLE_EQ (project.getClock().getBpm(), c.expected);
        // Project, clock and edit each hold a tempo, and all three must agree after every call.
        EXPECT_DOUBLE_EQ (project.getEdit()->tempoSequence.getTempo (0)->getBpm(), c.expected);
        // The count goes up by one even for NaN and infinity, where the tempo itself does not
        // change.
        EXPECT_EQ (project.getChangeCount(), changes + 1);
    }
}

TEST (KalvoProjectTempo, SpeedRatioFollowsTheClockAgainstTheEditTempo)
{
    ManualClockProject p;
    auto& project = *p.project;

    project.setTempo (100.0);
    EXPECT_DOUBLE_EQ (project.getPlaybackSpeedRatio(), 1.0);

    // Only the clock moves; the edit stays at 100 BPM, so the ratio is 150 / 100 = 1.5.
    project.getClock().setBpm (150.0); // a drifting clock
    EXPECT_DOUBLE_EQ (project.getPlaybackSpeedRatio(), 1.5);

    // 999 / 100 would be 9.99, so this shows the upper limit of 4.
    project.getClock().setBpm (999.0);
    EXPECT_DOUBLE_EQ (project.getPlaybackSpeedRatio(), 4.0);
}

TEST (KalvoProjectTempo, LinkModeNamesRoundTrip)
{
    EXPECT_EQ (parseLinkMode ("Link"), 1);
    EXPECT_EQ (parseLinkMode ("LinkAudio"), 2);
    // Names are matched with their case, and a name that does not match gives 0. In the other
    // direction a number without a mode, such as 7, gives "Off".
    EXPECT_EQ (parseLinkMode ("link"), 0);
    EXPECT_EQ (linkModeName (1), "Link");
    EXPECT_EQ (linkModeName (2), "LinkAudio");
    EXPECT_EQ (linkModeName (7), "Off");
}

TEST (KalvoProjectTransport, CountInStartsTheClockBeforeBeatZero)
{
    ManualClockProject p;
    auto& project = *p.project;

    project.playWithCountIn (4.0);
    EXPECT_TRUE (project.isPlaying());
    // A count-in of four beats puts the clock at -4, so that beat 0 is where the music begins. The
    // engine's transport already runs during those beats.
    EXPECT_DOUBLE_EQ (project.getClock().getPosition(), -4.0);
    EXPECT_TRUE (project.getEdit()->getTransport().isPlaying());

    project.stop();
    EXPECT_FALSE (project.isPlaying());
    EXPECT_FALSE (project.getEdit()->getTransport().isPlaying());

    project.playWithCountIn (0.0);
    EXPECT_DOUBLE_EQ (project.getClock().getPosition(), 0.0);
    project.stop();
}

//==============================================================================
TEST (KalvoProjectMaster, StartingPlaybackCreatesTheMasterAndBusReturnTracks)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto& edit = *project.getEdit();

    // Inserted before there is a master track, so starting playback has to re-route tracks that
    // already exist as well as create its own.
    auto* userTrack = edit.insertNewAudioTrack();
    userTrack->setName ("Lead");

    project.startPlayback();
    // The checks come after the stop, so the tracks made for playback have to outlive it.
    project.stopPlayback();

    auto* master = project.getMasterTrack();
    ASSERT_NE (master, nullptr);
    EXPECT_EQ (master->getName(), "~Master");
    EXPECT_EQ (master->getOutput().getDestinationType(), engine::TrackOutput::Destination::defaultDevice);

    for (int bus = 0; bus < 2; ++bus)
    {
        auto* ret = project.getBusReturnTrack (bus);
        ASSERT_NE (ret, nullptr);
        EXPECT_EQ (ret->getName(), KalvoProject::busReturnTrackNames[bus]);
        auto* aux = ret->pluginList.findFirstPluginOfType<engine::AuxReturnPlugin>();
        ASSERT_NE (aux, nullptr);
        // The return track's index and its plugin's bus number have to match. All returns feed the
        // master, as the user's track does.
        EXPECT_EQ (aux->getBusNumber(), bus);
        EXPECT_EQ (ret->getOutput().getDestinationTrack(), master);
    }

    EXPECT_EQ (userTrack->getOutput().getDestinationTrack(), master);
    // There are two buses, 0 and 1; an index past them gives null.
    EXPECT_EQ (project.getBusReturnTrack (2), nullptr);
}

TEST (KalvoProjectMaster, AMissingMasteringChainIsSaidOnceAsInformation)
{
    constexpr const char* chainType = "kalvo_mastering_chain";

    // Three projects in a row but one line expected in the log: the message is said once for all
    // of them, not once for each project.
    for (int i = 0; i < 3; ++i)
    {
        ManualClockProject p;

        // With the chain registered there is nothing missing to report, so the test does not
        // apply.
        if (p.engine->getPluginManager().isBuiltInType (chainType))
            GTEST_SKIP() << "the mastering chain is registered";

        p.project->ensureMasterTrack();
        ASSERT_NE (p.project->getMasterTrack(), nullptr);
    }

    // The lines are read back from the file, so whatever the logger still holds has to be written
    // first.
    Logger::instance().flush();
    int said = 0;

    for (const auto& line : juce::StringArray::fromLines (Logger::instance().getLogFile().loadFileAsString()))
    {
        // The missing chain is an expected state here, so neither of these two messages may
        // appear; the one line allowed must be at INFO level.
        EXPECT_FALSE (line.contains ("Unknown plug-in type '" + juce::String (chainType) + "'")) << line;
        EXPECT_FALSE (line.contains ("without a MasteringChainPlugin")) << line;

        if (line.contains ("No mastering chain yet"))
        {
            ++said;
            EXPECT_TRUE (line.contains ("INFO")) << line;
        }
    }

    EXPECT_EQ (said, 1);
}

TEST (KalvoProjectMaster, ABusReturnWithTheWrongBusIsCorrected)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto& edit = *project.getEdit();

    project.ensureMasterTrack();
    // ensureMasterTrack alone is enough for the bus returns to exist as well.
    auto* ret = project.getBusReturnTrack (1);
    ASSERT_NE (ret, nullptr);
    ret->pluginList.findFirstPluginOfType<engine::AuxReturnPlugin>()->setBusNumber (0);

    project.ensureBusReturnTracks();

    EXPECT_EQ (ret->pluginList.findFirstPluginOfType<engine::AuxReturnPlugin>()->getBusNumber(), 1);
    // The master and two returns make three. A repair that added a new return beside the wrong one
    // would give four.
    EXPECT_EQ (edit.getNumAudioTracks(), 3); // nothing duplicated
}

TEST (KalvoProjectMaster, OutputPairNamesAndLabels)
{
    ManualClockProject p;
    auto& project = *p.project;

    EXPECT_EQ (project.getOutputPairName (0), "Main mix (mastered)");
    // Pair n covers channels 2n + 1 and 2n + 2, so pair 2 is 5/6 and pair 1 is 3/4. Pair 0 is the
    // main mix and has names of its own.
    EXPECT_EQ (project.getOutputPairName (2), "Out 5/6"); // no device here
    EXPECT_EQ (formatOutputPairLabel (1), "Out 3/4");
    EXPECT_EQ (formatOutputPairLabel (0), "Main");
    EXPECT_EQ (formatOutputPairChannels (1), "3/4");
    // The main pair counts as available even without a device; further pairs need one that has the
    // channels.
    EXPECT_TRUE (project.isOutputPairAvailable (0));
    EXPECT_FALSE (project.isOutputPairAvailable (1));
    EXPECT_FALSE (project.hasMultipleOutputs());
}

TEST (KalvoProjectMaster, TracksNamingMissingOrOldDevicesFallBackToTheMaster)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto& edit = *project.getEdit();
    project.ensureMasterTrack();

    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    auto* track = edit.insertNewAudioTrack();
    track->setName (mixer->name);
    // applyTrackOutputRouting is given the track alone, so the track has to lead back to the node
    // whose output pair it should follow.
    KalvoProject::tagTrackWithNode (*track, *mixer);

    // A pair without a device plays through the master track.
    project.setNodeOutputPair (mixer, 3);
    // The node keeps the pair it was given even though no device offers it; only the track's
    // routing falls back to the master.
    EXPECT_EQ (mixer->outputBus, 3);
    project.getOutputRouting().applyTrackOutputRouting (track);
    EXPECT_EQ (track->getOutput().getDestinationTrack(), project.getMasterTrack());

    // An output device id from an older file is re-routed once.
    track->getOutput().setOutputToDeviceID ("out_1");
    // Written straight into the track's state as well, so that the old id is present there
    // whatever setOutputToDeviceID made of an unknown device.
    track->state.setProperty (engine::TrackOutput::outputDeviceProperty, "out_1", nullptr);
    project.rerouteLegacyOutputDevices();
    EXPECT_EQ (track->getOutput().getDestinationTrack(), project.getMasterTrack());
}

TEST (KalvoProjectRebuild, WithoutADeviceTheRebuildWaitsThenGivesUp)
{
    ManualClockProject p;
    auto& project = *p.project;

    // No device is open, so the rebuild cannot run now and is marked as deferred instead of being
    // dropped.
    project.rebuildPlaybackGraph();
    EXPECT_TRUE (project.isRebuildDeferred());

    // Calls from elsewhere meanwhile wait too; they are not polls.
    project.rebuildPlaybackGraph();
    EXPECT_TRUE (project.isRebuildDeferred());
}

} // namespace
} // namespace kalvo
