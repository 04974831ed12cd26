#pragma once

namespace kalvo
{

class CanvasGraph;
class NodeAdding;
class NodeDeletion;
class StatusSink;
class UndoController;

/** Copy, cut and paste of the canvas's selection through the system
    clipboard, as "KALVO_NODE" or "KALVO_NODES" text: one node, several (with
    the connections among them), or a group with its children. The Mixer is
    never copied. A paste adds copies with new ids, one undo step.
    Message thread only. */
class ClipboardActions
{
public:
    /** None is owned; all outlive this. */
    ClipboardActions (CanvasGraph& graph, NodeAdding& adding, NodeDeletion& deletion, UndoController& undo,
                      StatusSink& status);

    void copySelection();
    void cutSelection();
    void pasteFromClipboard();

private:
    CanvasGraph& graph;
    NodeAdding& adding;
    NodeDeletion& deletion;
    UndoController& undo;
    StatusSink& status;
};

} // namespace kalvo
