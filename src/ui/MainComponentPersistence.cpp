/*
 * Keeps the undo history and the project file, and swaps the whole contents of the project for
 * undo, redo, new and load. A swap first saves the present state where a failure has to be rolled
 * back, clears the canvas before the nodes it shows are removed, and rebuilds it from the project
 * afterwards. newProject, openProject and openProjectFile go through promptToSaveIfDirty, which
 * runs the rest of the work as a continuation once unsaved changes are dealt with. A new or loaded
 * project clears the history, pushes a first snapshot and marks it saved, in that order, so that
 * undo has a base and nothing counts as unsaved.
 */
#include "ui/MainComponent.h"

#include "base/Logger.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "core/project/KalvoProject.h"
#include "core/persistence/ProjectDocumentReader.h"
#include "ui/FileDialogs.h"
#include "ui/canvas/MixerNodeComponent.h"

#include <stdexcept>

namespace kalvo
{

namespace
{
// Used here to explain a refusal: a file that could not be read and carries a higher number is
// reported as coming from a newer version.
constexpr int currentSchemaVersion = 4;
// Retries after the first try, each in a later turn of the message loop.
constexpr int viewportAttempts = 32;
}

//==============================================================================
void MainComponent::pushUndoSnapshot()
{
    // Called once a change is complete, because the snapshot is the state after it. It also takes
    // in any edit noted by markEdited, so that mark is cleared.
    editedSinceSnapshot = false;
    project->markChanged();
    history.push (project->saveToStateWithEdit());
    updateWindowTitle();
}

// Notes a change without the cost of a full snapshot; the next pushUndoSnapshot covers it.
void MainComponent::markEdited() { editedSinceSnapshot = true; }

void MainComponent::beginGesture() { history.beginGesture(); }

void MainComponent::endGesture() { history.endGesture(); }

// The history steps back first and the project follows. If the project cannot follow, the history
// steps forward again, so that both still point at the same state.
void MainComponent::undo()
{
    if (! history.canUndo())
        return;

    const auto tree = history.undo();
    if (tree.isValid() && ! restoreSnapshot (tree))
        history.redo(); // the project is still the one after this step

    updateWindowTitle();
}

// The mirror image of undo, with the history stepping back when the restore fails.
void MainComponent::redo()
{
    if (! history.canRedo())
        return;

    const auto tree = history.redo();
    if (tree.isValid() && ! restoreSnapshot (tree))
        history.undo();

    updateWindowTitle();
}

// Reports failure through the return value and a reason, never by an exception. After a failure
// the project may be empty or half filled, so the caller has to put something back. The canvas is
// not touched here; callers clear it beforehand.
bool MainComponent::replaceProjectContents (const juce::ValueTree& tree, juce::String& failure)
{
    try
    {
        project->removeAllNodes();

        if (! project->restoreFromState (tree))
        {
            failure = "the snapshot was refused";
            return false;
        }

        // Connections need both ends, so this waits until all the nodes are restored.
        project->reconnectNodesAfterLoad();
        return true;
    }
    catch (const std::exception& e)
    {
        failure = e.what();
        KALVO_LOG_ERROR ("Exception restoring state (undo/redo): %s", e.what());
    }
    catch (...)
    {
        failure = "unknown error";
        KALVO_LOG_ERROR ("Unknown exception restoring state (undo/redo)");
    }

    return false;
}

// Returns whether the given state is now in place. In both cases the canvas is rebuilt, a mixer
// exists and the view is where it was.
bool MainComponent::restoreSnapshot (const juce::ValueTree& tree)
{
    // Playback ends before the nodes it uses are removed.
    project->stop();
    // The way back if the restore fails. The view is noted too, as undoing a step should not move
    // the user's place on the canvas.
    const auto before = project->saveToStateWithEdit();
    const auto view = canvas->getViewCentre();
    const auto zoom = canvas->getZoom();

    // The components and mixerNode point at nodes that are about to be deleted, so both are let go
    // first.
    canvas->clear();
    mixerNode = nullptr;

    juce::String failure;
    auto restored = replaceProjectContents (tree, failure);

    if (! restored)
    {
        // What was there comes back; the user hears what failed.
        KALVO_LOG_ERROR ("Restoring a snapshot failed (%s); the project stays as it was", failure.toRawUTF8());
        juce::String ignored;
        // If even the old state cannot be put back, an empty project is better than a half-built
        // one.
        if (! replaceProjectContents (before, ignored))
            project->removeAllNodes();
        setStatus ("Undo failed: " + failure + " - the project stays as it was");
    }

    rebuildCanvasFromProject();
    if (mixerNode == nullptr)
        createMixerNode();

    // The restored state may bring its own view. The present one is written over it in the project
    // as well as on the canvas, so that a later save keeps what the user sees.
    SavedCanvasView saved;
    saved.centreX = view.x;
    saved.centreY = view.y;
    saved.zoom = zoom;
    saved.hasView = true;
    project->setCanvasView (saved);
    canvas->centreViewOn (view, zoom);
    resized();
    return restored;
}

//==============================================================================
void MainComponent::rebuildCanvasFromProject()
{
    // Expects a cleared canvas. All components are added before the connections, which need one at
    // each end.
    for (const auto& node : project->getNodes())
        canvas->addNodeComponent (node.get());

    // Stays null when the project has no mixer; the callers then create one.
    mixerNode = project->findMixerNode();
    if (auto* component = dynamic_cast<MixerNodeComponent*> (canvas->findNodeComponent (mixerNode)))
        component->updateSize();

    // The project already holds these connections and the canvas only has to show them. Its
    // addConnection takes the target port before the source port. A connection whose target has no
    // component is skipped.
    for (const auto& node : project->getNodes())
        for (const auto& c : node->outputConnections)
        {
            auto* from = canvas->findNodeComponent (node.get());
            auto* to = canvas->findNodeComponent (project->findNode (c.targetId));
            if (from != nullptr && to != nullptr)
                canvas->addConnection (from, to, c.targetPort, c.sourcePort);
        }

    canvas->refreshGroupVisibility();
    syncMasterKeyControls();
}

// Empties the canvas before the project, since components refer to nodes. The history and the
// current file are left alone, so the callers have to deal with those.
void MainComponent::clearProject()
{
    canvas->clear();
    mixerNode = nullptr;
    project->clear();
    resized();
}

// A view can be applied only when the canvas has its size, which may not be so right after
// start-up. Until then the method posts itself again with one attempt fewer, which gives the
// layout a chance to run in between.
void MainComponent::restoreCanvasViewport (int attemptsLeft)
{
    if (canvas->isLaidOut())
    {
        const auto view = project->getCanvasView();

        // Without a saved view everything is fitted in. Older views hold a pan offset, newer ones
        // the point at the centre, and each needs its own call.
        if (! view.hasView)
            canvas->zoomToFit();
        else if (view.isLegacyPan)
            canvas->setView ({ view.panX, view.panY }, view.zoom);
        else
            canvas->centreViewOn ({ view.centreX, view.centreY }, view.zoom);
        return;
    }

    if (attemptsLeft > 0)
    {
        juce::MessageManager::callAsync (
            [safe = juce::WeakReference<MainComponent> (this), attemptsLeft]
            {
                if (safe != nullptr)
                    safe->restoreCanvasViewport (attemptsLeft - 1);
            });
        return;
    }

    KALVO_LOG_WARN ("Canvas never laid out; leaving the saved view unapplied");
}

void MainComponent::syncMasterKeyControls()
{
    // Item 1 means no master key and the roots follow from 2, so root 0 selects 2 and root 11
    // selects 13. No notification is sent, or setting the controls would count as a change by the
    // user.
    keyRootBox.setSelectedId (project->isMasterKeyEnabled() ? project->getMasterKeyRoot() + 2 : 1,
                              juce::dontSendNotification);
    keyScaleBox.setEnabled (project->isMasterKeyEnabled());

    // The scale is matched by its text. A name that is not in the box leaves the selection as it
    // was.
    for (int i = 0; i < keyScaleBox.getNumItems(); ++i)
        if (keyScaleBox.getItemText (i) == project->getMasterKeyScale())
            keyScaleBox.setSelectedItemIndex (i, juce::dontSendNotification);
}

//==============================================================================
void MainComponent::promptToSaveIfDirty (std::function<void()> continuation)
{
    if (continuation == nullptr)
        return;

    // With nothing to save the continuation runs at once, before this method returns; otherwise it
    // runs later or not at all. Callers should leave no work after the call that depends on it.
    if (! history.hasUnsavedChanges())
    {
        continuation();
        return;
    }

    // Save (or Save As... for a project that has no file yet), Discard, Cancel.
    const auto untitled = currentProjectFile == juce::File();
    auto options =
        juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::NoIcon)
            .withTitle ("Unsaved changes")
            .withMessage (untitled ? juce::String ("Save this new project before going on?")
                                   : "Save the changes to " + currentProjectFile.getFileName() + " before going on?")
            .withButton (untitled ? "Save As..." : "Save")
            .withButton ("Discard")
            .withButton ("Cancel")
            .withAssociatedComponent (this);

    juce::AlertWindow::showAsync (options,
                                  [safe = juce::WeakReference<MainComponent> (this), continuation] (int result)
                                  {
                                      if (safe == nullptr)
                                          return;

                                      // The buttons count from 1 in the order they were added. Any
                                      // other result counts as Cancel, and the continuation is
                                      // dropped. After Save it runs only if the save succeeds.
                                      if (result == 2)
                                          continuation();
                                      else if (result == 1)
                                          safe->saveProjectThen (continuation);
                                  });
}

// Saves to the known file, or asks for one if there is none. The continuation often discards the
// project, so it must not run after a failed or cancelled save.
void MainComponent::saveProjectThen (std::function<void()> afterSaved)
{
    if (currentProjectFile != juce::File())
    {
        // A failed save keeps the project open; the status says why.
        if (saveProjectAs (currentProjectFile) && afterSaved)
            afterSaved();
        return;
    }

    saveProjectWithChooser (std::move (afterSaved));
}

void MainComponent::newProject()
{
    promptToSaveIfDirty (
        [this]
        {
            clearProject();
            createMixerNode();
            currentProjectFile = juce::File();
            // The mixer is already there, so the base snapshot contains it and undo cannot remove
            // it. markSaved has to follow the push, which marks the project as changed.
            history.clear();
            pushUndoSnapshot();
            history.markSaved();
            deleteRecoveryFile();
            syncMasterKeyControls();
            updateWindowTitle();
            setStatus ("New project created");
        });
}

void MainComponent::openProject()
{
    // The question about unsaved changes comes before the file dialog, so cancelling it leaves
    // everything as it was.
    promptToSaveIfDirty (
        [this]
        {
            dialogs::launchOpenDialog ("Open Kalvo Project",
                                       juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.klv",
                                       [safe = juce::WeakReference<MainComponent> (this)] (const dialogs::PickedFile& p)
                                       {
                                           if (safe != nullptr)
                                               safe->loadProject (p.file);
                                       });
        });
}

void MainComponent::openProjectFile (const juce::File& file)
{
    promptToSaveIfDirty (
        [safe = juce::WeakReference<MainComponent> (this), file]
        {
            if (safe == nullptr)
                return;

            const auto loaded = safe->loadProject (file);

            // A start-up file that did not load leaves a fresh session behind.
            if (! loaded && safe->mixerNode == nullptr)
            {
                safe->createMixerNode();
                safe->history.clear();
                safe->pushUndoSnapshot();
                safe->history.markSaved();
            }
        });
}

// An ordinary load: the file that is read is also the one later saves go to.
bool MainComponent::loadProject (const juce::File& file) { return loadProjectFrom (file, file); }

// source is the file read; projectFile the project it becomes (another one for a recovery file).
bool MainComponent::loadProjectFrom (const juce::File& file, const juce::File& projectFile)
{
    const auto recovering = file != projectFile;

    if (! file.existsAsFile())
    {
        KALVO_LOG_ERROR ("Project file not found: %s", file.getFullPathName().toRawUTF8());
        return false;
    }

    // The document is checked before anything is cleared, so a refused file leaves the open
    // project untouched.
    juce::ValueTree checked;
    juce::String refusal;

    if (! readProjectDocument (file, checked, &refusal))
    {
        // Read a second time only to choose the message. A schemaVersion of 5 is above 4 and
        // counts as newer; a missing one reads as 0 and does not.
        juce::XmlDocument document (file);
        const auto outer = document.getDocumentElementIfTagMatches ("KalvoProject");
        const auto newer = outer != nullptr && outer->getIntAttribute ("schemaVersion", 0) > currentSchemaVersion;
        setStatus (newer ? file.getFileName() + " was saved by a newer version of Kalvo - update Kalvo to open it"
                         : "Not a loadable Kalvo project: " + file.getFileName());
        KALVO_LOG_ERROR ("Refusing to load: %s", file.getFullPathName().toRawUTF8());
        return false;
    }

    // Kept until the load has succeeded: a failure brings the open project back.
    const auto before = project->saveToStateWithEdit();
    clearProject();
    juce::String reason;

    if (! projectLoader (file, &reason))
    {
        KALVO_LOG_ERROR ("Failed to load project: %s", file.getFullPathName().toRawUTF8());
        juce::String ignored;
        // Brings the earlier project back, or leaves an empty one if that fails too.
        // currentProjectFile has not been changed yet, so it still belongs to the project that
        // returns.
        if (! replaceProjectContents (before, ignored))
            project->removeAllNodes();
        canvas->clear();
        rebuildCanvasFromProject();
        setStatus ("Failed to load project");
        resized();
        return false;
    }

    // For a recovery file this is the project it was recovered from, so the next save goes there
    // and not over the recovery file.
    currentProjectFile = projectFile;
    project->reconnectNodesAfterLoad();
    rebuildCanvasFromProject();
    restoreCanvasViewport (viewportAttempts);

    // A file without a mixer gets one, with all its plugins connected. They are collected first so
    // that the node list is not being walked while connections are made.
    if (mixerNode == nullptr)
    {
        createMixerNode();

        std::vector<CompositionNode*> plugins;
        for (const auto& n : project->getNodes())
            if (n->getType() == NodeType::plugin)
                plugins.push_back (n.get());
        for (auto* p : plugins)
            connectToMixer (p);
    }

    // Comes after the mixer step, so that the added mixer and its connections belong to the base
    // state and not to an undo step.
    history.clear();
    pushUndoSnapshot();
    history.markSaved();
    updateWindowTitle();

    // A recovery file does not belong among the recent files, and it is kept at this point; a
    // successful save deletes it.
    if (! recovering)
    {
        addToRecentFiles (file);
        deleteRecoveryFile();
    }

    // Nothing is added for 0; 1 reads as 1 sample and 3 as 3 samples.
    const auto missing = project->getUnrestoredSampleCount();
    setStatus ("Loaded: " + file.getFileName()
               + (missing < 1 ? juce::String()
                              : "  -  " + juce::String (missing) + " sample" + (missing == 1 ? "" : "s")
                                    + " could not be restored"));
    announce ("Project loaded: " + file.getFileNameWithoutExtension());
    KALVO_LOG_INFO ("Loaded project: %s", file.getFullPathName().toRawUTF8());
    resized();
    return true;
}

// The extension is forced, so song.txt is saved as song.klv, and that name becomes the current
// file. The return value decides whether a waiting continuation may go on.
bool MainComponent::saveProjectAs (const juce::File& file)
{
    const auto target = file.withFileExtension (".klv");
    juce::String reason;

    if (! project->saveToFile (target, &reason))
    {
        setStatus ("Failed to save project: " + reason);
        KALVO_LOG_ERROR ("Failed to save project: %s (%s)", target.getFullPathName().toRawUTF8(), reason.toRawUTF8());
        return false;
    }

    // Only a successful write gets here. Until then the old file name, the unsaved mark and the
    // recovery file all stay.
    currentProjectFile = target;
    history.markSaved();
    deleteRecoveryFile();
    updateWindowTitle();
    setStatus ("Saved: " + target.getFileName());
    KALVO_LOG_INFO ("Saved project: %s", target.getFullPathName().toRawUTF8());
    return true;
}

void MainComponent::saveProject() { saveProjectThen ({}); }

void MainComponent::saveProjectWithChooser() { saveProjectWithChooser ({}); }

void MainComponent::saveProjectWithChooser (std::function<void()> afterSaved)
{
    // The chooser is supplied from outside; without one nothing is saved and afterSaved is not
    // called.
    if (! dialogSettings.chooseProjectFileToSave)
        return;

    // The chooser may answer after this method has returned, so the continuation moves into the
    // callback.
    dialogSettings.chooseProjectFileToSave (
        [safe = juce::WeakReference<MainComponent> (this), afterSaved = std::move (afterSaved)] (const juce::File& file)
        {
            // A cancelled dialog gives an empty file. The tests run from left to right, so
            // afterSaved follows only a save that worked, and an empty afterSaved, as from
            // saveProject, is passed over.
            if (safe != nullptr && file != juce::File() && safe->saveProjectAs (file) && afterSaved)
                afterSaved();
        });
}

} // namespace kalvo
