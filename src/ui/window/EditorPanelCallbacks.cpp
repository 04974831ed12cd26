/*
 * Carries out what the editor panels ask for by passing it on to the live input, the sample nodes,
 * the presets or the project, then brings the card and cables up to date. Panels name nodes by id,
 * and each request that needs the node looks it up afresh. Work that replaces tracks runs between
 * releaseTracks and tracksRebuilt, so that whatever the window attached to the old tracks is
 * dropped before they go and made again afterwards.
 */
#include "ui/window/EditorPanelCallbacks.h"

#include "composition/io/AudioInputNode.h"
#include "composition/sampling/Waveform.h"
#include "core/project/KalvoProject.h"
#include "ui/canvas/NodeCanvas.h"
#include "ui/window/CanvasGraph.h"
#include "ui/window/LiveInput.h"
#include "ui/window/PresetActions.h"
#include "ui/window/SampleNodes.h"
#include "ui/window/StatusSink.h"
#include "ui/window/UndoController.h"

namespace kalvo
{

EditorPanelCallbacks::EditorPanelCallbacks (CanvasGraph& g, LiveInput& l, SampleNodes& s, PresetActions& p,
                                            UndoController& u, StatusSink& st)
    : graph (g), project (g.getProject()), live (l), samples (s), presets (p), undo (u), status (st)
{
}

void EditorPanelCallbacks::redrawCard (CompositionNode& node)
{
    if (auto* card = graph.getCanvas().findNodeComponent (&node))
        card->repaint();

    // Runs even when the node has no card on the canvas, as cables are highlighted across the
    // whole canvas.
    graph.getCanvas().updateCableHighlights();
}

void EditorPanelCallbacks::nodeOutputsChanged (const juce::Uuid& nodeId)
{
    if (auto* node = project.findNode (nodeId))
        redrawCard (*node);
}

void EditorPanelCallbacks::setNoteRecordArmed (const juce::Uuid& nodeId, bool armed)
{
    // Arming a node that no longer exists ends in the else branch and disarms, since disarming
    // needs no node.
    if (auto* node = armed ? project.findNode (nodeId) : nullptr)
        live.armNoteRecord (node);
    else
        live.disarmNoteRecord();
}

void EditorPanelCallbacks::setAudioRecording (const juce::Uuid& nodeId, bool recording)
{
    // As with arming, a start request for a node that is gone stops the recording instead.
    if (auto* node = recording ? project.findNode (nodeId) : nullptr)
        live.startAudioRecord (node);
    else
        live.stopAudioRecord();
}

void EditorPanelCallbacks::releaseTracks()
{
    if (onReleaseTracks)
        onReleaseTracks();
}

void EditorPanelCallbacks::tracksRebuilt()
{
    if (onTracksRebuilt)
        onTracksRebuilt();
}

// The id is not used: the release callback takes no node, so it covers the tracks of all nodes.
void EditorPanelCallbacks::releaseNodeTracks (const juce::Uuid&) { releaseTracks(); }

void EditorPanelCallbacks::nodeTracksRebuilt (const juce::Uuid& nodeId)
{
    // Reported before the lookup, so that a release is answered even when the node has gone in the
    // meantime.
    tracksRebuilt();

    if (auto* node = project.findNode (nodeId))
        redrawCard (*node);
}

void EditorPanelCallbacks::rewireWaveform (const juce::Uuid& nodeId)
{
    auto* node = project.findNode (nodeId);
    auto* waveform = kindCast<Waveform> (node);

    if (waveform == nullptr)
        return;

    // Comes after the null check, so a release is not left without its rebuild. The wiring and
    // then the routing are done before tracksRebuilt, which lets the listeners see the finished
    // tracks.
    releaseTracks();
    project.wireUpWaveform (waveform);
    project.updateWaveformRouting (waveform);
    tracksRebuilt();
    redrawCard (*node);
}

void EditorPanelCallbacks::convertToSlicer (const juce::File& audioFile)
{
    samples.addUnconnectedSlicer (audioFile, "Created Slicer from Waveform audio");
}

void EditorPanelCallbacks::convertToWaveform (const juce::File& audioFile)
{
    samples.addUnconnectedWaveform (audioFile, "Created Waveform from Slicer audio");
}

void EditorPanelCallbacks::bounceToNewNode (const juce::File& audioFile, const juce::String& kind)
{
    // A kind other than these two is ignored.
    if (kind == "waveform")
        samples.addUnconnectedWaveform (audioFile, "Bounced Lirune to new Waveform");
    else if (kind == "slicer")
        samples.addUnconnectedSlicer (audioFile, "Bounced Lirune to new Slicer");
}

void EditorPanelCallbacks::bounceToNode (const juce::File& audioFile, const juce::Uuid& nodeId)
{
    auto* node = project.findNode (nodeId);
    if (node == nullptr)
        return;

    samples.replaceNodeAudio (*node, audioFile);
    status.setStatus ("Bounced Lirune to " + node->name);
}

void EditorPanelCallbacks::savePreset (const juce::Uuid& nodeId)
{
    if (auto* node = project.findNode (nodeId))
        presets.saveNodeAsPreset (*node);
}

void EditorPanelCallbacks::browsePresets (const juce::Uuid& nodeId)
{
    if (onBrowsePresets)
        onBrowsePresets (nodeId);
}

void EditorPanelCallbacks::audioInputDeviceChanged (const juce::Uuid& nodeId)
{
    auto* node = project.findNode (nodeId);
    auto* input = kindCast<AudioInputNode> (node);

    if (input == nullptr)
        return;

    project.updateAudioInputDevice (*input);
    redrawCard (*node);
    tracksRebuilt();
    undo.markEdited();
}

void EditorPanelCallbacks::rebuildNodeComponent (const juce::Uuid& nodeId)
{
    // After the panel that asked has finished its own handling.
    juce::MessageManager::callAsync (
        [safe = juce::WeakReference<EditorPanelCallbacks> (this), nodeId]
        {
            // The object may have been destroyed between posting and running.
            if (safe == nullptr)
                return;

            // Looked up only now, because the node may have been deleted or made anew since the
            // request.
            auto* node = safe->project.findNode (nodeId);
            if (node == nullptr)
                return;

            auto& canvas = safe->graph.getCanvas();
            // The old card must go before the new one is added, and cables need the new card to
            // attach to. Selecting comes after that, as the old card's selection cannot carry
            // over.
            canvas.removeNodeComponent (node);
            canvas.addNodeComponent (node);
            canvas.addCablesForConnections (node);
            canvas.updateCableHighlights();

            if (auto* card = canvas.findNodeComponent (node))
                canvas.selectOnly (card);

            safe->tracksRebuilt();
        });
}

} // namespace kalvo
