/*
 * Replaces the open project (with a new, loaded, example or random one) and saves it, keeping the
 * current file, undo history, recent list, title and canvas in step. Actions that replace the
 * project go through promptToSaveIfDirty, which runs them as a continuation once unsaved changes
 * are saved or discarded. Loading from a path ends in loadProjectFrom, which checks the document
 * before clearing anything and puts the former project back if the load fails. An empty
 * currentProjectFile means the project has no file yet, so saving asks for one. Undo history
 * starts afresh only after the new contents are complete.
 */
#include "ui/window/ProjectFiles.h"

#include "base/AtomicFileWrite.h"
#include "base/BoundedXml.h"
#include "base/FactoryResources.h"
#include "base/Logger.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"
#include "core/control/OscService.h"
#include "core/project/KalvoProject.h"
#include "core/persistence/ProjectDocumentReader.h"
#include "core/project/ProjectRandomiser.h"
#include "ui/FileDialogs.h"
#include "ui/canvas/NodeCanvas.h"
#include "ui/main/MainWindowTexts.h"
#include "ui/window/CanvasGraph.h"
#include "ui/window/ProjectRestore.h"
#include "ui/window/RecentProjects.h"
#include "ui/window/StatusSink.h"
#include "ui/window/UndoController.h"

namespace kalvo
{

namespace
{
constexpr int viewportAttempts = 32, randomViewportAttempts = 5;

// "NeonNights" is shown as "Neon Nights".
juce::String spacedName (const juce::String& name)
{
    juce::String spaced;
    for (int i = 0; i < name.length(); ++i)
    {
        // A space goes before each capital except a leading one, so a run of capitals is split
        // too: "FMPad" becomes "F M Pad".
        if (i > 0 && juce::CharacterFunctions::isUpperCase (name[i]))
            spaced << ' ';
        spaced << juce::String::charToString (name[i]);
    }
    return spaced;
}
} // namespace

ProjectFiles::ProjectFiles (KalvoProject& p, CanvasGraph& g, UndoController& u, RecentProjects& r, StatusSink& s,
                            Wiring w)
    : project (p), graph (g), undo (u), recent (r), status (s), wiring (std::move (w))
{
    // loadProjectFrom reads through this function instead of calling the project directly.
    projectLoader = [this] (const juce::File& file, juce::String* reason)
    { return project.loadFromFile (file, reason); };
}

void ProjectFiles::titleChanged()
{
    if (wiring.titleChanged)
        wiring.titleChanged();
}

void ProjectFiles::recoveryObsolete()
{
    if (wiring.recoveryObsolete)
        wiring.recoveryObsolete();
}

//==============================================================================
bool ProjectFiles::refuseWhileAsking (const juce::String& refused)
{
    // A second request is refused, not queued: the open question already holds the one
    // continuation that its answer will run.
    if (! askingToSave)
        return false;

    status.setStatus (refused);
    KALVO_LOG_WARN ("%s", refused.toRawUTF8());
    juce::ModalComponentManager::getInstance()->bringModalComponentsToFront();
    return true;
}

void ProjectFiles::promptToSaveIfDirty (std::function<void()> continuation)
{
    if (continuation == nullptr || refuseWhileAsking ("Answer the question about unsaved changes first"))
        return;

    // With nothing to save the continuation runs before this returns; otherwise it runs later,
    // from the answer. Callers must therefore leave nothing after the call that relies on it
    // having run.
    if (! undo.getHistory().hasUnsavedChanges())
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
            .withAssociatedComponent (&wiring.window);

    // Set before the question shows and cleared before the answer is acted on, so that a
    // continuation which asks again is not refused.
    askingToSave = true;
    juce::AlertWindow::showAsync (options,
                                  [safe = juce::WeakReference<ProjectFiles> (this), continuation] (int result)
                                  {
                                      // When this object is gone the continuation is dropped,
                                      // which matters because some continuations capture a plain
                                      // this.
                                      if (safe == nullptr)
                                          return;

                                      safe->askingToSave = false;
                                      // 1 is the first button (Save) and 2 is Discard. Any other
                                      // result, Cancel among them, leaves the project as it is and
                                      // drops the continuation.
                                      if (result == 2)
                                          continuation();
                                      else if (result == 1)
                                          safe->saveProjectThen (continuation);
                                  });
}

void ProjectFiles::saveProjectThen (std::function<void()> afterSaved)
{
    if (currentProjectFile != juce::File())
    {
        // A failed save keeps the project open; the status says why.
        if (saveProjectAs (currentProjectFile) && afterSaved)
            afterSaved();
        return;
    }

    // No file yet: the continuation waits for the chooser and runs only if a file is picked and
    // written.
    saveProjectWithChooser (std::move (afterSaved));
}

void ProjectFiles::newProject()
{
    promptToSaveIfDirty (
        [this]
        {
            graph.clearProject();
            graph.getCanvas().resetView(); // where a fresh start looks
            graph.createMixerNode();
            // An empty file makes the next save ask where to write instead of overwriting the
            // project that was open before.
            currentProjectFile = juce::File();
            // Started once the mixer node exists, so the history begins from a project that has
            // one.
            undo.startNewHistory();
            recoveryObsolete();
            titleChanged();
            status.setStatus ("New project created");
        });
}

void ProjectFiles::openProject()
{
    promptToSaveIfDirty (
        [this]
        {
            // Unsaved changes are settled before the file dialog opens. The dialog answers later,
            // hence the weak reference.
            dialogs::launchOpenDialog ("Open Kalvo Project",
                                       juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.klv",
                                       [safe = juce::WeakReference<ProjectFiles> (this)] (const dialogs::PickedFile& p)
                                       {
                                           if (safe != nullptr)
                                               safe->loadProject (p.file);
                                       });
        });
}

void ProjectFiles::openProjectFile (const juce::File& file)
{
    // Asked here as well as in promptToSaveIfDirty, so that the message can name the file that was
    // not opened.
    if (refuseWhileAsking ("Not opened: " + file.getFileName() + " - answer the question about unsaved changes first"))
        return;

    promptToSaveIfDirty (
        [safe = juce::WeakReference<ProjectFiles> (this), file]
        {
            if (safe == nullptr)
                return;

            const auto loaded = safe->loadProject (file);

            // A start-up file that did not load leaves a fresh session behind.
            if (! loaded && safe->graph.getMixerNode() == nullptr)
            {
                // A file refused before the project was cleared leaves an open session's mixer in
                // place, and then nothing is reset here.
                safe->graph.createMixerNode();
                safe->undo.startNewHistory();
            }
        });
}

bool ProjectFiles::loadProject (const juce::File& file) { return loadProjectFrom (file, file); }

// source is the file read; projectFile the project it becomes (another one for a recovery file).
bool ProjectFiles::loadProjectFrom (const juce::File& file, const juce::File& projectFile)
{
    // loadProject passes the same file twice, so this is false for it. With a recovery file the
    // two differ: the project gets projectFile as its own file, while the recent list, the
    // recovery data and the author's notes are left alone.
    const auto recovering = file != projectFile;

    if (! file.existsAsFile())
    {
        KALVO_LOG_ERROR ("Project file not found: %s", file.getFullPathName().toRawUTF8());
        return false;
    }

    // Filled only by the check; the contents themselves are read by projectLoader further down.
    // Checking first means that a refused file leaves the open project untouched.
    juce::ValueTree checked;
    juce::String refusal;

    if (! readProjectDocument (file, checked, &refusal))
    {
        // Only what the file says it is: the refused document is never parsed whole.
        juce::String ignored;
        // A missing schemaVersion counts as 0, and an outer element that cannot be read gives
        // null. Neither is reported as a newer version; both get the general message.
        const auto outer = BoundedXml::parseOuterElement (file, ignored);
        const auto newer = outer != nullptr && outer->hasTagName ("KalvoProject")
                           && outer->getIntAttribute ("schemaVersion", 0) > currentSchemaVersion;
        status.setStatus (newer
                              ? file.getFileName() + " was saved by a newer version of Kalvo - update Kalvo to open it"
                              : "Not a loadable Kalvo project: " + file.getFileName());
        KALVO_LOG_ERROR ("Refusing to load: %s", file.getFullPathName().toRawUTF8());
        return false;
    }

    // Kept until the load has succeeded: a failure brings the open project back.
    const auto before = project.saveToStateWithEdit();
    // From here on the open project exists only in the state saved above, so each failure below
    // has to restore it.
    graph.clearProject();
    juce::String reason;

    if (! projectLoader (file, &reason))
    {
        KALVO_LOG_ERROR ("Failed to load project: %s", file.getFullPathName().toRawUTF8());
        juce::String ignored;
        // If even the former state cannot be put back, the nodes are removed so that no
        // half-loaded project remains.
        if (! replaceProjectContents (project, before, ignored))
            project.removeAllNodes();
        // The canvas is emptied and rebuilt from whatever the project now holds. The current file
        // and the undo history have not been touched yet, so they still belong to the restored
        // project.
        graph.getCanvas().clear();
        graph.rebuildCanvasFromProject();
        status.setStatus ("Failed to load project");
        if (wiring.layout)
            wiring.layout();
        return false;
    }

    currentProjectFile = projectFile;
    // The project's connections come first, because the canvas is rebuilt from the project.
    project.reconnectNodesAfterLoad();
    graph.rebuildCanvasFromProject();
    graph.restoreCanvasViewport (viewportAttempts);

    if (graph.getMixerNode() == nullptr)
    {
        // A file without a mixer gets one, and each of its plugin nodes is connected to it.
        graph.createMixerNode();

        // Gathered first and connected afterwards, so that the project's node list is not being
        // walked while connections are made.
        std::vector<CompositionNode*> plugins;
        for (const auto& n : project.getNodes())
            if (n->getType() == NodeType::plugin)
                plugins.push_back (n.get());
        for (auto* p : plugins)
            graph.connectToMixer (p);
    }

    // After the mixer and its connections are added, so that they belong to the starting state and
    // are not an undoable step.
    undo.startNewHistory();
    titleChanged();

    if (! recovering)
    {
        recent.add (file);
        recoveryObsolete();
    }

    // Two nodes with the same missing plugin name put that name in the list twice.
    juce::StringArray missingPlugins;
    for (const auto& node : project.getNodes())
        if (auto* plugin = node->asPluginNode(); plugin != nullptr && plugin->isPluginMissing())
            missingPlugins.add (plugin->name);

    status.setStatus (MainWindowTexts::loadedStatus (
        file.getFileName(), project.getUnrestoredSampleCount(), missingPlugins,
        project.getOscService() != nullptr && project.getOscService()->isOpenToTheNetwork()));
    status.announce ("Project loaded: " + file.getFileNameWithoutExtension());
    KALVO_LOG_INFO ("Loaded project: %s", file.getFullPathName().toRawUTF8());
    if (wiring.layout)
        wiring.layout();

    // What the project's author wrote about it, once it is open (not again for its recovery copy).
    if (! recovering && project.projectDetails.isNotEmpty())
        juce::MessageManager::callAsync (
            [safe = juce::WeakReference<ProjectFiles> (this), title = file.getFileNameWithoutExtension(),
             details = project.projectDetails]
            {
                // The title and text were copied when this was queued, so a project loaded in the
                // meantime does not change what is shown.
                if (safe != nullptr)
                    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                                      .withIconType (juce::MessageBoxIconType::NoIcon)
                                                      .withTitle (title)
                                                      .withMessage (details)
                                                      .withButton ("OK")
                                                      .withAssociatedComponent (&safe->wiring.window),
                                                  nullptr);
            });

    return true;
}

bool ProjectFiles::saveProjectAs (const juce::File& file)
{
    // Whatever extension was given is replaced: "song.txt" is written as "song.klv", and a bare
    // "song" gets the extension added.
    const auto target = file.withFileExtension (".klv");
    juce::String reason;
    // The step the file holds: what changed since the last one is recorded first.
    undo.pushPendingSnapshot();

    // On failure the current file, the saved mark and the recent list stay as they were, so the
    // project still counts as unsaved and a waiting continuation does not run.
    if (! project.saveToFile (target, &reason))
    {
        status.setStatus ("Failed to save project: " + reason);
        KALVO_LOG_ERROR ("Failed to save project: %s (%s)", target.getFullPathName().toRawUTF8(), reason.toRawUTF8());
        return false;
    }

    currentProjectFile = target;
    // The mark falls on the history as it stands after the pending step was pushed above, which is
    // the state just written.
    undo.getHistory().markSaved();
    recent.add (target);
    recoveryObsolete();
    titleChanged();
    status.setStatus ("Saved: " + target.getFileName());
    KALVO_LOG_INFO ("Saved project: %s", target.getFullPathName().toRawUTF8());
    return true;
}

void ProjectFiles::saveProject() { saveProjectThen ({}); }

void ProjectFiles::saveProjectWithChooser() { saveProjectWithChooser ({}); }

void ProjectFiles::saveProjectWithChooser (std::function<void()> afterSaved)
{
    if (! wiring.chooseFileToSave)
        return;

    wiring.chooseFileToSave (
        [safe = juce::WeakReference<ProjectFiles> (this), afterSaved = std::move (afterSaved)] (const juce::File& file)
        {
            // The order of the tests matters: the object must still exist, a file must have been
            // picked (an empty one means none was), and the save must succeed before the
            // continuation runs.
            if (safe != nullptr && file != juce::File() && safe->saveProjectAs (file) && afterSaved)
                afterSaved();
        });
}

void ProjectFiles::openRecentFile (const juce::File& file)
{
    if (file.existsAsFile())
    {
        openProjectFile (file);
        return;
    }

    // A file that has gone is taken off the list, so the menu does not offer it again.
    recent.remove (file);
    status.setStatus ("File not found: " + file.getFileName());
}

void ProjectFiles::openRecentFile (int index)
{
    // An index outside the list, negative ones included, does nothing.
    if (juce::isPositiveAndBelow (index, recent.size()))
        openRecentFile (recent.getFiles()[index]);
}

void ProjectFiles::clearRecentFiles() { recent.clear(); }

//==============================================================================
juce::StringArray ProjectFiles::getExampleProjectNames() const
{
    // In the order of the resource list, so a name's position is the index that loadDemoProject
    // takes.
    juce::StringArray names;
    for (const auto& example : resources::listFiles (resources::Kind::demoProjects))
        names.add (spacedName (example.name));
    return names;
}

void ProjectFiles::loadDemoProject (int index)
{
    // Tested before the question, so that a bad index does not ask the user about unsaved changes
    // for nothing.
    if (! juce::isPositiveAndBelow (index, (int) resources::listFiles (resources::Kind::demoProjects).size()))
    {
        status.setStatus ("Demo project not found");
        return;
    }

    promptToSaveIfDirty (
        [this, index]
        {
            const auto& examples = resources::listFiles (resources::Kind::demoProjects);
            // Tested again, as this part may run only after the user has answered.
            if (! juce::isPositiveAndBelow (index, (int) examples.size()))
            {
                status.setStatus ("Demo project not found");
                return;
            }

            const auto example = examples[(size_t) index];
            const auto data = example.loadData();
            if (data.getSize() == 0)
            {
                status.setStatus ("Failed to load demo project");
                return;
            }

            const auto displayName = spacedName (example.name);
            // A folder of this load's own: another Kalvo opening the same example at
            // the same moment must not delete the copy this one is reading.
            const auto folder = juce::File::createTempFile ("kalvo_demo");
            // createTempFile only picks an unused name; the folder itself is made by
            // createDirectory below.
            const auto temp = folder.getChildFile (example.name + ".klv");
            // The write is tried only if the folder could be made. Either failure removes what was
            // created and leaves the open project alone.
            if (! folder.createDirectory() || ! writeFileAtomically (temp, data.getData(), data.getSize()))
            {
                folder.deleteRecursively();
                status.setStatus ("Could not write the demo project to disk");
                return;
            }

            const auto loaded = loadProject (temp);
            // The copy is gone in a moment; the menu must not list it.
            recent.remove (temp);
            folder.deleteRecursively();

            if (! loaded)
            {
                KALVO_LOG_ERROR ("Demo project %s did not load", example.fileName.toRawUTF8());
                // Takes the place of the status loadProject set, which may name the temporary
                // file.
                status.setStatus ("Failed to load demo project: " + displayName);
                return;
            }

            // loadProject made the temporary copy the current file. Clearing that makes a save ask
            // for a place, and the title is refreshed again because it was last updated with the
            // copy's file in place.
            currentProjectFile = juce::File();
            titleChanged();
            status.setStatus ("Demo: " + displayName);
        });
}

//==============================================================================
void ProjectFiles::randomizeProject()
{
    promptToSaveIfDirty (
        [safe = juce::WeakReference<ProjectFiles> (this)]
        {
            if (safe != nullptr)
                safe->buildRandomProject (juce::Random::getSystemRandom());
        });
}

void ProjectFiles::buildRandomProject (juce::Random& random)
{
    recoveryObsolete();

    // The new project has no groups: its chains end in the Mixer, not in a group's output.
    if (graph.getCanvas().getCurrentGroupId().isNotEmpty())
        graph.getCanvas().exitGroupView();

    graph.clearProject();
    // Made before the randomiser, which takes the mixer node by reference. Without one the build
    // is skipped and the project stays empty.
    graph.createMixerNode();

    if (auto* mixerNode = graph.getMixerNode())
    {
        // It connects as the window does: the same paths, log lines and reports.
        ProjectRandomiser::Target::Connections connections;
        connections.connectNodes = [this] (CompositionNode& source, CompositionNode& target)
        { graph.connectNodes (&source, &target); };
        connections.connectToMixer = [this] (CompositionNode& node) { graph.connectToMixer (&node); };
        // Here the ports are given explicitly, and connectionMade is called from here once the
        // connection has been added.
        connections.connectBusPath =
            [this] (CompositionNode& source, int sourcePort, CompositionNode& target, int targetPort)
        {
            graph.addWiredConnection (&source, sourcePort, &target, targetPort);

            if (wiring.connectionMade)
                wiring.connectionMade (&source, &target);
        };

        // The project fills several of the target's roles at once. The connections are moved in,
        // so the local variable must not be used afterwards; their captured this stays valid
        // because build runs within this call.
        ProjectRandomiser randomiser (
            { project, project, project, project.getNodeTrackPlugins(), project, std::move (connections) }, *mixerNode,
            random, [this] (const juce::String& typeName) { return graph.makeUniqueNodeName (typeName); });
        randomiser.build();
    }

    // The canvas shows what the randomiser built: components, then cables; a
    // long chain that reached another card (the Mixer) moves clear of it.
    graph.getCanvas().clear();
    graph.rebuildCanvasFromProject();
    // Needs the cards to exist, so it follows the rebuild, and it moves them before the viewport
    // is restored.
    graph.getCanvas().spreadOverlappingCards();
    graph.restoreCanvasViewport (randomViewportAttempts);

    // The random project belongs to no file, so saving it cannot overwrite the one that was open
    // before.
    currentProjectFile = juce::File();
    undo.startNewHistory();
    titleChanged();
    status.setStatus ("Randomized project loaded");
}

} // namespace kalvo
