/*
 * Checks what reconnectNodesAfterLoad does once a project's nodes have been read back: it binds
 * them to the plug-ins and tracks the edit holds, clears away tracks nobody uses, and sets up
 * routing, gain and mutes again. Most cases put tracks into a live edit and then call
 * restoreWithNodes, which swaps the nodes and leaves that edit in place. Others go through a
 * snapshot that includes the edit, or through a file. Results are read from the tracks and
 * plug-ins, and in several cases from the log, whose wording is matched literally.
 */
#include "ProjectFixtures.h"

#include "base/Logger.h"
#include "composition/nodes/GroupNode.h"
#include "core/song/SongController.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::ManualClockProject;

// Flushes first, so that lines still waiting to be written are in the file when it is read. The
// logger is one instance for the whole process, so the text may also hold lines from earlier
// tests.
juce::String logText()
{
    Logger::instance().flush();
    return Logger::instance().getLogFile().loadFileAsString();
}

// Describes a VST3 plug-in at a path that does not exist. It cannot be loaded, yet its description
// is enough to make an identifier and a place on a track.
juce::PluginDescription missingPlugin (const char* name, int uid, const char* file)
{
    juce::PluginDescription d;
    d.pluginFormatName = "VST3";
    d.name = name;
    d.uniqueId = uid;
    d.fileOrIdentifier = juce::String ("/nonexistent/") + file;
    return d;
}

// Without a plug-in the track stays as the edit made it. The edit owns the track; the returned
// pointer is borrowed.
engine::AudioTrack* addTrackWith (engine::Edit& edit, const juce::String& name, engine::Plugin::Ptr plugin)
{
    auto* track = edit.insertNewAudioTrack();
    track->setName (name);

    if (plugin != nullptr)
        track->pluginList.insertPlugin (plugin, 0);

    return track;
}

/** A tree of the project with only these node trees, restored in place. */
void restoreWithNodes (KalvoProject& project, const std::vector<juce::ValueTree>& nodeStates)
{
    // Taken without the edit, unlike saveToStateWithEdit, so tracks added by the test are still
    // there after the restore. A ValueTree is a handle to shared data, so changing the "Nodes"
    // child changes this tree as well.
    auto tree = project.saveToState();
    auto nodes = tree.getChildWithName ("Nodes");
    nodes.removeAllChildren (nullptr);

    for (const auto& n : nodeStates)
        nodes.appendChild (n, nullptr);

    ASSERT_TRUE (project.restoreFromState (tree));
    project.reconnectNodesAfterLoad();
}

TEST (ProjectReconnection, TracksNoNodeUsesGoButTracksHostingAThirdPartyPluginStay)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto& edit = *project.getEdit();
    project.ensureMasterTrack();
    project.ensureBusReturnTracks();

    addTrackWith (edit, "Orphan A", nullptr);
    addTrackWith (edit, "Hosted",
                  edit.getPluginCache().createNewPlugin (engine::ExternalPlugin::xmlTypeName,
                                                         missingPlugin ("Keep", 1, "k.vst3")));
    // A built-in synth does not save its track. Only the external plug-in on "Hosted" does, even
    // though that one could not be loaded.
    addTrackWith (edit, "Orphan B", edit.getPluginCache().createNewPlugin (engine::FourOscPlugin::xmlTypeName, {}));
    addTrackWith (edit, "Pattern", nullptr); // a node of that name uses it
    addTrackWith (edit, "~Song MIDI 00112233445566778899aabbccddeeff", nullptr); // the song's

    // A group that names a child which is gone, besides one that is there.
    Pattern pattern;
    // These two objects never join the project. They only supply saved states, and the ids in them
    // are used to find the restored nodes.
    GroupNode group;
    const auto goneId = juce::Uuid().toString();
    group.addChild (goneId);
    group.addChild (pattern.getId().toString());
    restoreWithNodes (project, { pattern.saveState(), group.saveState() });

    juce::StringArray names;

    for (auto* t : edit.getAudioTracks())
        names.add (t->getName());

    // The list is compared in track order, so it shows both that the orphans are gone and that the
    // remaining tracks have not moved.
    EXPECT_EQ (names, juce::StringArray ({ "~Master", "~BusReturn1", "~BusReturn2", "Hosted", "Pattern",
                                           "~Song MIDI 00112233445566778899aabbccddeeff" }));

    auto* restoredGroup = dynamic_cast<GroupNode*> (project.findNode (group.getId()));
    ASSERT_NE (restoredGroup, nullptr);
    EXPECT_EQ (restoredGroup->getChildIds(), juce::StringArray (pattern.getId().toString()));

    const auto log = logText();
    EXPECT_TRUE (log.contains ("Removed stale group child reference: " + goneId));
    EXPECT_TRUE (log.contains ("Removing orphaned track: 'Orphan B'"));
    // "Orphan B" was added after "Orphan A" but is logged before it: the tracks are removed from
    // the end towards the front.
    EXPECT_TRUE (log.indexOf ("Removing orphaned track: 'Orphan B'")
                 < log.indexOf ("Removing orphaned track: 'Orphan A'"));
    EXPECT_TRUE (log.contains ("Keeping unmatched track 'Hosted': it still hosts an external plugin; not deleting to "
                               "avoid losing third-party plugin state"));
    EXPECT_TRUE (log.contains ("Nodes reconnected after load"));
}

TEST (ProjectReconnection, ASongInSongModeIsPreparedAgainAfterAnUndo)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto& song = *project.getSongController();
    song.createSong();
    ASSERT_TRUE (song.isSongModeEnabled());
    // Waits for the first preparation to finish. Otherwise isPreparing() below could still be true
    // from createSong() and would say nothing about the restore.
    ASSERT_TRUE (test::pumpUntil ([&song] { return ! song.isPreparing(); }));

    restoreWithNodes (project, { Pattern().saveState() });
    EXPECT_TRUE (song.isSongModeEnabled());
    EXPECT_TRUE (song.isPreparing()) << "the restored nodes get their song builds";
}

TEST (ProjectReconnection, UnmatchedNodesAreReportedWithThePluginsPresent)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto& edit = *project.getEdit();
    const auto pad = missingPlugin ("Pad", 7, "pad.vst3");
    addTrackWith (edit, "Pad", edit.getPluginCache().createNewPlugin (engine::ExternalPlugin::xmlTypeName, pad));

    PluginNode first, second;
    // Two nodes ask for the same plug-in while the edit holds one. The first in node order gets
    // it, and the second must end up with neither plug-in nor track.
    first.pluginIdentifier = second.pluginIdentifier = pad.createIdentifierString();
    second.setName ("Second Pad");

    restoreWithNodes (project, { first.saveState(), second.saveState() });

    auto* bound = project.getNodes()[0]->asPluginNode();
    auto* unbound = project.getNodes()[1]->asPluginNode();
    EXPECT_NE (bound->getPlugin(), nullptr);
    EXPECT_EQ (unbound->getPlugin(), nullptr);
    EXPECT_EQ (unbound->getTrack(), nullptr);

    const auto log = logText();
    // The message names both the identifier and the node, which is why the second node was given a
    // name of its own.
    EXPECT_TRUE (log.contains ("Could not find plugin for identifier: " + pad.createIdentifierString()
                               + " (node 'Second Pad')"));
    EXPECT_TRUE (
        log.contains ("External plugins present on tracks: Pad: " + pad.createIdentifierString() + " (bound)"));
    // It failed to load, so the node keeps the identifier it was saved with.
    EXPECT_EQ (bound->pluginIdentifier, pad.createIdentifierString());
}

TEST (ProjectReconnection, AMidiEffectFindsItsHoldingTrackByName)
{
    ManualClockProject p;
    auto& project = *p.project;
    // The track is found by the node's name with " [MIDI FX]" after it, so "Arp" leads to "Arp
    // [MIDI FX]".
    auto* holding = addTrackWith (*project.getEdit(), "Arp [MIDI FX]", nullptr);
    // Muted on purpose: that the track is open again afterwards is then the work of the
    // reconnection.
    holding->setMute (true);

    PluginNode arp;
    arp.setName ("Arp");
    arp.midiEffect = true;

    restoreWithNodes (project, { arp.saveState() });

    auto* node = project.getNodes()[0]->asPluginNode();
    EXPECT_EQ (node->holdingTrack, holding);
    EXPECT_FALSE (holding->isMuted());
    EXPECT_FLOAT_EQ (holding->getVolumePlugin()->getVolumeDb(), PluginNodeFactory::holdingTrackVolumeDb);
}

TEST (ProjectReconnection, EffectChainsAndGainArePlayedThroughAgain)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    auto* synth = dynamic_cast<PluginNode*> (project.loadInternalPluginAsNode ("quadrel"));
    auto* delay = dynamic_cast<PluginNode*> (project.loadInternalEffectAsNode ("delay"));
    project.connectNodes (synth, 0, delay, 0);
    project.connectNodes (delay, 0, mixer, 0);
    synth->setNodeGainDb (-9.0f);
    // The ids are kept because a restore replaces the nodes. The restored ones are looked up by id
    // below, and the old pointers are not used again.
    const auto synthId = synth->getId(), delayId = delay->getId();

    // An undo keeps the edit: the restored nodes bind to the plug-ins it holds.
    const auto snapshot = project.saveToStateWithEdit();
    // Undoes the routing and the gain in the live edit after the snapshot was taken. As the edit
    // is kept, the track would still play to the master at 0 dB if reconnecting did not set both
    // again from the nodes.
    synth->getTrack()->getOutput().setOutputToMaster();
    synth->getTrack()->getVolumePlugin()->setVolumeDb (0.0f);
    ASSERT_TRUE (project.restoreFromState (snapshot));
    project.reconnectNodesAfterLoad();

    auto* restoredSynth = dynamic_cast<PluginNode*> (project.findNode (synthId));
    auto* restoredDelay = dynamic_cast<PluginNode*> (project.findNode (delayId));
    ASSERT_NE (restoredSynth->getTrack(), nullptr);
    EXPECT_EQ (restoredSynth->getTrack()->getOutput().getDestinationTrack(), restoredDelay->getTrack());
    EXPECT_FALSE (restoredDelay->getTrack()->isMuted());
    EXPECT_FLOAT_EQ (restoredSynth->getTrack()->getVolumePlugin()->getVolumeDb(), -9.0f);
    EXPECT_TRUE ((bool) project.getEdit()->state["endToEnd"]);
}

TEST (ProjectReconnection, TheFirstRebuildAfterALoadUnmutesInstrumentsThatReachTheMixer)
{
    test::ScopedSampleStore store;
    const auto file = store.folder.getChildFile ("muted.klv");

    {
        ManualClockProject a;
        auto* mixer = a.project->addNode (std::make_unique<MixerNode>());
        auto* synth = dynamic_cast<PluginNode*> (a.project->loadInternalPluginAsNode ("quadrel"));
        a.project->connectNodes (synth, 0, mixer, 0);
        // Comes after connectNodes and right before the save, so that nothing opens the track
        // again before it is written.
        synth->getTrack()->setMute (true); // as an older file may have left it
        ASSERT_TRUE (a.project->saveToFile (file));
    }

    ManualClockProject b;
    ASSERT_TRUE (b.project->loadFromFile (file));
    b.project->reconnectNodesAfterLoad();

    // The Mixer was added first, so the synth is the node at index 1.
    auto* synth = b.project->getNodes()[1]->asPluginNode();
    ASSERT_NE (synth->getTrack(), nullptr);
    EXPECT_FALSE (synth->getTrack()->isMuted());
    EXPECT_TRUE (logText().contains ("Plugin 'Quadrel' track was muted  -  unmuting"));
}

TEST (ProjectReconnection, TwoDrumKitsWithASampleOfOneNameEachPlayTheirOwn)
{
    test::ScopedSampleStore store;
    ManualClockProject p;
    auto& project = *p.project;
    auto* first = dynamic_cast<PluginNode*> (project.loadInternalPluginAsNode ("marzel"));
    auto* second = dynamic_cast<PluginNode*> (project.loadInternalPluginAsNode ("marzel"));

    // Same name, same size, other sound.
    first->setCustomSample (0, test::writeSineWav (store.folder.getChildFile ("a/kick.wav"), 60.0));
    second->setCustomSample (0, test::writeSineWav (store.folder.getChildFile ("b/kick.wav"), 90.0));
    const auto snapshot = project.saveToStateWithEdit();

    ASSERT_TRUE (project.restoreFromState (snapshot));
    project.reconnectNodesAfterLoad();

    std::vector<juce::File> files;

    for (const auto& node : project.getNodes())
    {
        // The cast also gives null for a node without a plug-in, so the check below covers a
        // failed binding as well as a wrong type.
        auto* sampler = dynamic_cast<engine::SamplerPlugin*> (node->asPluginNode()->getPlugin());
        ASSERT_NE (sampler, nullptr);
        files.push_back (sampler->getSoundFile (0));
    }

    ASSERT_EQ (files.size(), 2u);
    // Only the start of the name is compared, which leaves room for a stored copy whose name was
    // made distinct.
    EXPECT_TRUE (files[0].getFileName().startsWith ("kick")) << files[0].getFullPathName();
    EXPECT_NE (files[0], files[1]);
    // Compared by content with the files written above. The indices rely on the nodes keeping the
    // order in which they were loaded, the 60 Hz kit first.
    EXPECT_TRUE (files[0].hasIdenticalContentTo (store.folder.getChildFile ("a/kick.wav")));
    EXPECT_TRUE (files[1].hasIdenticalContentTo (store.folder.getChildFile ("b/kick.wav")));
}

} // namespace
} // namespace kalvo
