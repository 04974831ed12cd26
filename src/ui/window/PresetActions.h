#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kalvo
{

class CanvasGraph;
class CompositionNode;
class PresetManager;
class StatusSink;
class UndoController;
struct PresetInfo;

/** Node presets from the window: a preset applied to the selected node, or
    the open editor's (of its own kind only), as one undo step, and a node
    stored as a preset named after it. Message thread only. */
class PresetActions
{
public:
    /** None is owned; all outlive this. */
    PresetActions (CanvasGraph& graph, PresetManager& presets, UndoController& undo, StatusSink& status);

    /** A preset changed a node from outside its editor panel (which reads it again). */
    std::function<void()> onNodeChanged;
    /** The node of the open editor panel (a null id without one). */
    std::function<juce::Uuid()> editorPanelNodeId;

    /** What a preset is loaded onto or saved from: the node selected on the canvas,
        else the node of the open editor panel; null when there is neither. */
    CompositionNode* findPresetTarget() const;
    /** The preset onto that node (of its own kind only), as one undo step; false
        (with the reason in the status line) when nothing was applied. */
    bool applyPresetToSelectedNode (const PresetInfo& preset);
    /** Writes the node as a preset of its kind named as the node is shown. */
    void saveNodeAsPreset (const CompositionNode& node);

private:
    CanvasGraph& graph;
    PresetManager& presets;
    UndoController& undo;
    StatusSink& status;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetActions)
};

} // namespace kalvo
