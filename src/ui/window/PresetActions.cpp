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

void PresetActions::applyPresetToSelectedNode (const PresetInfo& preset)
{
    auto& canvas = graph.getCanvas();
    auto* selected = canvas.getPrimarySelection();
    auto* node = selected != nullptr ? selected->getNode() : nullptr;

    if (node == nullptr || graph.getProject().findNode (node->getId()) != node)
    {
        status.setStatus ("Select a node first to load a preset");
        return;
    }

    if (! PresetManager::getNodeTypeName (node).equalsIgnoreCase (preset.category))
    {
        status.setStatus ("Preset type mismatch  -  select a " + preset.category + " node");
        return;
    }

    const auto result = presets.applyPresetToNode (preset, node);

    if (result.failed())
    {
        KALVO_LOG_WARN ("Preset not applied: %s", result.getErrorMessage().toRawUTF8());
        status.setStatus ("Preset not applied: " + result.getErrorMessage());
        return;
    }

    if (selected != nullptr)
        selected->refreshFromNode();

    canvas.repaint();

    if (onNodeChanged)
        onNodeChanged();

    // After the change: the snapshot is the preset's state, one undo step.
    undo.pushUndoSnapshot();
    status.setStatus ("Loaded preset: " + preset.name);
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
