#pragma once

#include "engine/EngineBehaviour.h"
#include "ui/dialogs/DialogOwner.h"
#include "ui/commands/KeyboardShortcuts.h"
#include "ui/main/CmdClickResetListener.h"
#include "ui/main/WorkspaceToggles.h"
#include "ui/widgets/UiFrameClock.h"
#include "ui/window/StatusStrip.h"
#include "ui/window/WaitingXEvents.h"
#include "ui/window/WindowMouseEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kalvo
{

class AppDialogs;
class AppearanceActions;
class AudioRecorder;
class CanvasGraph;
class ClipboardActions;
class CommandActions;
class ConnectionActions;
class ControlInputs;
class EditorPanelCallbacks;
class EditorPanelHost;
class GroupActions;
class KalvoEngine;
class KalvoMenuModel;
class KalvoProject;
class ProjectIdleTicker;
class LiveInput;
class MainToolbar;
class NodeAdding;
class NodeCanvas;
class NodeContextMenu;
class NodeDeletion;
class NodePicker;
class NodeReplacement;
class PatchImport;
class PerformanceWorkspace;
class SongWorkspace;
class PreferencesController;
class PresetActions;
class ProjectFiles;
class RecentProjects;
class RecoveryController;
class SampleNodes;
class SidePanels;
class TuningActions;
class UndoController;
class WorkspaceLayout;

/** The main window's content: it owns the engine host, the project and the
    canvas, builds the controllers that act on them, connects their callbacks
    and lays the views out. Each controller keeps its own state and knows the
    others only through what it is given here:

    - CanvasGraph keeps the project's graph and the canvas in step; UndoController
      the undo history; StatusStrip the status line;
    - NodeAdding, NodePicker, NodeDeletion, NodeReplacement, ConnectionActions,
      NodeContextMenu, ClipboardActions, GroupActions, SampleNodes, PatchImport and
      PresetActions edit the graph;
    - ProjectFiles, RecentProjects and RecoveryController keep the project's files;
    - LiveInput plays and records; PreferencesController, AppearanceActions,
      TuningActions and AppDialogs look after the settings and the dialogs;
    - CommandActions runs the named commands of keys and menus; EditorPanelHost
      (with EditorPanelCallbacks) shows the selected node's editor panel and
      SidePanels the transport bar and the preset browser;
      MainToolbar and WorkspaceLayout are the toolbar and where everything goes.

    Message thread only. */
class MainComponent : public juce::Component,
                      public juce::KeyListener,
                      public DialogOwner,
                      private UiFrameClock::Listener
{
public:
    /** The window's checks (pending undo step, recovery file, title, CPU readout) ride
        the shared frames at this rate, so they wake nothing of their own. */
    static constexpr int checksHz = 2;

    /** launchFile: the project the application opens right after (may be none);
        when it exists, the fresh-session defaults are skipped. audioDevices: the
        audio back ends the engine may open (none: the engine's own). */
    explicit MainComponent (const juce::File& launchFile,
                            std::unique_ptr<engine::EngineBehaviour> audioDevices = nullptr);
    ~MainComponent() override;

    /** The window's first size: 90 % of the display area, at least 1024 by 700;
        1600 by 1000 without a display. */
    static juce::Rectangle<int> initialSizeFor (const juce::Rectangle<int>* displayArea);
    static juce::Rectangle<int> getInitialSize();

    /** True when construction found a launch project and skipped the fresh-session defaults. */
    bool startedForLaunchFile() const noexcept { return openingLaunchFile; }
    /** "Kalvo v<version>", the project file's name and " *" for unsaved changes. */
    void updateWindowTitle();
    /** The status line's text. */
    juce::String getStatus() const { return statusStrip.getStatus(); }
    /** The start-up's modal dialogs one after another: the recovery offer, then
        the launch file, when there is one (unless its own changes were just
        recovered), else the welcome unless changes were recovered. */
    void showStartUpDialogs (const juce::File& launchFile);

    //==============================================================================
    // What the window is built of; each lives as long as this component.
    KalvoEngine& getEngineHost() noexcept { return *engineHost; }
    KalvoProject& getProject() noexcept { return *project; }
    /** Records the device's inputs; registered with the device for the window's lifetime. */
    AudioRecorder& getAudioRecorder() noexcept { return *audioRecorder; }
    /** MIDI input devices, the computer keyboard, CC bindings and OSC, joined to the project. */
    ControlInputs& getControlInputs() noexcept { return *controlInputs; }
    NodeCanvas& getCanvas() noexcept { return *canvas; }
    StatusStrip& getStatusStrip() noexcept { return statusStrip; }
    CanvasGraph& getGraph() noexcept { return *graph; }
    UndoController& getUndo() noexcept { return *undo; }
    ProjectFiles& getProjectFiles() noexcept { return *files; }
    RecentProjects& getRecentProjects() noexcept { return *recent; }
    RecoveryController& getRecovery() noexcept { return *recovery; }
    NodeAdding& getNodeAdding() noexcept { return *adding; }
    NodePicker& getNodePicker() noexcept { return *picker; }
    NodeDeletion& getNodeDeletion() noexcept { return *deletion; }
    ConnectionActions& getConnections() noexcept { return *connections; }
    NodeReplacement& getNodeReplacement() noexcept { return *replacement; }
    NodeContextMenu& getNodeContextMenu() noexcept { return *contextMenu; }
    ClipboardActions& getClipboard() noexcept { return *clipboard; }
    GroupActions& getGroups() noexcept { return *groups; }
    SampleNodes& getSampleNodes() noexcept { return *samples; }
    PatchImport& getPatchImport() noexcept { return *patches; }
    PresetActions& getPresetActions() noexcept { return *presetActions; }
    LiveInput& getLiveInput() noexcept { return *live; }
    AppDialogs& getDialogs() noexcept { return *dialogs; }
    AppearanceActions& getAppearance() noexcept { return *appearance; }
    PreferencesController& getPreferences() noexcept { return *preferences; }
    TuningActions& getTuning() noexcept { return *tuning; }
    EditorPanelHost& getEditorPanelHost() noexcept { return *editorHost; }
    SidePanels& getSidePanels() noexcept { return *sides; }
    MainToolbar& getToolbar() noexcept { return *toolbar; }
    CommandActions& getCommands() noexcept { return *commands; }
    WorkspaceLayout& getWorkspace() noexcept { return *workspace; }
    PerformanceWorkspace& getPerformance() noexcept { return *performance; }
    SongWorkspace& getSong() noexcept { return *song; }
    KeyboardShortcuts& getKeyboardShortcuts() noexcept { return shortcuts; }
    juce::MenuBarComponent& getMenuBar() noexcept { return menuBar; }
    KalvoMenuModel* getMenuModel() const noexcept { return menuModel.get(); }
    /** Creates the menu model (replacing any previous one) and shows the menu bar. */
    void createMenuBar();

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;
    /** A key's command runs; else a note key of the computer keyboard is taken. */
    bool keyPressed (const juce::KeyPress&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    bool keyStateChanged (bool isKeyDown) override;
    bool keyStateChanged (bool isKeyDown, juce::Component*) override;

private:
    void frameTick() override;
    /** Also while minimised: the recovery file is written whatever shows. */
    bool wantsFrameTick() override { return true; }
    void buildControllers();
    void wireControllers();

    struct ShortcutSaver : public KeyboardShortcuts::Listener
    {
        std::function<void()> changed;
        void shortcutsChanged() override
        {
            if (changed)
                changed();
        }
    };

    KeyboardShortcuts shortcuts; // before everything that looks keys up
    ShortcutSaver shortcutSaver;

    // Created in this order and released in reverse: the project uses the engine.
    std::unique_ptr<KalvoEngine> engineHost;
    std::unique_ptr<KalvoProject> project;
    std::unique_ptr<AudioRecorder> audioRecorder; // a device callback from here to the destructor
    std::unique_ptr<ProjectIdleTicker> idleTicker;
    std::unique_ptr<ControlInputs> controlInputs; // uses the project; goes before it
    StatusStrip statusStrip;
    std::unique_ptr<NodeCanvas> canvas; // shows the project's nodes; goes before the project

    // The controllers, each built on those before it.
    std::unique_ptr<CanvasGraph> graph;
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<RecentProjects> recent;
    std::unique_ptr<ProjectFiles> files;
    std::unique_ptr<RecoveryController> recovery;
    std::unique_ptr<NodeAdding> adding;
    std::unique_ptr<NodePicker> picker;
    std::unique_ptr<NodeDeletion> deletion;
    std::unique_ptr<ConnectionActions> connections;
    std::unique_ptr<NodeReplacement> replacement;
    std::unique_ptr<NodeContextMenu> contextMenu;
    std::unique_ptr<ClipboardActions> clipboard;
    std::unique_ptr<GroupActions> groups;
    std::unique_ptr<SampleNodes> samples;
    std::unique_ptr<PatchImport> patches;
    std::unique_ptr<PresetActions> presetActions;
    std::unique_ptr<LiveInput> live;
    std::unique_ptr<AppDialogs> dialogs;
    std::unique_ptr<AppearanceActions> appearance;
    std::unique_ptr<PreferencesController> preferences;
    std::unique_ptr<TuningActions> tuning;
    std::unique_ptr<EditorPanelCallbacks> panelCallbacks;
    std::unique_ptr<EditorPanelHost> editorHost;
    WorkspaceToggles toggles;
    std::unique_ptr<SidePanels> sides;
    std::unique_ptr<MainToolbar> toolbar;
    std::unique_ptr<CommandActions> commands;
    std::unique_ptr<PerformanceWorkspace> performance;
    std::unique_ptr<SongWorkspace> song;

    CmdClickResetListener ctrlClickReset;
    std::unique_ptr<WindowMouseEvents> ctrlClickResetEvents;
    std::unique_ptr<KalvoMenuModel> menuModel; // outlives the bar that shows it
    juce::MenuBarComponent menuBar;
    std::unique_ptr<WorkspaceLayout> workspace;
    // What the X connection read but did not hand on (the area under a closed popup) reaches the windows.
    WaitingXEvents waitingXEvents { *this };

    bool audioFailureReported = false;
    bool openingLaunchFile = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

} // namespace kalvo
