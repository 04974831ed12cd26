#pragma once

namespace kalvo
{

class CanvasGraph;
class StatusSink;
class UndoController;

/** Groups the selected nodes into a Group node, with a Group Input and a
    Group Output for the connections that cross its edge, and ungroups a
    Group again, joining those connections directly. One undo step each.
    Message thread only. */
class GroupActions
{
public:
    /** None is owned; all outlive this. */
    GroupActions (CanvasGraph& graph, UndoController& undo, StatusSink& status);

    /** Needs two or more nodes besides the Mixer and groups. */
    void groupSelection();
    /** The selected Group. */
    void ungroupSelection();

private:
    CanvasGraph& graph;
    UndoController& undo;
    StatusSink& status;
};

} // namespace kalvo
