/*
 * Owns the engine, the project, the canvas and the window's controllers, and carries events
 * between them. Construction goes in stages: engine and project, canvas, buildControllers,
 * wireControllers, then the start-up steps that need them together. A controller holds references
 * to those built before it and reaches later ones through lambdas that look the member up when
 * called. That makes the order of creation a rule, and the destructor undoes it by hand.
 * Afterwards the frame clock drives the periodic checks, and keys go to whichever view is in
 * front.
 */
#include "ui/MainComponent.h"

#include "audio/AudioRecorder.h"
#include "base/Logger.h"
#include "core/control/ControlInputs.h"
#include "core/control/MidiCCBindingManager.h"
#include "core/host/KalvoEngine.h"
#include "core/project/KalvoProject.h"
#include "platform/CrashHandler.h"
#include "ui/KalvoMenuModel.h"
#include "ui/PluginWindow.h"
#include "ui/canvas/NodeCanvas.h"
#include "ui/editors/samples/SampleSourceEditorPanel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/main/MainWindowTexts.h"
#include "ui/window/AppDialogs.h"
#include "ui/window/AppearanceActions.h"
#include "ui/window/CanvasGraph.h"
#include "ui/window/ClipboardActions.h"
#include "ui/window/CommandActions.h"
#include "ui/window/DisplayRefreshRates.h"
#include "ui/window/ConnectionActions.h"
#include "ui/window/EditorPanelCallbacks.h"
#include "ui/window/EditorPanelHost.h"
#include "ui/window/GroupActions.h"
#include "ui/window/LiveInput.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/NodeAdding.h"
#include "ui/window/NodeContextMenu.h"
#include "ui/window/NodeDeletion.h"
#include "ui/window/NodePicker.h"
#include "ui/window/NodeReplacement.h"
#include "ui/window/PatchImport.h"
#include "ui/window/PerformanceWorkspace.h"
#include "ui/window/SongWorkspace.h"
#include "ui/scenes/ScenePanel.h"
#include "ui/window/PreferencesController.h"
#include "ui/window/PresetActions.h"
#include "ui/window/ProjectIdleTicker.h"
#include "ui/widgets/UiFrameClock.h"
#include "ui/window/ProjectFiles.h"
#include "ui/window/RecentProjects.h"
#include "ui/window/RecoveryController.h"
#include "ui/window/SampleNodes.h"
#include "ui/panels/MixerPanel.h"
#include "ui/panels/TransportPanel.h"
#include "ui/song/panels/ArrangementPanel.h"
#include "ui/window/SidePanels.h"
#include "ui/window/TuningActions.h"
#include "ui/window/UndoController.h"
#include "ui/window/WorkspaceLayout.h"

namespace kalvo
{

MainComponent::MainComponent (const juce::File& launchFile, std::unique_ptr<engine::EngineBehaviour> audioDevices)
{
    // The engine side gets the user interface's parts as functions. The two colour functions ask
    // the theme at the moment of the call, so they follow a change of theme.
    KalvoEngine::Setup setup;
    setup.engineBehaviour = std::move (audioDevices);
    setup.pluginWindows = { PluginWindow::createForWindowState, PluginWindow::recreateEditorOf };
    setup.dialogColours = { [] { return KalvoTheme::background(); }, [] { return KalvoTheme::surface(); } };
    engineHost = std::make_unique<KalvoEngine> (std::move (setup));
    project = std::make_unique<KalvoProject> (engineHost->getEngine());
    audioRecorder = std::make_unique<AudioRecorder>();
    // The device manager keeps a plain pointer to the recorder. The destructor has to take it back
    // before the recorder is deleted.
    engineHost->getDeviceManager().addAudioCallback (audioRecorder.get());
    idleTicker = std::make_unique<ProjectIdleTicker> (*project);
    auto& p = *project;
    controlInputs =
        std::make_unique<ControlInputs> (p, p.getIoNodeWiring(), p.getModulationMatrix(), p, p, p, p.getSceneManager());

    // The project reports what it could not play (song playback).
    project->statusCallback = [safe = juce::WeakReference<MainComponent> (this)] (const juce::String& text)
    {
        // The text is shown in a later message, not inside the project's call. This component may
        // be gone by then, so the weak reference is tested inside the posted function and not
        // before posting.
        juce::MessageManager::callAsync (
            [safe, text]
            {
                if (safe == nullptr)
                    return;

                const auto message = "Nothing to play. " + text + " Or turn Arr off to play the canvas.";
                safe->statusStrip.setStatus (message);
                safe->statusStrip.announceUrgently (message);
            });
    };

    // commands does not exist yet. The lambda reads the member when a key is pressed, so
    // buildControllers must have run by then.
    canvas = std::make_unique<NodeCanvas> (project.get(), [this] (const juce::KeyPress& key)
                                           { return commands->getCommandForKeyPress (key); });
    addAndMakeVisible (*canvas);
    // Building comes before wiring, because wireControllers dereferences the controllers without
    // testing them.
    buildControllers();
    wireControllers();

    dialogs->scheduleStartupChecks();
    // Before the preferences: a problem with them is the status the user should see.
    live->openDefaultMidiOutput();
    preferences->loadUserPreferences();
    createMenuBar();

    // The count-in and the user's key bindings come back from the preferences, and
    // a changed binding is saved at once.
    controlInputs->getNoteRecorder().setCountInEnabled (preferences->getPreferences().countInEnabled);
    // The stored width and visibility are applied before the two functions below are installed.
    // From then on the preferences can ask for the live values instead of the loaded ones.
    sides->setModulationWidth (preferences->getPreferences().modPanelWidth);
    sides->setModulationPanelShown (preferences->getPreferences().modPanelVisible);
    preferences->getModulationPanelWidth = [this] { return sides->getModulationWidth(); };
    preferences->isModulationPanelShown = [this] { return sides->isModulationPanelShown(); };
    // The map is filled before the listener is added, so loading the bindings is not taken for a
    // change by the user and does not set off a save.
    shortcuts.loadFromXml (preferences->getPreferences().keyboardShortcuts.get());
    shortcutSaver.changed = [this] { preferences->saveUserPreferences(); };
    shortcuts.addListener (&shortcutSaver);

    // The file is not opened here, which is left to showStartUpDialogs. A start with an existing
    // file just skips making the Mixer.
    openingLaunchFile = launchFile.existsAsFile();
    if (! openingLaunchFile)
        graph->createMixerNode();

    // The fresh session's Mixer has its card already: one card per node.
    for (const auto& node : project->getNodes())
        if (canvas->findNodeComponent (node.get()) == nullptr)
            canvas->addNodeComponent (node.get());

    setWantsKeyboardFocus (true);
    // The workspace exists by now, so the resize this causes gives the views their first layout.
    setSize (getInitialSize().getWidth(), getInitialSize().getHeight());
    // History begins once the Mixer and its card are there, so they belong to the starting state.
    undo->startNewHistory();
    // Comes this late because frameTick uses undo, recovery and toolbar without testing for null.
    UiFrameClock::Pump::instance().addListener (this, checksHz);
    ctrlClickResetEvents = std::make_unique<WindowMouseEvents> (ctrlClickReset);
    // The window's own vertical blanks run the frames, so idle frames wake nothing more.
    UiFrameClock::Pump::instance().followVBlankOf (this);
}

// The order of the lines is a rule. An argument written with a star must have been built above,
// since dereferencing an empty pointer is undefined. A lambda may name a member built further
// down, as long as it is not called before that member exists. Check both when moving a line.
void MainComponent::buildControllers()
{
    auto& engine = *engineHost;
    auto& p = *project;

    graph = std::make_unique<CanvasGraph> (p, *canvas);
    undo = std::make_unique<UndoController> (p, *graph, statusStrip);
    recent = std::make_unique<RecentProjects> (PreferencesController::getPreferencesFolder());
    // These functions name recovery, dialogs and connections, which are built later. recovery in
    // turn takes a reference to files, so one direction of that pair has to go through a lambda.
    ProjectFiles::Wiring fileWiring { *this,
                                      [this] { updateWindowTitle(); },
                                      [this] { recovery->deleteRecoveryFile(); },
                                      [this] { resized(); },
                                      [this] (std::function<void (const juce::File&)> chosen)
                                      {
                                          // The dialogs' service as it is when asked (a test may replace it).
                                          if (auto& choose = dialogs->getDialogSettings().chooseProjectFileToSave)
                                              choose (std::move (chosen));
                                      },
                                      [this] (CompositionNode* source, CompositionNode* target)
                                      { connections->nodesConnected (source, target); } };
    files = std::make_unique<ProjectFiles> (p, *graph, *undo, *recent, statusStrip, std::move (fileWiring));
    recovery = std::make_unique<RecoveryController> (*this, p, *files, *undo, *recent, statusStrip);

    adding = std::make_unique<NodeAdding> (engine, p, *graph, *undo, statusStrip);
    picker = std::make_unique<NodePicker> (*this, *graph, *adding);
    deletion = std::make_unique<NodeDeletion> (*graph, *undo, statusStrip);
    connections = std::make_unique<ConnectionActions> (*graph, *undo, statusStrip);
    replacement = std::make_unique<NodeReplacement> (*graph, *adding, *undo, statusStrip);
    contextMenu = std::make_unique<NodeContextMenu> (
        *graph, NodeContextMenu::Actions { *connections, *deletion, *replacement, *adding }, *undo, statusStrip);
    clipboard = std::make_unique<ClipboardActions> (*graph, *adding, *deletion, *undo, statusStrip);
    groups = std::make_unique<GroupActions> (*graph, *undo, statusStrip);
    samples = std::make_unique<SampleNodes> (*graph, *connections, *undo, statusStrip);
    patches = std::make_unique<PatchImport> (p, *adding, *undo, statusStrip);
    presetActions = std::make_unique<PresetActions> (*graph, engine.getPresetManager(), *undo, statusStrip);

    // The wiring reaches preferences, editorHost and samples by member. The first two are still
    // empty here, so LiveInput must not call these functions while it is being constructed.
    live = std::make_unique<LiveInput> (
        engine, p, *controlInputs, *canvas, shortcuts, *undo, statusStrip,
        LiveInput::Wiring {
            *this, [this] { resized(); },
            [this] (bool on) { preferences->changePreferences ([on] (UserPreferences& u) { u.countInEnabled = on; }); },
            [this] (const juce::Uuid& nodeId, bool recording) { editorHost->showAudioRecording (nodeId, recording); },
            [this] (CompositionNode& node, const juce::File& take)
            {
                // As a load in its open editor, else as new audio the node's tracks are made for.
                if (auto* panel = editorHost->findSamplePanelFor (node.getId()))
                    return panel->loadFile (take);
                return samples->replaceNodeAudio (node, take);
            } });

    // The dialogs own the settings object that appearance and preferences are given next, so they
    // have to come first.
    dialogs = std::make_unique<AppDialogs> (*this, *this, p, *files, *undo, statusStrip);
    appearance = std::make_unique<AppearanceActions> (*this, dialogs->getDialogSettings());
    preferences = std::make_unique<PreferencesController> (*this, *appearance, dialogs->getDialogSettings(), shortcuts,
                                                           statusStrip);
    tuning = std::make_unique<TuningActions> (p, statusStrip);

    panelCallbacks =
        std::make_unique<EditorPanelCallbacks> (*graph, *live, *samples, *presetActions, *undo, statusStrip);
    EditorPanelHost::Wiring hostWiring;
    // With commit true the edit becomes an undo snapshot. With false the project is just marked as
    // edited, so a run of small changes need not fill the history.
    hostWiring.recordEdit = [this] (bool commit) { commit ? undo->pushUndoSnapshot() : undo->markEdited(); };
    hostWiring.layout = [this] { resized(); };
    hostWiring.editorShown = [this] (bool shown) { toggles.setEditorPanelShown (shown); };
    hostWiring.sampleNodeEdited = [this] { sides->refreshMixer(); };
    // The Mixer's panel is the mixer; a cleared selection closes it again.
    hostWiring.mixerSelection = [this] (bool selected) { sides->setMixerPanelShown (selected); };
    hostWiring.presetBrowserShown = [this] { return toggles.getSidePanel() == WorkspaceToggles::presetBrowser; };
    // The callbacks are passed as a plain pointer, so they must outlive the host. The destructor
    // deletes editorHost first for that reason.
    editorHost =
        std::make_unique<EditorPanelHost> (p, *canvas, statusStrip, panelCallbacks.get(), std::move (hostWiring));
    // A node added while the Mixer or the preset browser is shown leaves it shown.
    adding->aroundSelectingAdded = [this] (const std::function<void()>& select)
    {
        // Read before select(), as selecting the node may itself change which side panel is shown.
        // With the Mixer open the area is kept, while with no panel or the editor panel the new
        // node's editor may take it. The flag is cleared again straight after, so later selections
        // act normally.
        const auto shown = toggles.getSidePanel();
        editorHost->setKeepsArea (shown != WorkspaceToggles::none && shown != WorkspaceToggles::editorPanel);
        select();
        editorHost->setKeepsArea (false);
    };

    // The lambdas use sides itself, which is empty until make_unique returns, so the constructor
    // of SidePanels must not call them.
    sides = std::make_unique<SidePanels> (
        p, engine.getPresetManager(), toggles, *editorHost, *graph, *presetActions, *live, statusStrip,
        SidePanels::Wiring { *this, [this] { resized(); },
                             [this] (bool sourceAdded)
                             {
                                 // A new drift source is shown where it can be edited.
                                 if (sourceAdded && ! sides->isModulationPanelShown())
                                     sides->toggleModulationPanel();
                                 // The panel is refreshed without a rebuild for a new matrix, then
                                 // the change is recorded as an undo step.
                                 sides->refreshModulation (false);
                                 undo->pushUndoSnapshot();
                             },
                             [this] (bool commit) { commit ? undo->pushUndoSnapshot() : undo->markEdited(); } });

    toolbar = std::make_unique<MainToolbar> (p);
    // Takes references to almost everything built so far, which puts it near the end. performance
    // and song are absent from the list, and wireControllers connects the view toggles to them
    // through callbacks.
    commands = std::make_unique<CommandActions> (CommandActions::Controllers {
        engine,         p,          *canvas,      shortcuts,   statusStrip,  *undo,   *files,
        *recent,        *clipboard, *groups,      *deletion,   *connections, *picker, *live,
        *controlInputs, *sides,     *preferences, *appearance, *tuning,      *dialogs });

    performance = std::make_unique<PerformanceWorkspace> (
        p, toggles,
        PerformanceWorkspace::Wiring { *this, [this] { resized(); },
                                       [this]
                                       {
                                           editorHost->followProject();
                                           canvas->repaint();
                                           sides->refreshMixer();
                                       },
                                       [this] (const juce::String& command)
                                       { return commands->runFullWindowViewCommand (command); } });

    song = std::make_unique<SongWorkspace> (
        p, toggles,
        SongWorkspace::Wiring { *this, [this] { resized(); },
                                [this] (bool commit) { commit ? undo->pushUndoSnapshot() : undo->markEdited(); },
                                [this] (const juce::String& command)
                                { return commands->runFullWindowViewCommand (command); },
                                [this]
                                {
                                    // Asked first because the call toggles: on a closed view it
                                    // would open it. This is how the song view closes the
                                    // performance view.
                                    if (toggles.isPerformanceViewShown())
                                        performance->togglePerformanceView();
                                },
                                [this] { commands->showSongStructureDialog(); } });

    // Comes last because it refers to views built above. Until it exists, resized and paint do
    // nothing, so layout requests made during building have no effect.
    workspace =
        std::make_unique<WorkspaceLayout> (WorkspaceLayout::Views { *this, menuBar, *toolbar, statusStrip, *live,
                                                                    *editorHost, *sides, *canvas, *performance, *song },
                                           toggles);
}

void MainComponent::wireControllers()
{
    // JUCE draws later children in front, so the order of these calls decides what covers what.
    addAndMakeVisible (*toolbar);
    addAndMakeVisible (statusStrip);
    addAndMakeVisible (performance->getScenePanel()); // over the strip's free part
    {
        // song gets its reference before ownership moves to the transport. The object itself does
        // not move, so the reference stays good, and the destructor deletes song before sides.
        auto strip = std::make_unique<ArrangementPanel> (project.get());
        song->attachArrangementStrip (*strip);
        sides->getTransport().setArrangementView (std::move (strip));
    }
    // Added hidden, since no editor is open at the start.
    addChildComponent (editorHost->getViewport());

    // The removed node may still be on show in the editor, the mixer or the modulation panel, so
    // all three are brought up to date.
    graph->onNodeRemoved = [this]
    {
        editorHost->followProject();
        sides->refreshMixer();
        sides->refreshModulation (false);
    };
    // A load, an undo or a new project: the matrix was replaced. Or nodes came behind the canvas's back.
    graph->onGraphReplaced = [this]
    {
        toolbar->syncMasterKeyControls();
        editorHost->followProject();
        sides->refreshMixer();
        // True because the matrix itself is a new one. The other refreshes in this class pass
        // false, as the matrix they show is still the same.
        sides->refreshModulation (true);
        performance->projectReplaced();
        song->projectReplaced();
        live->projectReplaced();
    };
    // A take running on the tracks about to go is written first.
    graph->beforeProjectCleared = [this] { live->writeTakeNow(); };
    // What belonged to the project before goes with it: its controller bindings, the
    // record arming, the open panel.
    graph->onProjectCleared = [this]
    {
        controlInputs->getCCBindings().clearBindings();
        live->releaseNoteRecordArming();
        sides->closeSidePanel();
        song->projectCleared();
    };
    // Opening one full-window view closes the other.
    commands->onTogglePerformanceView = [this]
    {
        performance->togglePerformanceView();
        // Has to come second: song adjusts itself to the toggles that the call above has just
        // changed.
        song->followToggles();
    };
    // No second call is needed in this direction, as the song workspace closes the performance
    // view through its own wiring.
    commands->onToggleArrangementView = [this] { song->toggleSongView(); };
    commands->sceneFadeBeats = [this] { return performance->getSceneFadeBeats(); };
    performance->getScenePanel().onTopologyRecall = [this] (int)
    { statusStrip.setStatus ("Scene recalled (instant - topology changed)"); };
    commands->onGraphChangedBehindCanvas = [this] { graph->syncCanvasWithProject(); };
    // The canvas is what remains when neither full-window view is open, so its tab closes
    // whichever is. Both calls toggle, hence the tests.
    workspace->getCanvasTab().onClick = [this]
    {
        if (toggles.isPerformanceViewShown())
            performance->togglePerformanceView();
        if (toggles.isSongViewShown())
            song->toggleSongView();
    };
    // The palette adds to and finds on the canvas: nothing may cover it.
    picker->bringCanvasIntoView = [this]
    {
        // Runs the tab's own handler, set just above, so the palette and a click on the tab take
        // the same steps.
        workspace->getCanvasTab().onClick();
        if (auto& mixer = sides->getMixer(); mixer.isMasteringVisible())
            mixer.setMasteringVisible (false);
    };
    // This tab and the next one only open their view. A click on the tab of a view already shown
    // changes nothing.
    workspace->getSongTab().onClick = [this]
    {
        if (! toggles.isSongViewShown())
            song->toggleSongView();
    };
    workspace->getPerformanceTab().onClick = [this]
    {
        if (! toggles.isPerformanceViewShown())
            commands->togglePerformanceView();
    };

    patches->onModulationImported = [this] { sides->refreshModulation (false); };
    // The project holds the canvas position, so it belongs to the project and not to the window.
    // hasView tells a stored view from an untouched one.
    canvas->onViewChanged = [this] (juce::Point<float> centre, float zoom)
    {
        SavedCanvasView view;
        view.centreX = centre.x;
        view.centreY = centre.y;
        view.zoom = zoom;
        view.hasView = true;
        project->setCanvasView (view);
    };

    // The title depends on whether there are unsaved changes, which the history knows.
    undo->onHistoryChanged = [this] { updateWindowTitle(); };
    // The nodes an undo or redo replaces take their take, their record arming and their panel with
    // them; no side panel is left open.
    undo->beforeRestoring = [this]
    {
        live->writeTakeNow();
        live->releaseNoteRecordArming();
        sides->closeSidePanel();
    };
    // The mixer lets go of its tracks before they are destroyed and takes up the restored ones in
    // onRestored below. The two calls belong together.
    graph->onTracksGoing = [this] { sides->releaseMixerTracks(); };
    undo->onRestored = [this]
    {
        sides->mixerTracksRestored();
        resized();
    };
    adding->onGroupSelection = [this] { groups->groupSelection(); };
    // Recording is stopped while the old node still exists. afterReplacing below passes the old
    // node by its id, together with a reference to the new one.
    replacement->beforeReplacing = [this] (const CompositionNode& node) { live->stopRecordingInto (node); };
    deletion->beforeDeleting = [this] (const CompositionNode& node) { live->stopRecordingInto (node); };
    replacement->afterReplacing = [this] (const juce::Uuid& oldId, CompositionNode& node)
    { live->recordingNodeReplaced (oldId, node); };
    adding->onScanForPlugins = [this] { commands->openPluginScanner(); };
    presetActions->onNodeChanged = [this] { editorHost->followProject(); };
    presetActions->editorPanelNodeId = [this]
    {
        // The null id means that no editor panel is open.
        auto* panel = editorHost->getPanel();
        return panel != nullptr ? panel->getNodeId() : juce::Uuid::null();
    };
    contextMenu->onNodeChanged = [this] { editorHost->followProject(); };
    panelCallbacks->onBrowsePresets = [this] (const juce::Uuid& id) { sides->showPresetsForNode (id); };
    // Editor panels and sample nodes can both rebuild tracks, so they share one pair of callbacks.
    // The mixer is emptied before the old tracks go and filled again afterwards, so it holds none
    // that is being deleted.
    panelCallbacks->onReleaseTracks = samples->onReleaseTracks = [this] { sides->getMixer().clear(); };
    panelCallbacks->onTracksRebuilt = samples->onTracksRebuilt = [this] { sides->refreshMixer(); };
    toolbar->onSelectorMenu = [this] (int selector, juce::Component& target)
    { picker->showSelectorMenu (selector, target); };
    toolbar->onMasterKeyChanged = [this] { undo->pushUndoSnapshot(); };
    toolbar->onCommand = [this] (const juce::String& command) { commands->runCommand (command); };
    appearance->onThemeApplied = [this]
    {
        toolbar->applyThemeColours();
        statusStrip.applyThemeColours();
    };

    auto& settings = dialogs->getDialogSettings();
    settings.loadDemoProject = [this] (int index) { files->loadDemoProject (index); };
}

MainComponent::~MainComponent()
{
    // The clock goes first, since a tick during the teardown would reach for controllers already
    // deleted.
    UiFrameClock::Pump::instance().removeListener (this);
    UiFrameClock::Pump::instance().followVBlankOf (nullptr);
    // Nothing is laid out any more while the views go.
    workspace.reset();
    dialogs->cancelPendingCalls();
    // The bar keeps a plain pointer to the model, which is deleted further down.
    menuBar.setModel (nullptr);
    // From here on a changed binding no longer calls into preferences, which are about to go.
    shortcuts.removeListener (&shortcutSaver);
    // The dialogs it launched go first; preferences are saved here once they exist.
    deleteOwnedDialogs();
    // Has to run while sides still exists: the preferences ask it for the modulation panel's width
    // and visibility through the functions set in the constructor.
    preferences->saveUserPreferences();
    // An orderly exit takes the recovery file with it, so the next start does not offer it.
    recovery->deleteRecoveryFile();
    // Goes ahead of the rest because its wiring reaches preferences, editorHost and samples, which
    // are deleted below.
    live.reset();
    ctrlClickResetEvents.reset();

    // The controllers go in reverse, before the canvas they listen to and the project.
    menuModel.reset();
    song.reset();
    performance.reset();
    commands.reset();
    toolbar.reset();
    sides.reset();
    editorHost.reset();
    panelCallbacks.reset();
    tuning.reset();
    preferences.reset();
    appearance.reset();
    dialogs.reset();
    presetActions.reset();
    patches.reset();
    samples.reset();
    groups.reset();
    clipboard.reset();
    contextMenu.reset();
    replacement.reset();
    connections.reset();
    deletion.reset();
    picker.reset();
    adding.reset();
    recovery.reset();
    files.reset();
    recent.reset();
    undo.reset();
    graph.reset();
    canvas.reset();

    // The project lets go of everything it gave out before the engine it plays on goes.
    project->statusCallback = nullptr;
    // Playback stops while the control inputs, the recorder and the engine are still there.
    project->shutdownPlayback();
    controlInputs.reset();
    idleTicker.reset();
    // Unregistered before it is deleted, as the audio thread could otherwise call a recorder that
    // no longer exists.
    engineHost->getDeviceManager().removeAudioCallback (audioRecorder.get());
    audioRecorder.reset();
    project.reset();
    engineHost.reset();
}

// Takes nine tenths of the display, but at least 1024 by 700. A 1920 by 1080 area gives 1728 by
// 972, while 1366 by 768 gives 1229 by 700, because 691 is below the minimum height.
juce::Rectangle<int> MainComponent::initialSizeFor (const juce::Rectangle<int>* displayArea)
{
    if (displayArea == nullptr)
        return { 1600, 1000 };

    return { std::max (1024, (int) (0.9 * (double) displayArea->getWidth())),
             std::max (700, (int) (0.9 * (double) displayArea->getHeight())) };
}

juce::Rectangle<int> MainComponent::getInitialSize()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        return initialSizeFor (nullptr);

    // The user area leaves out the task bar or dock, so the window is measured against the space
    // it can really use.
    const auto area = display->userArea;
    return initialSizeFor (&area);
}

void MainComponent::createMenuBar()
{
    // Detached first, because the assignment below deletes any earlier model while the bar would
    // still point to it.
    menuBar.setModel (nullptr);
    menuModel = std::make_unique<KalvoMenuModel> (*this);
    menuBar.setModel (menuModel.get());
    menuBar.setTitle ("Main menu");
    addAndMakeVisible (menuBar);
}

//==============================================================================
void MainComponent::frameTick()
{
    undo->pushPendingSnapshot();
    // Asked on every tick, and the controller decides whether a write is due.
    recovery->writeRecoveryFileIfDue();
    // A display change reads the rates afresh.
    DisplayRefreshRates::applyToDesktop();

    // The bar's names never change; its menus are built afresh when opened.
    updateWindowTitle();
    toolbar->setCpuText (MainWindowTexts::cpuReadout (engineHost->getDeviceManager().getCpuUsage()));

    if (! audioFailureReported && engineHost->audioInitFailed())
    {
        // Reported once. Without the flag each tick would write the same status again and cover
        // later messages.
        audioFailureReported = true;
        const auto& reason = engineHost->getAudioInitSource();
        statusStrip.setStatus (MainWindowTexts::audioInitFailedStatus (reason));
        KALVO_LOG_WARN ("Audio init failed: %s", reason.toRawUTF8());
    }
}

void MainComponent::updateWindowTitle()
{
    // A call can come while either controller is not built yet or is gone already, for instance
    // through parentHierarchyChanged.
    if (files == nullptr || undo == nullptr)
        return;

    // Done before the search for a window, so the crash handler knows the project even when this
    // component sits in none.
    CrashHandler::setCurrentProject (files->getCurrentProjectFile());

    // The cast fails until the component has been placed in a window. parentHierarchyChanged calls
    // again at that moment, which sets the first title.
    if (auto* window = dynamic_cast<juce::DocumentWindow*> (getTopLevelComponent()))
    {
        const auto title =
            MainWindowTexts::windowTitle (files->getCurrentProjectFile(), undo->getHistory().hasUnsavedChanges());

        // This runs on every frame tick, so the name is set only when it differs.
        if (window->getName() != title)
            window->setName (title);
    }
}

void MainComponent::parentHierarchyChanged() { updateWindowTitle(); }

// The recovery offer is answered with the recovered file, or with nothing. Without a launch file,
// nothing recovered leads to the welcome. With one, the file is opened unless it is the very file
// just recovered.
void MainComponent::showStartUpDialogs (const juce::File& launchFile)
{
    // One modal at a time: the welcome only after the offer was declined, never over a recovery.
    // A file to open waits for the offer too: opening it first would drop its own newer recovery.
    recovery->offerRecoveryAtStart (
        [safe = juce::Component::SafePointer<MainComponent> (this), launchFile] (std::optional<juce::File> recovered)
        {
            // The answer may come after the window has closed, so the pointer is tested before
            // anything is touched.
            if (safe == nullptr)
                return;

            // An empty file means the program was started without one. The return keeps this case
            // away from openProjectFile.
            if (launchFile == juce::File())
            {
                if (! recovered.has_value())
                    safe->dialogs->showWelcomeIfNeeded();
                return;
            }

            // Recovered, the launch file's changes are open already; another project's ask to be kept first.
            if (! recovered.has_value() || *recovered != launchFile)
                safe->files->openProjectFile (launchFile);
        });
}

//==============================================================================
void MainComponent::resized()
{
    // Empty during construction and again once the destructor has let go of it, when a resize must
    // not reach the views.
    if (workspace != nullptr)
        workspace->layOut (getLocalBounds());
}

void MainComponent::paint (juce::Graphics& g)
{
    if (workspace != nullptr)
        workspace->paint (g, getLocalBounds());
}

//==============================================================================
bool MainComponent::keyPressed (const juce::KeyPress& key, juce::Component*) { return keyPressed (key); }

// The view in front gets the key, and its answer is final: with the performance or song view open,
// the canvas shortcuts below are not tried. Otherwise the command runs first, and the key is
// offered as a note only if there was no command or it was not handled.
bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    // The map leaves the note keys alone while the computer keyboard plays.
    const auto command = commands->getCommandForKeyPress (key);
    if (toggles.isPerformanceViewShown())
        return performance->keyPressed (key, command);
    if (toggles.isSongViewShown())
        return song->keyPressed (key, command);
    return (command.isNotEmpty() && commands->runCommand (command)) || live->consumesQwertyNoteKey (key);
}

bool MainComponent::keyStateChanged (bool isKeyDown, juce::Component*) { return keyStateChanged (isKeyDown); }

// Whether a key went down or up is not passed on, so the live input has to find out for itself
// which keys are held.
bool MainComponent::keyStateChanged (bool) { return live->keyStateChanged(); }

} // namespace kalvo
