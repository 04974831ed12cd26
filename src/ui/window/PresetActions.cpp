/*
 * Loads a preset onto a node and stores a node as a preset, with the outcome shown in the status
 * line. Loading picks its target through findPresetTarget, checks the kind, and lets PresetManager
 * change the node. Only after that succeeds are the card, the canvas and the editor panel
 * refreshed and the undo step pushed, so a refused preset leaves no step behind.
 */
#include "ui/window/PresetActions.h"

#include "base/Logger.h"
#include "core/project/KalvoProject.h"
#include "core/presets/PresetManager.h"
#include "ui/canvas/NodeCanvas.h"
#include "ui/main/NodeNaming.h"
#include "ui/window/CanvasGraph.h"
#include "ui/window/StatusSink.h"
#include "ui/window/UndoController.h"

namespace kalvo
{

PresetActions::PresetActions (CanvasGraph& g, PresetManager& p, UndoController& u, StatusSink& s)
    : graph (g), presets (p), undo (u), status (s)
{
}

CompositionNode* PresetActions::findPresetTarget() const
{
    auto& project = graph.getProject();

    // A selected card counts only when the project finds that same node object under its id;
    // otherwise the editor panel's node is tried.
    if (auto* selected = graph.getCanvas().getPrimarySelection())
        if (auto* node = selected->getNode(); node != nullptr && project.findNode (node->getId()) == node)
            return node;

    return editorPanelNodeId ? project.findNode (editorPanelNodeId()) : nullptr;
}

bool PresetActions::applyPresetToSelectedNode (const PresetInfo& preset)
{
    auto* node = findPresetTarget();

    if (node == nullptr)
    {
        status.setStatus ("Select a node first to load a preset");
        return false;
    }

    // Letter case does not matter: "Synth" and "synth" are the same kind.
    if (! PresetManager::getNodeTypeName (node).equalsIgnoreCase (preset.category))
    {
        status.setStatus ("Preset type mismatch  -  select a " + preset.category + " node");
        return false;
    }

    const auto result = presets.applyPresetToNode (preset, node);

    if (result.failed())
    {
        KALVO_LOG_WARN ("Preset not applied: %s", result.getErrorMessage().toRawUTF8());
        status.setStatus ("Preset not applied: " + result.getErrorMessage());
        return false;
    }

    auto& canvas = graph.getCanvas();

    // The target may come from the editor panel, so a card for it on the canvas is not taken for
    // granted.
    if (auto* card = canvas.findNodeComponent (node))
        card->refreshFromNode();

    canvas.repaint();

    if (onNodeChanged)
        onNodeChanged();

    // After the change: the snapshot is the preset's state, one undo step.
    undo.pushUndoSnapshot();
    status.setStatus ("Loaded preset: " + preset.name);
    return true;
}


void PresetActions::saveNodeAsPreset (const CompositionNode& node)
{
    PresetInfo metadata;
    metadata.name = shownName (node);
    metadata.category = PresetManager::getNodeTypeName (&node);
    const auto result = presets.savePreset (node, metadata);

    if (result.failed())
    {
        KALVO_LOG_WARN ("Preset not saved: %s", result.getErrorMessage().toRawUTF8());
        status.setStatus ("Preset not saved: " + result.getErrorMessage());
        return;
    }

    status.setStatus ("Saved preset: " + metadata.name);
}

} // namespace kalvo
