#pragma once

#include "base/DelayedCalls.h"
#include "engine/Plugin.h"
#include "ui/canvas/NodeCanvas.h"
#include "ui/main/NodeCatalogue.h"

namespace kalvo
{

class CanvasGraph;
class ConnectionActions;
class KalvoProject;
class NodeAdding;
class NodeDeletion;
class NodeReplacement;
class StatusSink;
class UndoController;

/** A node's context menu (connect, delete, disconnect, edit, bypass, insert into or
    lift out of a cable, its device output pairs and sends, replacements) and what a
    double click opens: a group's inside, or a hosted plug-in's window once
    its instance has loaded. The menu's result looks the node up again by id.

    Message thread only. */
class NodeContextMenu : public NodeCanvas::Listener
{
public:
    static constexpr int pluginLoadCheckIntervalMs = 500, pluginLoadCheckAttempts = 5;
    /** The Output submenu's ids: firstOutputId + outputIdsPerPair * (a plug-in's output pair) + device pair. */
    static constexpr int muteSendsOnAuxOutId = 99, firstOutputId = 100, outputIdsPerPair = 16, outputIdRange = 900;

    struct Actions
    {
        ConnectionActions& connections;
        NodeDeletion& deletion;
        NodeReplacement& replacement;
        NodeAdding& adding;
    };

    /** None is owned; all outlive this. */
    NodeContextMenu (CanvasGraph& graph, Actions actions, UndoController& undo, StatusSink& status);
    ~NodeContextMenu() override;

    /** The menu changed a node from outside its editor panel (bypass; the panel reads it again). */
    std::function<void()> onNodeChanged;

    /** A node's context menu (connect, delete, bypass, cable insertion, output, replacement); empty without its card. */
    juce::PopupMenu buildNodeContextMenu (const CompositionNode& node) const;
    /** The "Output" submenu: the device output pairs the node's audio (and each extra
        pair of a plug-in) can go to, and "Mute FX sends on aux out"; empty with one pair. */
    juce::PopupMenu buildOutputMenu (const CompositionNode& node) const;

    // NodeCanvas::Listener
    void nodeContextMenuRequested (CompositionNode* node) override;
    void nodeDoubleClicked (CompositionNode* node) override;

private:
    void applyMenuChoice (const juce::Uuid& nodeId, int result, const CataloguePluginLists& lists);
    void toggleBypass (CompositionNode& node);
    /** An Output submenu choice (its id less firstOutputId): the node's output pair, as the Mixer's strips set it. */
    void chooseOutput (CompositionNode& node, int choice);
    /** Checks every 500 ms, at most five times, whether a hosted plug-in's instance has
        loaded: opens its window when it has, else ends with its load error. */
    void openWindowWhenLoaded (const juce::Uuid& nodeId, engine::Plugin::Ptr plugin, const juce::String& name);

    CanvasGraph& graph;
    KalvoProject& project;
    NodeCanvas& canvas;
    Actions actions;
    UndoController& undo;
    StatusSink& status;
    DelayedCalls delayedCalls; // the plug-in load checks

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeContextMenu)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeContextMenu)
};

} // namespace kalvo
