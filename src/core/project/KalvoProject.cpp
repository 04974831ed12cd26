/*
 * Holds a project together: it owns the edit, the composition nodes and the clock, and passes work
 * on routing, plugins, modulation and songs to its helpers. Nodes enter and leave through a few
 * methods that wire or unwire them, mark the graph dirty and refresh the routes, while the
 * playback graph is rebuilt separately and can be held back for a batch. State shared with the
 * clock thread changes under the graph lock. Replacing the edit follows a fixed order: whatever
 * refers to its tracks lets go first, then the playback context is freed, and the edit itself goes
 * last.
 */
#include "core/project/KalvoProject.h"

#include "audio/mastering/MasteringChainPlugin.h"
#include "base/Logger.h"
#include "base/MessageThread.h"
#include "composition/generators/Generator.h"
#include "composition/io/AudioInputNode.h"
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "composition/patterns/Sequencer.h"
#include "composition/io/MidiOutputNode.h"
#include "composition/io/SongMidiInputQueue.h"
#include "song/playback/SongPlaybackPlugin.h"
#include "core/song/SongController.h"
#include "core/persistence/EditEmbedding.h"
#include "composition/sampling/Waveform.h"
#include "core/control/OscService.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "engine/plugins/VolumeAndPanPlugin.h"

#include <cmath>

namespace kalvo
{

// Property on a track's state that holds the id of its node, so that the pair is found again after
// loading or renaming.
const juce::Identifier KalvoProject::nodeIdProperty ("kalvoNodeId");

namespace
{
constexpr const char* defaultEditFileName = "Untitled.tracktionedit";

// Part of a random id in the name gives each project a folder of its own, which matters because
// the destructor deletes the folder with all its contents.
juce::File makeProjectTempFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("kalvo_waves")
        .getChildFile ("p_" + juce::Uuid().toString().substring (0, 8));
}

juce::File getEditTempFile (engine::Engine& engine)
{
    return engine.getTemporaryFileManager().getTempFile (defaultEditFileName);
}

/** Milliseconds of the audio device's clock, so that the notes' times line up with its samples. */
PolyrhythmClock::MillisecondSource deviceClockSource (engine::Engine& e)
{
    // The lambda keeps a reference to the device manager's clock, so the engine must outlive the
    // project's clock.
    return [&clock = e.getDeviceManager().getDeviceClock()] { return (juce::int64) std::floor (clock.nowMs()); };
}

engine::AudioTrack* findOwnTrackOfNode (const CompositionNode& node)
{
    if (auto* plugin = node.asPluginNode())
        return plugin->getTrack();

    return nullptr;
}
}

KalvoProject::KalvoProject (engine::Engine& e) : KalvoProject (e, ClockOptions {}) {}

// A time source in the options replaces the device's clock. The Link callbacks capture this
// project, and the position callback answers NaN while nothing plays, because there is no beat to
// report.
KalvoProject::KalvoProject (engine::Engine& e, ClockOptions clockOptions)
    : engine (e), clock (120.0, clockOptions.timeSource ? std::move (clockOptions.timeSource) : deviceClockSource (e),
                         clockOptions.mode),
      tempFolder (makeProjectTempFolder()),
      linkSync ({ [this] (bool playing) { playing ? startPlayback() : stopPlayback(); },
                  [this] (double bpm) { followLinkTempo (bpm); },
                  [this] (double beatAdjustment) { followLinkPosition (beatAdjustment); },
                  [this] { return isPlaying() ? clock.getPosition() : std::nan (""); },
                  [this] { return baseTempo.load(); } })
{
    // Runs before songController exists, which is one reason why the methods around the edit check
    // that pointer for null.
    createDefaultEdit();
    modulation.registerModulationTargets();

    outputRouting.followDeviceChanges (true);

    metronome.setGain (Metronome::defaultGain);
    metronome.setTempo (120.0);
    metronome.setBeatsPerBar (clock.beatsPerBar.load());

    clock.onAfterTick = [this] (double beat) { onClockPostTick (beat); };
    clock.onTick = [this] (double beat, double deltaSeconds) { onClockTick (beat, deltaSeconds); };
    callbackTimer.callback = [this] { onIdleTick(); };
    callbackTimer.startTimerHz (idleTickHz);
    songController = std::make_unique<song::SongController> (*this);
    sceneManager.addListener (&sceneChanges);
}

// The order matters: the listener and the timer go first so that no callback reaches a project
// half taken down, and playback is shut down while songController still exists to release its
// part. Nodes go before the edit that holds their tracks, and the temp folder goes last.
KalvoProject::~KalvoProject()
{
    sceneManager.removeListener (&sceneChanges);
    outputRouting.followDeviceChanges (false);
    callbackTimer.stopTimer();
    shutdownPlayback();
    songController.reset();
    setTempoAutomation (nullptr);

    if (linkSync.getMode() != 0)
        linkSync.setMode (0);

    if (edit != nullptr)
    {
        edit->getTransport().stop (false, false, true);
        edit->getTransport().freePlaybackContext();
    }

    deleteAllNodes();
    releaseCurrentEdit (true);
    tempFolder.deleteRecursively();
}

//==============================================================================
void KalvoProject::createDefaultEdit() { installEdit (engine::Edit::createEmpty (engine)); }

bool KalvoProject::loadEditFromState (const juce::ValueTree& editState, juce::String& error)
{
    // A copy: the edit owns its state, and the caller's tree may belong to another.
    auto loaded = engine::Edit::createFromState (engine, editState.createCopy(), error);

    // The edit in use is untouched up to here, so a state that cannot be read leaves the project
    // as it was.
    if (loaded == nullptr)
        return false;

    installEdit (std::move (loaded));
    return true;
}

// Takes ownership of the edit; a null one is ignored and the current edit stays. With
// allocatePlayback false the playback context is left for the caller to allocate.
void KalvoProject::installEdit (std::unique_ptr<engine::Edit> newEdit, bool allocatePlayback)
{
    if (newEdit == nullptr)
        return;

    // The old edit goes before the new one is stored, so that its tracks, taps and transport are
    // let go while it still exists. No temp copy is written on this path.
    releaseCurrentEdit (false);
    edit = std::move (newEdit);
    cacheTransport();

    edit->playInStopEnabled = true;
    disableAudioInputs();

    if (allocatePlayback)
        edit->getTransport().ensureContextAllocated();

    // Link and the routes are told last, when the edit and the cached transport are both in place.
    linkSync.editCreated();
    routesChanged();
}

void KalvoProject::disableAudioInputs()
{
    for (auto* input : engine.getDeviceManager().getWaveInputDevices())
        input->setEnabled (false);
}

void KalvoProject::releaseCurrentEdit (bool saveTempCopy)
{
    if (edit == nullptr)
        return;

    // The song's playback, Link and the input and output wiring let go before the transport stops
    // and its context is freed. In the destructor songController is already null at this point.
    if (songController != nullptr)
        songController->releasePlayback();

    linkSync.editReleased();
    ioNodeWiring.editReleasing();

    auto& editTransport = edit->getTransport();
    editTransport.stop (false, false, true);
    editTransport.freePlaybackContext();

    if (saveTempCopy)
    {
        const auto file = getEditTempFile (engine);

        // The copy is written only where the folder exists, and a failed save is logged without
        // stopping the release.
        if (file.getParentDirectory().isDirectory())
        {
            const auto error = edit->saveToFile (file);

            if (error.isNotEmpty())
                KALVO_LOG_WARN ("Could not save the Edit's temp copy: %s", file.getFullPathName().toRawUTF8());
        }
    }

    {
        // Clock ticks work under this lock, so they find either the old edit's pointers and routes
        // or none at all. setSongMidiInputQueue takes the same lock again, which works because a
        // JUCE CriticalSection can be re-entered by its own thread.
        const juce::ScopedLock sl (getGraphLock());
        setSongMidiInputQueue (nullptr);
        pluginNodeFactory.releaseBindings();
        midiTaps.clear();
        transport = nullptr;
        graphDirty = true;
        noteRouter.clear();
        ++graphVersion;
    }

    // Routing forgets its track pointers before the edit destroys the tracks behind them.
    outputRouting.forgetTracks();
    edit.reset();
}

void KalvoProject::cacheTransport()
{
    {
        const juce::ScopedLock sl (getGraphLock());
        transport = edit != nullptr ? &edit->getTransport() : nullptr;

        // Only the first tempo of the sequence is read; an edit without one leaves editTempo as it
        // was.
        if (edit != nullptr && edit->tempoSequence.getNumTempos() > 0)
            editTempo = edit->tempoSequence.getTempo (0)->getBpm();
    }

    // Setting the ratio to its own value runs the setter once more now that the transport has
    // changed.
    setPlaybackSpeedRatio (getPlaybackSpeedRatio());
}

//==============================================================================
CompositionNode* KalvoProject::addNode (std::unique_ptr<CompositionNode> node)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    if (node == nullptr)
        return nullptr;

    auto* raw = node.get();
    // The lock, the change counter and the folder are set before the node joins the list, so that
    // it is not found there without them.
    raw->graphLock = &getGraphLock();
    raw->changeCounter = &graphVersion;
    raw->tempFolder = tempFolder;

    if (auto* plugin = raw->asPluginNode())
        plugin->setTimingClock (&clock);

    if (auto* mixer = kindCast<MixerNode> (raw))
        mixer->onSettingsChanged = [this] { nodeTrackPlugins.applyMixerSettings(); };

    {
        const juce::ScopedLock sl (getGraphLock());

        try
        {
            nodes.push_back (std::move (node));
        }
        catch (...)
        {
            // The unique_ptr still owns the node and deletes it on the way out.
            KALVO_LOG_ERROR ("Could not add node %s", raw->name.toRawUTF8());
            return nullptr;
        }
    }

    if (auto* generator = kindCast<Generator> (raw))
    {
        // The generator shares the project's one conductor by pointer, so it sees each chord and
        // energy change without being told.
        const juce::ScopedLock sl (getGraphLock());
        generator->conductor = &getConductor();
    }

    ioNodeWiring.nodeAdded (*raw);
    modulation.registerNodeModulationTargets (raw);

    graphDirty = true;
    ++graphVersion;
    ++changeCounter;
    routesChanged();
    return raw;
}

// Takes the node out of everything that refers to it and then destroys it, so the caller's pointer
// is dead on return. The node must still be alive at the call, since its id is read to check that
// it belongs to this project.
void KalvoProject::removeNode (CompositionNode* node)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    if (node == nullptr || findNode (node->getId()) != node)
        return;

    graphDirty = true;
    ++graphVersion;

    // The clock drops the node first, before its notes are silenced and its tracks go.
    clock.removeNode (node);

    {
        const juce::ScopedLock sl (getGraphLock());

        // What the node played, or was passing on, stops with it.
        if (node->getRouteTargetKind() == RouteTargetKind::transformer)
            noteRouter.silenceNotesReachedFrom (*node);
        else if (node->producesNotes())
            for (const auto& c : node->outputConnections)
                if (auto* target = findNode (c.targetId))
                    noteRouter.silenceNotesReachedFrom (*target);

        node->setNoteEventCallback (nullptr);
    }

    // Followers of the node's audio let go of its meter before its tracks go.
    modulation.detachAudioSourcesOf (*node);

    {
        // While the inhibitor lives, the track changes below do not each rebuild the playback
        // context. The block ends its life before the context is allocated again, once, after all
        // of them.
        std::unique_ptr<engine::TransportControl::ReallocationInhibitor> inhibitor;

        if (edit != nullptr)
            inhibitor = std::make_unique<engine::TransportControl::ReallocationInhibitor> (edit->getTransport());

        // Nothing keys from the node's tracks any more.
        clearSidechainsFedBy (findTrackForNode (node));

        if (auto* plugin = node->asPluginNode())
        {
            midiTaps.removeTapsOf (*plugin);
            outputPairSplits.removeSplitsOf (*plugin);
            pluginNodeFactory.removeTracksOf (*plugin);
        }

        removeSampleNodeTracks (*node);
    }

    ioNodeWiring.nodeRemoving (*node);

    if (edit != nullptr)
        edit->getTransport().ensureContextAllocated (true);

    if (auto* sequencer = kindCast<Sequencer> (node))
        clearSequencerTarget (sequencer);

    // Other sequencers may still aim at this node by its id, so their targets are cleared as well.
    for (auto& other : nodes)
        if (auto* sequencer = kindCast<Sequencer> (other.get());
            sequencer != nullptr && sequencer->targetNodeId == node->getId())
            clearSequencerTarget (sequencer);

    const auto id = node->getId();

    for (auto& other : nodes)
    {
        if (other.get() == node)
            continue;

        other->removeInputConnectionsFrom (id);
        other->removeOutputConnectionsTo (id);
    }

    {
        // Erasing the entry destroys the node, so it happens under the lock that ticks hold. The
        // modulation targets go first, while the pointer is still valid.
        const juce::ScopedLock sl (getGraphLock());
        modulation.unregisterNodeModulationTargets (node);

        auto it = std::find_if (nodes.begin(), nodes.end(), [node] (const auto& n) { return n.get() == node; });

        if (it != nodes.end())
            nodes.erase (it);

        graphDirty = true;
        ++graphVersion;
    }

    ++changeCounter;
    routesChanged();
}

void KalvoProject::deleteTrackIfUnused (engine::AudioTrack* track)
{
    // isEditTrack only compares the pointer with the edit's tracks, so the track is not read
    // before it is known to belong to this edit.
    if (track == nullptr || edit == nullptr || ! isEditTrack (track))
        return;

    // The project's own helpers (sends, mixer channel, capture, taps) do not keep a track.
    for (auto* plugin : track->pluginList)
        if (! NodeTrackPlugins::isProjectTrackPlugin (*plugin))
            return;

    // Routing is told while the track still exists.
    outputRouting.trackDeleted (track);
    edit->deleteTrack (track);
}

// Deletes the track whatever plugins it holds, unlike deleteTrackIfUnused.
void KalvoProject::deleteTrack (engine::AudioTrack* track)
{
    if (! isEditTrack (track))
        return;

    outputRouting.trackDeleted (track);
    edit->deleteTrack (track);
}

// Swaps the whole node list in one step and takes ownership of the new nodes, none of which may be
// null. The new nodes are wired up before the swap, and the old ones are unhooked from the clock
// and from plugin bindings.
void KalvoProject::replaceAllNodes (std::vector<std::unique_ptr<CompositionNode>> restored)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    for (auto& node : nodes)
    {
        clock.removeNode (node.get());
        node->onLoopEnd = nullptr;
    }

    pluginNodeFactory.releaseBindings();

    for (auto& node : restored)
    {
        node->graphLock = &getGraphLock();
        node->changeCounter = &graphVersion; // the route table follows every change a node counts
        node->tempFolder = tempFolder;

        if (auto* generator = kindCast<Generator> (node.get()))
            generator->conductor = &getConductor();

        if (auto* mixer = kindCast<MixerNode> (node.get()))
            mixer->onSettingsChanged = [this] { nodeTrackPlugins.applyMixerSettings(); };
    }

    std::vector<std::unique_ptr<CompositionNode>> old;

    {
        const juce::ScopedLock sl (getGraphLock());

        for (auto& node : nodes)
            node->setNoteEventCallback (nullptr);

        clock.clearLaneNodes();
        noteRouter.clear();
        // The old nodes move to a local list, so that they are destroyed after the lock is
        // released and the clock thread does not wait for their destructors.
        old.swap (nodes);
        nodes = std::move (restored);
        graphDirty = true;
        ++graphVersion;
    }

    // No tick can reach the old nodes now: their lanes and routes are gone.
    old.clear();
    routesChanged();
}

// Leaves tracks in the edit, apart from what the helpers it calls take away. Callers that keep the
// edit must remove the sample nodes' tracks beforehand, as removeAllNodes does.
void KalvoProject::deleteAllNodes()
{
    for (auto& node : nodes)
        if (isKind<AudioInputNode> (node.get()))
            ioNodeWiring.nodeRemoving (*node);

    for (auto& node : nodes)
    {
        clock.removeNode (node.get());
        node->onLoopEnd = nullptr;

        const juce::ScopedLock sl (getGraphLock());
        node->setNoteEventCallback (nullptr);
    }

    pluginNodeFactory.releaseBindings();

    // Sources, routes and targets go with the nodes; the tempo target comes back.
    modulation.resetForEmptyProject (true);

    // The lanes, the nodes and the routes go under one lock, so that no tick finds a lane or route
    // to a destroyed node.
    const juce::ScopedLock sl (getGraphLock());
    clock.clearLaneNodes();
    nodes.clear();
    noteRouter.clear();
    graphDirty = true;
    ++graphVersion;
}

void KalvoProject::removeAllNodes()
{
    KALVO_ASSERT_MESSAGE_THREAD;

    shutdownPlayback();

    std::unique_ptr<engine::TransportControl::ReallocationInhibitor> inhibitor;

    if (edit != nullptr)
    {
        edit->getTransport().freePlaybackContext();
        // Stays alive to the end of the method, so that neither the track removals nor
        // deleteAllNodes sets off a reallocation in between.
        inhibitor = std::make_unique<engine::TransportControl::ReallocationInhibitor> (edit->getTransport());

        // The edit stays: what the sample nodes played goes with them.
        for (auto& node : nodes)
            removeSampleNodeTracks (*node);
    }

    deleteAllNodes();
    ++changeCounter;
    routesChanged();
}

void KalvoProject::clear()
{
    shutdownPlayback();
    clock.resetPosition();

    // The Link mode is put to 0 for the reset and given back only after the new edit exists, so
    // that the change of edit happens without it.
    const auto rememberedLinkMode = linkSync.getMode();

    if (rememberedLinkMode != 0)
        linkSync.setMode (0);

    if (edit != nullptr)
    {
        edit->getTransport().stop (false, false, true);
        edit->getTransport().freePlaybackContext();
    }

    deleteAllNodes();
    modulation.setTempoDriftRange (0.0f, 0.0f);
    masterKeyEnabled = false;
    masterKeyRoot = 0;
    masterKeyScale = "Major";
    projectDetails.clear();

    // A new project starts from the defaults, not from the settings of the one before.
    setTempo (newProjectTempoBpm);
    metronome.setEnabled (false);
    metronome.setGain (Metronome::defaultGain);
    auto& conductor = getConductor();
    conductor.enabled = false;
    conductor.harmonicRhythmBars = 1.0f;
    conductor.progressionTemplate = -1;
    conductor.energy = 0.5f;
    restoreCanvasView ({}, true);

    if (oscService != nullptr)
        oscService->applyProjectSettings ({}); // off, this computer only

    // Follows the conductor's defaults above and also sets the key back to major for the chord
    // walk, in line with masterKeyScale.
    arrangementPlayer.clear();
    clearSong();
    treeIO.forgetCarriedState();

    for (int slot = 0; slot < SceneManager::numSlots; ++slot)
        sceneManager.clearScene (slot);

    outputRouting.forgetTracks();
    createDefaultEdit();

    if (rememberedLinkMode != 0)
        linkSync.setMode (rememberedLinkMode);

    ++changeCounter;
    KALVO_LOG_INFO ("Project cleared");
}

// Brings the project back to an empty edit without nodes or song. No temp copy is written, so a
// half-loaded edit does not reach the disk this way.
void KalvoProject::resetAfterFailedLoad()
{
    shutdownPlayback();
    deleteAllNodes();
    modulation.setTempoDriftRange (0.0f, 0.0f);
    releaseCurrentEdit (false);
    createDefaultEdit();
    clearSong();
    treeIO.forgetCarriedState();
    ++changeCounter;
}

// Without a controller the document store is cleared directly. The tempo automation goes in both
// cases, since it came from the song.
void KalvoProject::clearSong()
{
    if (songController != nullptr)
        songController->clearSong();
    else
        songDocumentStore.clear();

    setTempoAutomation (nullptr);
}

bool KalvoProject::isSongModeEnabled() const noexcept
{
    return songController != nullptr && songController->isSongModeEnabled();
}

void KalvoProject::refreshPlaybackEnd()
{
    if (! isSongModeEnabled())
    {
        arrangementPlayer.refreshPlaybackEnd();
        return;
    }

    const auto& song = getSongDocument();
    const auto end = song.getLengthBeats();
    // A looping or empty song stores -1, the same value the arrangement stores when it sets no
    // end.
    clock.endPosition.store (song.loopEnabled || end <= 0.0 ? -1.0 : end);
}

void KalvoProject::refreshRequestedTempo()
{
    KALVO_ASSERT_MESSAGE_THREAD;
    // Stays at -1 when neither the song nor a section's scene asks for a tempo.
    auto requested = -1.0;

    if (isSongModeEnabled())
    {
        requested =
            juce::jlimit (PolyrhythmClock::minBpm, PolyrhythmClock::maxBpm, songController->getDocument().tempo);
    }
    else
    {
        // The clock steps the arrangement under the graph lock.
        const juce::ScopedLock sl (getGraphLock());
        const auto& arrangement = getArrangement();

        if (arrangement.enabled)
        {
            auto index = arrangementPlayer.getCurrentSection();

            // Before the start no section is current, so the one that a start at the playhead
            // would enter is used. At beat 10 with 4 beats per bar, that is the section for bar 2.
            if (index < 0)
                index = arrangementPlayer.findStartSection (
                    (int) std::floor (clock.getPosition() / std::max (1, clock.beatsPerBar.load())));

            if (const auto* section = arrangement.getSection (index);
                section != nullptr && sceneManager.hasScene (section->sceneIndex))
                requested = sceneManager.getScene (section->sceneIndex).tempo;
        }
    }

    requestedTempo.store (requested);
}

double KalvoProject::findPlaybackEnd()
{
    refreshPlaybackEnd();
    // In song mode this is the song's length even when it loops, although the clock then has no
    // end.
    return isSongModeEnabled() ? getSongDocument().getLengthBeats() : clock.endPosition.load();
}

void KalvoProject::setTempoAutomation (song::SongTempoMapPtr map)
{
    {
        // The spin lock covers just a pointer swap, so a thread waiting for the map is held up
        // only briefly.
        const juce::SpinLock::ScopedLockType sl (tempoAutomationLock);
        std::swap (tempoAutomation, map);
    }
    // The old map is freed here, on the message thread.
}

CompositionNode* KalvoProject::findNode (const juce::Uuid& id) const
{
    for (auto& node : nodes)
        if (node->getId() == id)
            return node.get();

    return nullptr;
}

MixerNode* KalvoProject::findMixerNode() const
{
    for (auto& node : nodes)
        if (auto* mixer = kindCast<MixerNode> (node.get()))
            return mixer;

    return nullptr;
}

void KalvoProject::shutdownPlayback()
{
    // A rebuild still waiting is cancelled first, so that it cannot run after playback has
    // stopped.
    rebuildScheduler.cancel();
    stopPlayback();
    cancelPendingUpdate();
    // stopPlayback has ended the scenes' pending recalls and crossfade.
    if (songController != nullptr)
        songController->releasePlayback();

    // MIDI taps shut down here once they exist.
}

//==============================================================================
void KalvoProject::setSongMidiInputQueue (std::shared_ptr<SongMidiInputQueue> queue)
{
    const juce::ScopedLock sl (getGraphLock());

    // Setting the same queue again must not disable it or advance its generation, which would
    // happen below.
    if (queue == songMidiInputQueue)
        return;

    // The raw pointer is cleared before the old queue loses this owner and set again only when the
    // new queue is enabled, so it does not point to a queue that may be gone.
    songMidiInputQueueRaw = nullptr;

    if (songMidiInputQueue != nullptr)
    {
        songMidiInputQueue->setEnabled (false);
        songMidiInputQueue->advanceGeneration();
    }

    songMidiInputQueue = std::move (queue);

    if (songMidiInputQueue != nullptr)
        songMidiInputQueue->setEnabled (true);

    songMidiInputQueueRaw = songMidiInputQueue.get();
}

//==============================================================================
bool KalvoProject::isEditTrack (const engine::AudioTrack* track) const
{
    return track != nullptr && edit != nullptr
           && edit->getAudioTracks().contains (const_cast<engine::AudioTrack*> (track));
}

void KalvoProject::tagTrackWithNode (engine::AudioTrack& track, const CompositionNode& node)
{
    // Without an undo manager the tag is not an undo step, so undoing an edit does not part a
    // track from its node.
    track.state.setProperty (nodeIdProperty, node.idString, nullptr);
}

engine::AudioTrack* KalvoProject::findTrackForNode (const CompositionNode* node) const
{
    if (node == nullptr || edit == nullptr)
        return nullptr;

    // The most certain link comes first: the track a plugin node holds itself, then the id tag,
    // and the name only as a last resort.
    if (auto* own = findOwnTrackOfNode (*node))
        return own;

    const auto tracks = edit->getAudioTracks();

    for (auto* track : tracks)
        if (track->state[nodeIdProperty].toString() == node->idString)
            return track;

    // Tracks of older files carry no node id: the first untagged track of that name.
    for (auto* track : tracks)
        if (! track->state.hasProperty (nodeIdProperty) && track->getName() == node->name)
            return track;

    return nullptr;
}

CompositionNode* KalvoProject::findNodeForTrack (const engine::AudioTrack* track) const
{
    if (track == nullptr)
        return nullptr;

    for (auto& node : nodes)
        if (findOwnTrackOfNode (*node) == track)
            return node.get();

    const auto tag = track->state[nodeIdProperty].toString();

    // A tag settles the question: if its node is gone the answer is null, because a match by name
    // could hand the track to an unrelated node.
    if (tag.isNotEmpty())
    {
        for (auto& node : nodes)
            if (node->idString == tag)
                return node.get();

        return nullptr;
    }

    for (auto& node : nodes)
        if (node->name == track->getName())
            return node.get();

    return nullptr;
}

// The node's main track comes first when it has one, then a waveform's lanes and the split tracks
// of the output pairs. Lanes and splits are added without duplicates, so a lane that is also the
// main track appears once.
juce::Array<engine::AudioTrack*> KalvoProject::findAllTracksForNode (const CompositionNode* node) const
{
    juce::Array<engine::AudioTrack*> tracks;

    if (node == nullptr)
        return tracks;

    if (auto* track = findTrackForNode (node))
        tracks.add (track);

    if (auto* waveform = kindCast<Waveform> (node))
        for (auto* lane : getWaveformTracks (*waveform))
            tracks.addIfNotAlreadyThere (lane);

    for (int pair = 1; pair <= maxHardwarePair; ++pair)
        if (auto* split = outputPairSplits.findSplitTrack (node, pair))
            tracks.addIfNotAlreadyThere (split);

    return tracks;
}

//==============================================================================
KalvoProject::ScopedGraphBatch::ScopedGraphBatch (KalvoProject& p)
    : project (p), wasBatching (p.batchRewiring), routesWereDeferred (p.routesDeferred)
{
    // The earlier flag values were saved on construction, which lets batches nest.
    project.batchRewiring = true;
    project.routesDeferred = true;
}

KalvoProject::ScopedGraphBatch::~ScopedGraphBatch()
{
    // The flags are put back first, because rebuildPlaybackGraph returns at once while
    // batchRewiring is set. Only the outermost batch finds them false and does the work, once for
    // all changes made inside it.
    project.batchRewiring = wasBatching;
    project.routesDeferred = routesWereDeferred;

    if (! routesWereDeferred)
        project.routesChanged();

    if (! wasBatching)
        project.rebuildPlaybackGraph();
}

//==============================================================================
void KalvoProject::ensureMasterTrack()
{
    outputRouting.ensureMasterTrack();
    // The chain may have come into being with the master track, so the mixer's saved state is
    // offered to it now.
    restoreMasteringChainFromMixer();
}

MasteringChainPlugin* KalvoProject::getMasteringChain() const { return outputRouting.getMasteringChain(); }

void KalvoProject::storeMasteringChainInMixer()
{
    auto* chain = getMasteringChain();
    auto* mixer = findMixerNode();

    if (chain == nullptr || mixer == nullptr)
        return;

    mixer->masteringChainState = chain->createStateTree();
    // Remembered as applied, so that the next rebuild does not load the chain with a state it has
    // just written itself. Comparing two ValueTrees tests for the same shared object, not for
    // equal contents.
    appliedMasteringTree = mixer->masteringChainState;
}

void KalvoProject::restoreMasteringChainFromMixer()
{
    auto* chain = getMasteringChain();
    auto* mixer = findMixerNode();

    // The same tree object was applied (or written from the chain) already: the
    // chain may have moved on since, and must not be taken back to it.
    if (chain == nullptr || mixer == nullptr || ! mixer->masteringChainState.isValid()
        || mixer->masteringChainState == appliedMasteringTree)
        return;

    // Marked before the result is known: a state that cannot be read is tried and logged once, not
    // at each rebuild.
    appliedMasteringTree = mixer->masteringChainState;

    if (chain->restoreStateTree (mixer->masteringChainState))
        KALVO_LOG_INFO ("Restored mastering chain state from MixerNode");
    else
        KALVO_LOG_WARN ("The Mixer node's mastering chain state could not be read; the chain keeps its settings");
}
void KalvoProject::ensureBusReturnTracks() { outputRouting.ensureBusReturnTracks(); }
engine::AudioTrack* KalvoProject::getMasterTrack() const { return outputRouting.getMasterTrack(); }
engine::AudioTrack* KalvoProject::getBusReturnTrack (int bus) const { return outputRouting.getBusReturnTrack (bus); }
void KalvoProject::routeTrackTo (engine::AudioTrack* track, engine::AudioTrack* destination)
{
    outputRouting.routeTrackTo (track, destination);
}

engine::WaveOutputDevice* KalvoProject::findOutputDeviceForPair (int pair) const
{
    return outputRouting.findOutputDeviceForPair (pair);
}

bool KalvoProject::hasMultipleOutputs() const { return outputRouting.hasMultipleOutputs(); }
bool KalvoProject::isOutputPairAvailable (int pair) const { return outputRouting.isOutputPairAvailable (pair); }
juce::String KalvoProject::getOutputPairName (int pair) const { return outputRouting.getOutputPairName (pair); }
void KalvoProject::openOutputChannels (int pair) { outputRouting.openOutputChannels (pair); }
void KalvoProject::setNodeOutputPair (CompositionNode* node, int pair) { outputRouting.setNodeOutputPair (node, pair); }

void KalvoProject::setNodeOutputRouting (CompositionNode* node, int outputPair, int hardwarePair)
{
    outputRouting.setNodeOutputRouting (node, outputPair, hardwarePair);
}

bool KalvoProject::hasPathToMixer (const CompositionNode* node, int depth) const
{
    return outputRouting.hasPathToMixer (node, depth);
}

void KalvoProject::rerouteLegacyOutputDevices() { outputRouting.rerouteLegacyOutputDevices(); }
void KalvoProject::rebuildPlaybackGraph()
{
    // The end of the outermost ScopedGraphBatch makes up for the rebuilds skipped here.
    if (batchRewiring)
        return;

    rebuildScheduler.rebuild();
    restoreMasteringChainFromMixer();
    // Tracks may have changed under the followers of node audio.
    modulation.reattachAudioSources();
}

//==============================================================================
juce::ValueTree KalvoProject::saveToStateWithEdit()
{
    // Must come before the tree is saved, because the mixer node carries the chain's settings into
    // it.
    storeMasteringChainInMixer();
    auto tree = treeIO.save();

    if (edit != nullptr)
        tree.appendChild (EditEmbedding::createEmbeddedState (*edit), nullptr);

    return tree;
}

void KalvoProject::restoreMasterKey (bool enabled, int root, const juce::String& scale)
{
    masterKeyEnabled = enabled;
    masterKeyRoot = root;
    masterKeyScale = scale;
    // The match is exact: with any other scale name the conductor takes the transitions for keys
    // other than major.
    arrangementPlayer.setKeyIsMajor (scale == "Major");
}

void KalvoProject::setTempoDriftRange (double low, double high)
{
    // The tempo modulation target holds the band: drift modulators move within it.
    const auto range = TempoDriftRange::make (low, high);
    modulation.setTempoDriftRange ((float) range.low, (float) range.high);
}

TempoDriftRange KalvoProject::getTempoDriftRange() const
{
    const auto [low, high] = modulation.getTempoDriftRange();
    return TempoDriftRange::make (low, high);
}

void KalvoProject::restoreCanvasView (const SavedCanvasView& view, bool countsAsNewView)
{
    // The view is replaced in both cases; the revision tells whoever watches it that this one
    // counts as new.
    canvasView = view;

    if (countsAsNewView)
        ++canvasViewRevision;
}

//==============================================================================
CompositionNode* KalvoProject::loadPluginAsNode (const juce::String& name, const juce::String& format)
{
    return pluginNodeFactory.create ({ PluginNodeFactory::Kind::instrument, name, format });
}

CompositionNode* KalvoProject::loadEffectAsNode (const juce::String& name, const juce::String& format)
{
    return pluginNodeFactory.create ({ PluginNodeFactory::Kind::effect, name, format });
}

CompositionNode* KalvoProject::loadMidiEffectAsNode (const juce::String& name, const juce::String& format)
{
    return pluginNodeFactory.create ({ PluginNodeFactory::Kind::midiEffect, name, format });
}

// Internal plugins are named by their type alone, so the format stays empty.
CompositionNode* KalvoProject::loadInternalPluginAsNode (const juce::String& type)
{
    return pluginNodeFactory.create ({ PluginNodeFactory::Kind::internalInstrument, type, {} });
}

CompositionNode* KalvoProject::loadInternalEffectAsNode (const juce::String& type)
{
    return pluginNodeFactory.create ({ PluginNodeFactory::Kind::internalEffect, type, {} });
}

CompositionNode* KalvoProject::insertInternalEffectAsNode (CompositionNode& host, const juce::String& type)
{
    auto* plugin = host.asPluginNode();
    // Only a plugin node can host an inserted effect; for other nodes the result is null.
    return plugin != nullptr ? pluginNodeFactory.insertInternalEffect (*plugin, type) : nullptr;
}

engine::AudioTrack* KalvoProject::getFirstAudioTrack() const
{
    return edit != nullptr && edit->getNumAudioTracks() > 0 ? edit->getAudioTracks().getFirst() : nullptr;
}

void KalvoProject::applyPendingPluginGainPan()
{
    // Idle work that does not visit every node of a large graph sixty times a second for nothing.
    if (! PluginNode::takeAnyPendingGainPan())
        return;

    for (auto& node : nodes)
        if (auto* plugin = node->asPluginNode())
            plugin->applyPendingGainPan();
}

void KalvoProject::setOscService (OscService* service)
{
    // The pointer is not owned and may be null, so the service must be taken away here before it
    // is destroyed.
    oscService = service;
    ioNodeWiring.setOscService (service);
}

void KalvoProject::setSongMidiOutputTrack (const juce::Uuid& nodeId, engine::AudioTrack* track)
{
    const juce::ScopedLock sl (getGraphLock());
    auto* output = kindCast<MidiOutputNode> (findNode (nodeId));

    if (output == nullptr)
        return;

    std::shared_ptr<SongMidiInputQueue> queue;

    if (track != nullptr)
    {
        for (auto* plugin : track->pluginList)
        {
            // A player whose state names no role counts as a MIDI one, because "midi" is the
            // default of the lookup. The first match wins.
            if (auto* player = kindCast<song::SongPlaybackPlugin> (plugin);
                player != nullptr
                && player->state.getProperty (song::SongPlaybackPlugin::songRoleProperty, "midi").toString() == "midi")
            {
                queue = player->getMidiInputQueue();
                break;
            }
        }
    }

    // No track, or a track without such a player, detaches the output from the song. Otherwise the
    // node also gets a way to read the clock's position, which refers to this project and so must
    // not be called after it is gone.
    if (queue == nullptr)
        output->setSongMidiInputQueue (nullptr, {});
    else
        output->setSongMidiInputQueue (std::move (queue), [this] { return clock.getPosition(); });
}

void KalvoProject::setSongPluginInputQueue (const juce::Uuid& nodeId, std::shared_ptr<SongMidiInputQueue> queue)
{
    const juce::ScopedLock sl (getGraphLock());

    // An unknown id or a node that is not a plugin changes nothing, and the queue passed in is
    // simply let go.
    if (auto* node = findNode (nodeId))
        if (auto* plugin = node->asPluginNode())
            plugin->clearTrackBinding (std::move (queue), [this] { return clock.getPosition(); });
}

} // namespace kalvo
