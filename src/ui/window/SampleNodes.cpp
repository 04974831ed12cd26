/*
 * Brings MIDI and audio files into the graph as nodes, and swaps the audio of nodes that are
 * already there. Canvas drops arrive through callbacks set in the constructor; the addUnconnected
 * methods and replaceNodeAudio are called directly. New nodes are built and loaded outside the
 * graph, handed over, and then given their tracks. Swapping audio stops playback first, has the
 * old tracks released, wires and routes new ones, announces them and only then plays again.
 * Several methods end with an undo snapshot, taken once the node is in its final state.
 */
#include "ui/window/SampleNodes.h"

#include "base/Logger.h"
#include "composition/sampling/Granular.h"
#include "composition/io/MidiImporter.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"
#include "core/project/KalvoProject.h"
#include "ui/FileDialogs.h"
#include "ui/canvas/NodeCanvas.h"
#include "ui/window/CanvasGraph.h"
#include "ui/window/ConnectionActions.h"
#include "ui/window/StatusSink.h"
#include "ui/window/UndoController.h"

namespace kalvo
{

namespace
{
// Goes by the name alone, without opening the file. The comparison ignores case, so "Loop.RX2"
// counts as well.
bool isRexLoop (const juce::File& file) { return file.hasFileExtension (".rex;.rx2"); }

// Fallback texts for the import error dialog, used when the loader gives no reason of its own.
constexpr const char* midiImportMessage = "It isn't a Standard MIDI File Kalvo can read, or it has no notes in it.";
constexpr const char* audioImportMessage = "It isn't an audio file Kalvo can read.";
}


SampleNodes::SampleNodes (CanvasGraph& g, ConnectionActions& c, UndoController& u, StatusSink& s)
    : graph (g), project (g.getProject()), canvas (g.getCanvas()), connections (c), undo (u), status (s)
{
    // The first three create a node at the drop position; the last two put new audio into the node
    // the file landed on.
    canvas.onDroppedMidiFile = [this] (const juce::File& f, juce::Point<float> p) { importMidiFileAt (f, p); };
    canvas.onDroppedAudioFile = [this] (const juce::File& f, juce::Point<float> p) { createWaveformFromFile (f, p); };
    canvas.onDroppedRexFile = [this] (const juce::File& f, juce::Point<float> p) { createSlicerFromFile (f, p); };
    canvas.onAudioDroppedOnWaveform = [this] (const juce::File& f, CompositionNode* n) { reloadWaveformAudio (f, n); };
    canvas.onAudioDroppedOnSlicer = [this] (const juce::File& f, CompositionNode* n) { reloadSlicerAudio (f, n); };
}

SampleNodes::~SampleNodes()
{
    // The callbacks capture this, so a drop after destruction would call into a dead object if
    // they stayed set.
    canvas.onDroppedMidiFile = nullptr;
    canvas.onDroppedAudioFile = nullptr;
    canvas.onDroppedRexFile = nullptr;
    canvas.onAudioDroppedOnWaveform = nullptr;
    canvas.onAudioDroppedOnSlicer = nullptr;
}

// Tells whoever holds on to tracks to let go of them. It has to run before existing tracks are
// removed or remade, with tracksRebuilt after the new ones are wired. The hook is optional.
void SampleNodes::releaseTracks()
{
    if (onReleaseTracks)
        onReleaseTracks();
}

void SampleNodes::tracksRebuilt()
{
    if (onTracksRebuilt)
        onTracksRebuilt();
}

// Shared last part of the waveform and slicer drops, for a node the graph already owns.
// nodesConnected comes after connectToMixer because it reports a connection that has been made,
// and tracksRebuilt comes last, when the routing is done.
void SampleNodes::addDroppedNode (CompositionNode* node)
{
    // Its tracks first: the Mixer connection routes them.
    project.wireUpNodeForPlayback (node);
    graph.assignNodeToCurrentGroup (node);
    graph.connectToMixer (node);
    connections.nodesConnected (node, graph.getMixerNode());
    tracksRebuilt();
}

//==============================================================================
void SampleNodes::importMidiFileAt (const juce::File& file, juce::Point<float> position)
{
    juce::String refusal;
    auto pattern = MidiImporter::createPatternFromFile (file, &refusal);

    if (pattern == nullptr)
    {
        KALVO_LOG_WARN ("MIDI import failed: %s", file.getFullPathName().toRawUTF8());
        status.setStatus ("Failed to import MIDI: " + file.getFileName()
                          + (refusal.isNotEmpty() ? ". " + refusal : ""));
        dialogs::showImportError (file.getFileName(),
                                  refusal.isNotEmpty() ? refusal : juce::String (midiImportMessage));
        return;
    }

    pattern->posX = position.x;
    pattern->posY = position.y;
    // Ownership moves to the graph here, so pattern must not be used afterwards. The returned
    // pointer is null when the node was not added.
    auto* raw = graph.addNodeInFreeSpace (std::move (pattern));

    if (raw == nullptr)
    {
        status.setStatus ("Failed to import MIDI: " + file.getFileName());
        return;
    }

    graph.assignNodeToCurrentGroup (raw);
    // Taken after the group assignment, so the snapshot holds the node inside its group.
    undo.pushUndoSnapshot();
    status.setStatus ("Imported: " + file.getFileNameWithoutExtension());
}

void SampleNodes::createWaveformFromFile (const juce::File& file, juce::Point<float> position)
{
    // Stays outside the graph until it is known to hold audio; a refusal simply destroys it and
    // leaves the project unchanged.
    auto waveform = std::make_unique<Waveform>();
    waveform->loadAudioFile (file);

    // An empty node would play nothing and look like success.
    if (waveform->numChannels <= 0 || ! (waveform->lengthInSeconds > 0.0))
    {
        KALVO_LOG_WARN ("Audio drop refused, no readable audio: %s", file.getFullPathName().toRawUTF8());
        status.setStatus ("Failed to load audio: " + file.getFileName());
        dialogs::showImportError (file.getFileName(), audioImportMessage);
        return;
    }

    // Works on the length of the loaded audio, so it has to follow the load.
    waveform->snapLengthToTempo (project.getTempo());
    waveform->posX = position.x;
    waveform->posY = position.y;
    auto* raw = graph.addNodeInFreeSpace (std::move (waveform));

    if (raw == nullptr)
    {
        status.setStatus ("Failed to load audio: " + file.getFileName());
        return;
    }

    addDroppedNode (raw);
    status.setStatus ("Loaded audio: " + file.getFileNameWithoutExtension());
}

void SampleNodes::createSlicerFromFile (const juce::File& file, juce::Point<float> position)
{
    auto slicer = std::make_unique<Slicer>();
    juce::String error;
    const auto loaded = isRexLoop (file) ? slicer->loadRexFile (file, &error) : slicer->loadAudioFile (file, &error);

    if (! loaded)
    {
        KALVO_LOG_WARN ("Slicer drop refused: %s (%s)", file.getFullPathName().toRawUTF8(), error.toRawUTF8());
        status.setStatus ("Failed to load audio: " + file.getFileName());
        dialogs::showImportError (file.getFileName(), error.isNotEmpty() ? error : juce::String (audioImportMessage));
        return;
    }

    if (! isRexLoop (file))
        slicer->applyTransientDetection();

    // Named after the load, so this is the name the node enters the graph with.
    slicer->setName (graph.makeUniqueNodeName ("Slicer"));
    slicer->posX = position.x;
    slicer->posY = position.y;
    auto* raw = graph.addNodeInFreeSpace (std::move (slicer));

    if (raw == nullptr)
    {
        status.setStatus ("Failed to load audio: " + file.getFileName());
        return;
    }

    addDroppedNode (raw);
    status.setStatus ("Loaded slicer audio: " + file.getFileNameWithoutExtension());
}

//==============================================================================
void SampleNodes::reloadWaveformAudio (const juce::File& file, CompositionNode* node)
{
    // Does nothing for a node of another kind, or for one the project does not hold under its id.
    auto* waveform = kindCast<Waveform> (node);

    if (waveform == nullptr || project.findNode (node->getId()) != node)
        return;

    // Clock and audio threads stay off the tracks that are about to go.
    const auto wasPlaying = project.isPlaying();
    project.stop();

    // A file without usable audio leaves the node, its tracks and the history as they were.
    if (! waveform->loadAudioFile (file))
    {
        // Returns before releaseTracks, so no track has been touched and playback can simply go
        // on.
        reportFailedReload (file, wasPlaying);
        return;
    }

    releaseTracks();
    project.removeWaveformTracks (*waveform);
    // The length is snapped before the wiring, so the new tracks are made for the final length;
    // the routing comes after it because it needs those tracks.
    waveform->snapLengthToTempo (project.getTempo());
    project.wireUpWaveform (waveform);
    project.updateWaveformRouting (waveform);
    tracksRebuilt();

    if (wasPlaying)
        project.play();

    // A node without a component on the canvas has nothing to refresh.
    if (auto* component = canvas.findNodeComponent (node))
        component->refreshFromNode();

    undo.pushUndoSnapshot();
    status.setStatus ("Reloaded audio: " + file.getFileNameWithoutExtension());
}

void SampleNodes::reloadSlicerAudio (const juce::File& file, CompositionNode* node)
{
    auto* slicer = kindCast<Slicer> (node);

    if (slicer == nullptr || project.findNode (node->getId()) != node)
        return;

    // Asked before stop, which would otherwise hide whether playback has to be resumed, on the
    // failure path as well as at the end.
    const auto wasPlaying = project.isPlaying();
    project.stop();

    juce::String error;
    const auto rex = isRexLoop (file);
    const auto loaded = rex ? slicer->loadRexFile (file, &error) : slicer->loadAudioFile (file, &error);

    if (! loaded)
    {
        reportFailedReload (file, wasPlaying, error);
        return;
    }

    // As on empty canvas: a REX loop keeps its own slices, other audio is sliced at its transients.
    if (! rex)
        slicer->applyTransientDetection();

    // The slicer's track is made again around the new audio.
    releaseTracks();
    project.wireUpSlicer (slicer);
    project.updateSlicerRouting (slicer);
    tracksRebuilt();

    if (wasPlaying)
        project.play();

    if (auto* component = canvas.findNodeComponent (node))
        component->refreshFromNode();

    undo.pushUndoSnapshot();
    status.setStatus ("Reloaded slicer audio: " + file.getFileNameWithoutExtension());
}

// Common end of both failed reloads. The callers have stopped playback but changed no tracks, so
// restarting it, if it was running, is the only step to take back. An empty reason is replaced by
// a general text in the log and in the dialog.
void SampleNodes::reportFailedReload (const juce::File& file, bool wasPlaying, const juce::String& reason)
{
    if (wasPlaying)
        project.play();

    KALVO_LOG_WARN ("Audio reload refused: %s (%s)", file.getFullPathName().toRawUTF8(),
                    reason.isNotEmpty() ? reason.toRawUTF8() : "no readable audio");
    status.setStatus ("Failed to load audio: " + file.getFileName());
    dialogs::showImportError (file.getFileName(), reason.isNotEmpty() ? reason : juce::String (audioImportMessage));
}

//==============================================================================
void SampleNodes::addUnconnected (std::unique_ptr<CompositionNode> node, const juce::String& statusText)
{
    const auto position = graph.getNewNodePosition();
    node->posX = position.x;
    node->posY = position.y;

    // A file that does not load leaves the node empty; it is added all the same.
    if (auto* raw = graph.addNodeInFreeSpace (std::move (node)))
    {
        project.wireUpNodeForPlayback (raw);
        tracksRebuilt();
        undo.pushUndoSnapshot();
        status.setStatus (statusText);
    }
}

// The result of the load is not checked: the status text is the caller's, and the node is added
// with or without audio.
void SampleNodes::addUnconnectedWaveform (const juce::File& file, const juce::String& statusText)
{
    auto waveform = std::make_unique<Waveform>();
    waveform->setName (graph.makeUniqueNodeName ("Waveform"));
    waveform->loadAudioFile (file);
    waveform->snapLengthToTempo (project.getTempo());
    addUnconnected (std::move (waveform), statusText);
}

void SampleNodes::addUnconnectedSlicer (const juce::File& file, const juce::String& statusText)
{
    auto slicer = std::make_unique<Slicer>();
    juce::String error;

    // A failed load is only logged; the slicer goes on to be named and added like any other.
    if (! slicer->loadAudioFile (file, &error))
        KALVO_LOG_WARN ("New Slicer without audio: %s (%s)", file.getFullPathName().toRawUTF8(), error.toRawUTF8());

    slicer->applyTransientDetection();
    slicer->setName (graph.makeUniqueNodeName ("Slicer"));
    addUnconnected (std::move (slicer), statusText);
}

// Unlike the reloads of dropped files, this releases the tracks before it loads, so they are
// rebuilt whether or not the load succeeds. A node that is no Waveform, Slicer or Granular matches
// no branch and gives false.
bool SampleNodes::replaceNodeAudio (CompositionNode& node, const juce::File& file)
{
    // Clock and audio threads stay off the tracks that are about to go.
    const auto wasPlaying = project.isPlaying();
    project.stop();
    releaseTracks();
    // Copied before the load and set again after it, so the node keeps its name whatever the load
    // does to it.
    const auto name = node.name;
    auto loaded = false;

    if (auto* waveform = kindCast<Waveform> (&node))
    {
        // Only the waveform has its tracks removed in a step of its own; for the other two kinds
        // the wireUp call does all the track work here.
        project.removeWaveformTracks (*waveform);
        loaded = waveform->loadAudioFile (file);
        waveform->setName (name);
        project.wireUpWaveform (waveform);
        project.updateWaveformRouting (waveform);
    }
    else if (auto* slicer = kindCast<Slicer> (&node))
    {
        loaded = slicer->loadAudioFile (file);
        slicer->setName (name);
        slicer->applyTransientDetection();
        project.wireUpSlicer (slicer);
        project.updateSlicerRouting (slicer);
    }
    else if (auto* granular = kindCast<Granular> (&node))
    {
        loaded = granular->loadAudioFile (file);
        granular->setName (name);
        project.wireUpGranular (granular);
        project.updateGranularRouting (granular);
    }

    tracksRebuilt();

    if (wasPlaying)
        project.play();

    if (auto* card = canvas.findNodeComponent (&node))
        card->refreshFromNode();

    // Pushed after a failed load too, so false means that the audio was not loaded, not that
    // nothing happened to the node or the history.
    undo.pushUndoSnapshot();
    return loaded;
}

} // namespace kalvo
