#pragma once

#include "core/project/ProjectHistory.h"
#include "ui/canvas/NodeCanvas.h"

#include <functional>

namespace kalvo
{

class CanvasGraph;
class KalvoProject;
class StatusSink;

/** The window's undo history: every finished action pushes a snapshot of the
    project, a continuous edit asks for one that the window's timer pushes, and
    the canvas's compound edits (and several deletions at once) coalesce into
    one step. Undo and redo put a snapshot back into the project and build the
    canvas again; a snapshot that cannot be restored leaves the project as it
    was and says so in the status line.

    It listens to the canvas for finished drags and compound edits.
    Message thread only. */
class UndoController : public NodeCanvas::Listener
{
public:
    /** None is owned; all outlive this. */
    UndoController (KalvoProject& project, CanvasGraph& graph, StatusSink& status);
    ~UndoController() override;

    /** After every change of the history (the window title shows unsaved changes). */
    std::function<void()> onHistoryChanged;
    /** Before a snapshot replaces the project (the transport has stopped): what belongs to
        the nodes about to go lets go of them (the take, the record arming, the editor panel). */
    std::function<void()> beforeRestoring;
    /** After a snapshot was put back: the window lays itself out again. */
    std::function<void()> onRestored;

    /** Bumps the project's change counter and records the project. */
    void pushUndoSnapshot();
    /** Asks for one snapshot at the next pushPendingSnapshot (continuous edits). */
    void markEdited() noexcept { editedSinceSnapshot = true; }
    /** The window's timer: the snapshot asked for since the last one, or one for a
        change the project counted that no action recorded (a scene stored, the
        song edited, the tempo typed); an unchanged project pushes nothing. */
    void pushPendingSnapshot();

    void undo();
    void redo();
    bool canUndo() const noexcept { return history.canUndo(); }
    bool canRedo() const noexcept { return history.canRedo(); }
    /** Replaces the project's contents with a snapshot and rebuilds the canvas; when that
        fails, the project before it comes back and the status says what failed. */
    bool restoreSnapshot (const juce::ValueTree& tree);

    const ProjectHistory& getHistory() const noexcept { return history; }
    /** For the project files: a new or loaded project starts a new history. */
    ProjectHistory& getHistory() noexcept { return history; }
    /** A new history whose only step is the project as it is now, saved. */
    void startNewHistory();
    /** The project reads as changed (recovered changes) until it is saved. */
    void markUnsaved();

    // NodeCanvas::Listener
    void canvasEdited (CompositionNode*) override { pushUndoSnapshot(); }
    void beginGesture() override { history.beginGesture(); }
    void endGesture() override { history.endGesture(); }

private:
    void historyChanged();

    KalvoProject& project;
    CanvasGraph& graph;
    StatusSink& status;
    ProjectHistory history;
    bool editedSinceSnapshot = false;
    int changesRecorded = 0; // the project's change count when the history last followed it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoController)
};

} // namespace kalvo
