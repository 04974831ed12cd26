#pragma once

#include "ui/canvas/NodeCanvas.h"

#include <functional>

namespace kalvo
{

class CanvasGraph;
class KalvoProject;
class StatusSink;
class UndoController;

/** Deletes nodes and bridges the gap each leaves: every node that fed the
    deleted one is connected to every node it fed, where their port types
    match (a plug-in feeding the Mixer takes a Mixer channel). A Group goes
    with its children; the Mixer is never deleted. Each deletion is an undo
    step, and deleting the selection (or cutting it) is one.

    It takes the canvas's deletion requests. Message thread only. */
class NodeDeletion : public NodeCanvas::Listener
{
public:
    /** None is owned; all outlive this. */
    NodeDeletion (CanvasGraph& graph, UndoController& undo, StatusSink& status);
    ~NodeDeletion() override;

    /** Nothing for a node the project does not hold. */
    void deleteNode (CompositionNode* node);
    /** The selection's nodes one by one, from their ids taken first; one undo step. */
    void deleteSelectedNodes();
    /** The nodes of these ids still there, as one undo step. */
    void deleteNodesInOneStep (const std::vector<juce::Uuid>& ids);

    /** The node is about to go: what records into it or from it stops (set by the window). */
    std::function<void (const CompositionNode&)> beforeDeleting;

    // NodeCanvas::Listener
    void deleteNodes (CompositionNode* node) override { deleteNode (node); }

private:
    CanvasGraph& graph;
    KalvoProject& project;
    NodeCanvas& canvas;
    UndoController& undo;
    StatusSink& status;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeDeletion)
};

} // namespace kalvo
