/*
 * Turns project changes into snapshots in a history, and history steps back into project contents.
 * A push records the whole project state and the change count that goes with it; the timer's call
 * compares that count with the current one to catch changes no push has recorded. Undo and redo
 * move the history first, then run the restore, which empties the canvas, swaps the project's
 * contents and builds the canvas from them.
 */
#include "ui/window/UndoController.h"

#include "base/Logger.h"
#include "core/project/KalvoProject.h"
#include "platform/FreedMemory.h"
#include "ui/window/CanvasGraph.h"
#include "ui/window/ProjectRestore.h"
#include "ui/window/StatusSink.h"

namespace kalvo
{

UndoController::UndoController (KalvoProject& p, CanvasGraph& g, StatusSink& s) : project (p), graph (g), status (s)
{
    graph.getCanvas().addListener (this);
}

UndoController::~UndoController() { graph.getCanvas().removeListener (this); }

void UndoController::historyChanged()
{
    if (onHistoryChanged)
        onHistoryChanged();
}

void UndoController::pushUndoSnapshot()
{
    editedSinceSnapshot = false;
    project.markChanged();
    // Read after markChanged, so that this push's own bump does not look like a new change at the
    // next pushPendingSnapshot.
    changesRecorded = project.getChangeCount();
    history.push (project.saveToStateWithEdit());
    historyChanged();
}

void UndoController::pushPendingSnapshot()
{
    if (editedSinceSnapshot || project.getChangeCount() != changesRecorded)
        pushUndoSnapshot();
}

void UndoController::startNewHistory()
{
    history.clear();
    // Pushed before markSaved, so that the saved mark falls on the new first step.
    pushUndoSnapshot();
    history.markSaved();
    historyChanged();

    // Another project's contents, and its history, have just gone.
    releaseFreedMemory();
}

void UndoController::markUnsaved()
{
    history.markUnsaved();
    historyChanged();
}

void UndoController::undo()
{
    if (! history.canUndo())
        return;

    const auto tree = history.undo();
    if (tree.isValid() && ! restoreSnapshot (tree))
        history.redo(); // the project is still the one after this step

    historyChanged();
}

void UndoController::redo()
{
    if (! history.canRedo())
        return;

    const auto tree = history.redo();
    if (tree.isValid() && ! restoreSnapshot (tree))
        history.undo();

    historyChanged();
}

bool UndoController::restoreSnapshot (const juce::ValueTree& tree)
{
    auto& canvas = graph.getCanvas();
    project.stop();

    if (beforeRestoring)
        beforeRestoring();

    // Taken before the canvas and the nodes go: a failed restore falls back on it.
    const auto before = project.saveToStateWithEdit();
    const auto view = canvas.getViewCentre();
    const auto zoom = canvas.getZoom();

    graph.tracksAboutToGo();
    canvas.clear();

    juce::String failure;
    const auto restored = replaceProjectContents (project, tree, failure);

    if (! restored)
    {
        // What was there comes back; the user hears what failed.
        KALVO_LOG_ERROR ("Restoring a snapshot failed (%s); the project stays as it was", failure.toRawUTF8());
        juce::String ignored;
        if (! replaceProjectContents (project, before, ignored))
            project.removeAllNodes();
        status.setStatus ("Undo failed: " + failure + " - the project stays as it was");
    }

    graph.rebuildCanvasFromProject();
    if (graph.getMixerNode() == nullptr)
        graph.createMixerNode();

    // The view from before the restore wins over one stored in the snapshot, so an undo does not
    // scroll or zoom the canvas.
    SavedCanvasView saved;
    saved.centreX = view.x;
    saved.centreY = view.y;
    saved.zoom = zoom;
    saved.hasView = true;
    project.setCanvasView (saved);
    canvas.centreViewOn (view, zoom);
    // The restore itself is no new change: the redo tail stays.
    changesRecorded = project.getChangeCount();

    if (onRestored)
        onRestored();

    return restored;
}

} // namespace kalvo
