/*
 * Builds up, changes and tears down the open project: its edit, its node list, and the raw
 * pointers and caches that refer to them. Adding or removing nodes raises graphVersion, which
 * outdates the route cache, while changeCounter counts changes to the project as a whole. When the
 * whole project goes, playback stops first, then the nodes are deleted, and the edit goes last.
 * The clock thread shares the node list, transport pointer and route cache, so these are altered
 * under the graph lock.
 */
#include "core/KalvoProject.h"

#include "composition/Generator.h"

#include "composition/MixerNode.h"
#include "composition/Pattern.h"
#include "composition/Rhythm.h"
#include "composition/Sequencer.h"
#include "composition/Transformer.h"
#include "base/Logger.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "engine/plugins/VolumeAndPanPlugin.h"
#include "composition/SongMidiInputQueue.h"

namespace kalvo
{

const juce::Identifier KalvoProject::nodeIdProperty ("kalvoNodeId");

namespace
{
constexpr const char* defaultEditFileName = "Untitled.tracktionedit";

juce::File makeProjectTempFolder()
{
    // Builds a path without creating the folder. The random part gives each project its own
    // folder, which lets the destructor delete it whole.
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("kalvo_waves")
        .getChildFile ("p_" + juce::Uuid().toString().substring (0, 8));
}

juce::File getEditTempFile (engine::Engine& engine)
{
    return engine.getTemporaryFileManager().getTempFile (defaultEditFileName);
}
}

KalvoProject::KalvoProject (engine::Engine& e) : KalvoProject (e, ClockOptions {}) {}

KalvoProject::KalvoProject (engine::Engine& e, ClockOptions clockOptions)
    : engine (e), clock (120.0, std::move (clockOptions.timeSource), clockOptions.mode),
      tempFolder (makeProjectTempFolder())
{
    // The edit is made before the listener, clock callbacks and idle timer are set up, so none of
    // them meets a project without one during construction.
    createDefaultEdit();

    engine.getDeviceManager().addChangeListener (this);

    clock.onAfterTick = [this] (double beat) { onClockPostTick (beat); };
    clock.onTick = [this] (double beat, double deltaSeconds) { onClockTick (beat, deltaSeconds); };
    callbackTimer.callback = [this] { onIdleTick(); };
    callbackTimer.startTimerHz (idleTickHz);
}

KalvoProject::~KalvoProject()
{
    engine.getDeviceManager().removeChangeListener (this);
    callbackTimer.stopTimer();
    shutdownPlayback();

    if (linkMode != 0)
        setLinkMode (0);

    if (edit != nullptr)
    {
        edit->getTransport().stop (false, false, true);
        edit->getTransport().freePlaybackContext();
    }

    // The nodes go before the edit because plug-in nodes are bound to tracks inside it.
    deleteAllNodes();
    releaseCurrentEdit (true);
    tempFolder.deleteRecursively();
}

//==============================================================================
void KalvoProject::createDefaultEdit()
{
    releaseCurrentEdit (false);

    edit = engine::Edit::createEmpty (engine);
    cacheTransport();

    edit->playInStopEnabled = true;
    disableAudioInputs();
    edit->getTransport().ensureContextAllocated();

    // Releasing the old edit detached Link but left linkMode alone, so an active mode is attached
    // again to the new edit.
    if (linkMode == 1)
        attachLink();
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

    // The song controller releases its playback here once it exists.

    if (linkMode == 1)
        detachLink();

    auto& editTransport = edit->getTransport();
    editTransport.stop (false, false, true);
    editTransport.freePlaybackContext();

    if (saveTempCopy)
    {
        const auto file = getEditTempFile (engine);

        if (file.getParentDirectory().isDirectory())
        {
            const auto error = edit->saveToFile (file);

            if (error.isNotEmpty())
                KALVO_LOG_WARN ("Could not save the Edit's temp copy: %s", file.getFullPathName().toRawUTF8());
        }
    }

    {
        // Cutting these links under the lock before the edit is destroyed means a clock tick finds
        // either a working transport or null. setSongMidiInputQueue takes the same recursive lock
        // again.
        const juce::ScopedLock sl (getGraphLock());
        setSongMidiInputQueue (nullptr);
        releasePluginNodeBindings();
        transport = nullptr;
        graphDirty = true;
        routeCache.clear();
        // The graph version starts at 1 and goes up, so 0 marks the cache as outdated and the next
        // routing has to rebuild it.
        routeCacheVersion = 0;
        ++graphVersion;
    }

    masterTrack = nullptr;
    busReturnTracks[0] = busReturnTracks[1] = nullptr;
    edit.reset();
}

void KalvoProject::cacheTransport()
{
    {
        const juce::ScopedLock sl (getGraphLock());
        transport = edit != nullptr ? &edit->getTransport() : nullptr;

        // Takes the first tempo of the edit; with no tempo entries editTempo keeps its previous
        // value.
        if (edit != nullptr && edit->tempoSequence.getNumTempos() > 0)
            editTempo = edit->tempoSequence.getTempo (0)->getBpm();
    }

    setPlaybackSpeedRatio (getPlaybackSpeedRatio());
}

//==============================================================================
CompositionNode* KalvoProject::addNode (std::unique_ptr<CompositionNode> node)
{
    if (node == nullptr)
        return nullptr;

    auto* raw = node.get();
    // The links are set before the node joins the list, since a tick could meet it from then on.
    raw->graphLock = &getGraphLock();
    // The node's changeCounter is the project's graphVersion, so what the node counts there
    // outdates the routes and leaves the project's own changeCounter alone.
    raw->changeCounter = &graphVersion;
    raw->tempFolder = tempFolder;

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

    if (auto* generator = dynamic_cast<Generator*> (raw))
    {
        const juce::ScopedLock sl (getGraphLock());
        generator->conductor = &conductor;
    }

    // MIDI output nodes take the host sink, MIDI CC Out nodes their wiring and
    // every node its modulation targets, as those classes arrive.

    graphDirty = true;
    ++graphVersion;
    ++changeCounter;
    return raw;
}

void KalvoProject::removeNode (CompositionNode* node)
{
    // The lookup must give back this same pointer, so a node of another project, or a second one
    // with the same id, is ignored. The id is read through the pointer, which therefore has to be
    // valid.
    if (node == nullptr || findNode (node->getId()) != node)
        return;

    graphDirty = true;
    ++graphVersion;

    clock.removeNode (node);

    {
        // Silencing follows the connections, so it has to happen before the node is unwired and
        // deleted. A transformer starts from itself because notes pass through it, other note
        // sources start from their targets.
        const juce::ScopedLock sl (getGraphLock());

        // What the node played, or was passing on, stops with it.
        if (auto* transformer = dynamic_cast<Transformer*> (node))
            silenceNotesReachedFrom (*transformer, 0);
        else if (producesNotes (*node))
            for (const auto& c : node->outputConnections)
                if (auto* target = findNode (c.targetId))
                    silenceNotesReachedFrom (*target, 0);

        clearNoteCallback (*node);
    }

    {
        // The inhibitor holds back playback graph rebuilds while tracks are deleted. It must end
        // with this block, so that the ensureContextAllocated call after it can take effect.
        std::unique_ptr<engine::TransportControl::ReallocationInhibitor> inhibitor;

        if (edit != nullptr)
            inhibitor = std::make_unique<engine::TransportControl::ReallocationInhibitor> (edit->getTransport());

        removePluginNodeTracks (node);
    }

    if (edit != nullptr)
        edit->getTransport().ensureContextAllocated (true);

    // Sequencer links are undone in both directions while the node still exists: first its own
    // target if it is a sequencer, then the sequencers that have it as their target.
    if (auto* sequencer = dynamic_cast<Sequencer*> (node))
        clearSequencerTarget (sequencer);

    for (auto& other : nodes)
        if (auto* sequencer = dynamic_cast<Sequencer*> (other.get());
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
        const juce::ScopedLock sl (getGraphLock());

        auto it = std::find_if (nodes.begin(), nodes.end(), [node] (const auto& n) { return n.get() == node; });

        if (it != nodes.end())
            nodes.erase (it);

        // The node has been deleted by now; the pointer serves purely as a key and is not
        // followed.
        routeCache.erase (node);
        graphDirty = true;
        ++graphVersion;
    }

    ++changeCounter;
}

// The callers hold the graph lock, so no tick is in the middle of a callback while it is replaced.
// Node types outside these four are left alone.
void KalvoProject::clearNoteCallback (CompositionNode& node)
{
    if (auto* pattern = dynamic_cast<Pattern*> (&node))
        pattern->setNoteEventCallback (nullptr);
    else if (auto* rhythm = dynamic_cast<Rhythm*> (&node))
        rhythm->setNoteEventCallback (nullptr);
    else if (auto* generator = dynamic_cast<Generator*> (&node))
        generator->setNoteEventCallback (nullptr);
    else if (auto* transformer = dynamic_cast<Transformer*> (&node))
        transformer->setNoteEventCallback (nullptr);
}

void KalvoProject::deleteTrackIfUnused (engine::AudioTrack* track)
{
    // The edit is asked whether it still has the track before the pointer is followed, so a
    // pointer to a deleted track is ignored.
    if (track == nullptr || edit == nullptr || ! isEditTrack (track))
        return;

    for (auto* plugin : track->pluginList)
        if (dynamic_cast<engine::VolumeAndPanPlugin*> (plugin) == nullptr
            && dynamic_cast<engine::LevelMeterPlugin*> (plugin) == nullptr)
            return;

    if (track == masterTrack)
        masterTrack = nullptr;

    edit->deleteTrack (track);
}

// Leaves changeCounter to the callers. Clock entries, loop-end callbacks and note callbacks are
// dropped for the whole list first, so that no node calls another that is already gone while the
// list is emptied.
void KalvoProject::deleteAllNodes()
{
    for (auto& node : nodes)
    {
        clock.removeNode (node.get());
        node->onLoopEnd = nullptr;

        const juce::ScopedLock sl (getGraphLock());
        clearNoteCallback (*node);
    }

    releasePluginNodeBindings();

    const juce::ScopedLock sl (getGraphLock());
    clock.clearLaneNodes();
    nodes.clear();
    routeCache.clear();
    routeCacheVersion = 0;
    graphDirty = true;
    ++graphVersion;
}

void KalvoProject::removeAllNodes()
{
    shutdownPlayback();

    std::unique_ptr<engine::TransportControl::ReallocationInhibitor> inhibitor;

    if (edit != nullptr)
    {
        edit->getTransport().freePlaybackContext();
        inhibitor = std::make_unique<engine::TransportControl::ReallocationInhibitor> (edit->getTransport());
    }

    deleteAllNodes();
    ++changeCounter;
}

void KalvoProject::clear()
{
    shutdownPlayback();
    clock.resetPosition();

    // Link is switched off during the reset, and the earlier mode is kept here to be set again
    // once the new edit exists.
    const auto rememberedLinkMode = linkMode.load();

    if (linkMode != 0)
        setLinkMode (0);

    if (edit != nullptr)
    {
        edit->getTransport().stop (false, false, true);
        edit->getTransport().freePlaybackContext();
    }

    deleteAllNodes();

    masterKeyEnabled = false;
    masterKeyRoot = 0;
    masterKeyScale = "Major";
    keyIsNotMajor = false;
    projectDetails.clear();
    arrangement.clear();
    resetArrangementState();
    refreshPlaybackEnd();

    masterTrack = nullptr;
    busReturnTracks[0] = busReturnTracks[1] = nullptr;
    createDefaultEdit();

    if (rememberedLinkMode != 0)
        setLinkMode (rememberedLinkMode);

    ++changeCounter;
    KALVO_LOG_INFO ("Project cleared");
}

// Does less than clear: the master key, project details and arrangement are not reset here.
void KalvoProject::resetAfterFailedLoad()
{
    shutdownPlayback();
    deleteAllNodes();
    releaseCurrentEdit (false);
    createDefaultEdit();
    ++changeCounter;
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
        if (auto* mixer = dynamic_cast<MixerNode*> (node.get()))
            return mixer;

    return nullptr;
}

// The idle callbackTimer is a separate timer and is not stopped here. The pending update is
// cancelled last, so one requested while playback stops is dropped as well.
void KalvoProject::shutdownPlayback()
{
    stopTimer();
    rebuildWait = RebuildWait::none;
    rebuildPollCount = 0;
    stopPlayback();
    cancelPendingUpdate();
    // The song controller, scene manager and MIDI taps shut down here once they exist.
}

//==============================================================================
void KalvoProject::setSongMidiInputQueue (std::shared_ptr<SongMidiInputQueue> queue)
{
    const juce::ScopedLock sl (getGraphLock());

    // Setting the same queue again must not advance its generation.
    if (queue == songMidiInputQueue)
        return;

    // The raw pointer is cleared first and set last, so it does not refer to a queue that is
    // disabled or being replaced.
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
    // The null undo manager keeps the tag out of the undo history.
    track.state.setProperty (nodeIdProperty, node.idString, nullptr);
}

engine::AudioTrack* KalvoProject::findTrackForNode (const CompositionNode* node) const
{
    if (node == nullptr || edit == nullptr)
        return nullptr;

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

    // A tag is final: when its node no longer exists the answer is null, not a node that happens
    // to share the track's name.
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

} // namespace kalvo
