#pragma once

#include "base/DelayedCalls.h"
#include "ui/dialogs/DialogOwner.h"
#include "core/project/ProjectHistory.h"
#include "core/prefs/PortablePaths.h"
#include "core/prefs/RecentFilesList.h"
#include "core/prefs/RecoveryFiles.h"
#include "core/prefs/RecoverySchedule.h"
#include "core/prefs/UserPreferences.h"
#include "ui/canvas/NodeCanvas.h"
#include "ui/dialogs/AppDialogSettings.h"

#include "ui/commands/KeyboardShortcuts.h"
#include "ui/commands/MenuState.h"
#include "ui/main/CmdClickResetListener.h"
#include "ui/main/NodeCatalogue.h"
#include "ui/main/ToolbarFitting.h"
#include "ui/main/WorkspaceToggles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kalvo
{

class AudioTakeRecording;
class ComputerKeyboardStrip;
class ControlInputs;
class KalvoEngine;
class KalvoMenuModel;
class KalvoProject;
class MixerNode;
class NodePalette;
class PluginNode;
struct PresetInfo;

/** The main window's content. It owns the engine host, the project and the
    canvas, and is the one place through which user actions reach the project:
    adding nodes from the catalogue and the palette, connecting, disconnecting,
    deleting with bridging, copying and pasting, grouping, replacing.

    Every finished action ends with pushUndoSnapshot() and a status text.
    Menus are built on demand and their callbacks look nodes up again by id.
    Message thread only. The feature files: MainComponentLayout (layout,
    toolbar, paint), MainComponentCanvas (the canvas listener), MainComponentConnections,
    MainComponentClipboard (clipboard, group, ungroup), MainComponentNodes (adding,
    creation from XML, replacing), MainComponentTimer (the 2 Hz timer, title, toggles),
    MainComponentPreferences (preferences, recent files, example projects),
    MainComponentRecovery (recovery files), MainComponentMenuActions (menu bar and
    commands), MainComponentDialogs, MainComponentViewActions, MainComponentLive
    (recording, computer keyboard, panic), MainComponentDrops, MainComponentRandomiser. */
class MainComponent : public juce::Component,
                      public juce::KeyListener,
                      public NodeCanvas::Listener,
                      public DialogOwner,
                      private juce::Timer
{
public:
    static constexpr int timerHz = 2;
    static constexpr float minUiScale = 0.5f, maxUiScale = 2.0f;
    static constexpr int topStripHeight = 32, toolbarHeight = 36, statusStripHeight = 32;

    /** launchFile: the project the application opens right after (may be none);
        when it exists, the fresh-session defaults are skipped. */
    explicit MainComponent (const juce::File& launchFile);
    ~MainComponent() override;

    /** Asks about unsaved changes, then loads the file; reports failures itself. */
    void openProjectFile (const juce::File& file);

    /** Runs continuation (at most once) when the current project may be let go: at
        once without unsaved changes, else after the user chose Discard, or Save (Save
        As... for a project without a file) and the save succeeded. */
    void promptToSaveIfDirty (std::function<void()> continuation);

    //==============================================================================
    // Window title, 2 Hz timer, workspace toggles (MainComponentTimer)
    /** "Kalvo v<version>", the project file's name and " *" for unsaved changes. */
    void updateWindowTitle();
    void parentHierarchyChanged() override;
    /** Which views and side panels are shown; the toggles keep their rules. */
    const WorkspaceToggles& getWorkspace() const noexcept { return workspace; }
    void toggleTooltips();
    bool areTooltipsShown() const noexcept { return tooltipWindow != nullptr; }
    /** Opens the engine host's plug-in list, from which plug-ins are scanned. */
    void openPluginScanner();

    /** The window's first size: 90 % of the display area, at least 1024 by 700;
        1600 by 1000 without a display. */
    static juce::Rectangle<int> initialSizeFor (const juce::Rectangle<int>* displayArea);
    static juce::Rectangle<int> getInitialSize();

    /** The factor by which the main window divides its size when laying this out. */
    float getUiScale() const noexcept { return uiScale; }

    /** True when construction found a launch project and skipped the fresh-session defaults. */
    bool startedForLaunchFile() const noexcept { return openingLaunchFile; }

    /** The one project of the window; it lives as long as this component. */
    KalvoProject& getProject() noexcept { return *project; }
    KalvoEngine& getEngineHost() noexcept { return *engineHost; }
    NodeCanvas& getCanvas() noexcept { return *canvas; }
    /** MIDI input devices, the computer keyboard, CC bindings and OSC, joined to the project. */
    ControlInputs& getControlInputs() noexcept { return *controlInputs; }
    MixerNode* getMixerNode() const noexcept { return mixerNode; }

    //==============================================================================
    // Status line
    void setStatus (const juce::String& text);
    juce::String getStatus() const { return statusLabel.getText(); }

    //==============================================================================
    // Placing and naming new nodes
    juce::Point<float> getNewNodePosition() const;
    juce::String makeUniqueNodeName (const juce::String& typeName) const;

    //==============================================================================
    // Project life cycle and undo
    /** Bumps the project's change counter and records the project for undo. */
    void pushUndoSnapshot();
    /** Asks for one snapshot at the next timer tick (continuous edits). */
    void markEdited();
    void undo();
    void redo();
    bool canUndo() const noexcept { return history.canUndo(); }
    bool canRedo() const noexcept { return history.canRedo(); }
    /** Replaces the project's contents with a snapshot and rebuilds the views; when
        that fails, the project before it comes back and the status says what failed. */
    bool restoreSnapshot (const juce::ValueTree& tree);
    const ProjectHistory& getHistory() const noexcept { return history; }

    void newProject();
    void openProject();
    /** Checks the file first; a refused or failed load leaves the open project as it was. */
    bool loadProject (const juce::File& file);
    /** Saves to the current file, or asks for one when there is none. */
    void saveProject();
    /** Asks for a ".klv" file and saves to it. */
    void saveProjectWithChooser();
    /** The same, then afterSaved once the project was written (never when the user cancels or the save fails). */
    void saveProjectWithChooser (std::function<void()> afterSaved);
    /** Saves to the current file (or asks for one), then afterSaved once it was written. */
    void saveProjectThen (std::function<void()> afterSaved);
    bool saveProjectAs (const juce::File& file);
    /** Asks for a ".klpatch" file and imports it. */
    void importPatch();
    /** Adds the patch's nodes (new ids, connections among them); the number added, 0 on refusal. */
    int importPatchFile (const juce::File& file);
    /** Merges a patch's "Modulation" tree into the matrix, re-pointed at the imported nodes. */
    void importPatchModulation (const juce::ValueTree& modulation, const std::map<juce::String, juce::String>& nodeIds);
    const juce::File& getCurrentProjectFile() const noexcept { return currentProjectFile; }
    /** The load after the document check: the project's own; a test may fail it. */
    std::function<bool (const juce::File&, juce::String*)> projectLoader;
    void clearProject();
    void rebuildCanvasFromProject();
    void restoreCanvasViewport (int attemptsLeft);
    void syncMasterKeyControls();

    //==============================================================================
    // Catalogue, palette and adding
    /** usePalette false: the catalogue as a menu at the mouse; true: the palette in mode (0 add, 1 find). */
    void showCanvasNodePicker (juce::Point<float> position, bool usePalette, int mode);
    void openNodePalette (int mode);
    NodePalette* findOpenPalette() const;
    /** What a catalogue id adds, at a graph position, with the picker's plug-in lists. */
    void addCatalogueItem (int id, juce::Point<float> position, const CataloguePluginLists& lists);
    /** Builds a new node of a built-in kind (a Pattern gets a factory clip, a Generator the master key). */
    std::unique_ptr<CompositionNode> makeBuiltInNode (const NodeCatalogue::BuiltInKind& kind) const;
    void assignNodeToCurrentGroup (CompositionNode* node);

    //==============================================================================
    // Connections
    /** Plug-in node to the lowest free Mixer channel (or the shown group's output). */
    void connectToMixer (CompositionNode* node);
    /** The node to the lowest free input of the shown group's Group Output. */
    void connectToGroupOutput (CompositionNode* node);
    /** Adds, wires and draws a port-0 connection. */
    void connectNodes (CompositionNode* source, CompositionNode* target);
    /** Adds, wires and draws one connection with its ports. */
    void addWiredConnection (CompositionNode* source, int sourcePort, CompositionNode* target, int targetPort);
    void updateRoutingAfterConnect (CompositionNode* source, CompositionNode* target);
    void createMixerNode();

    struct ConnectChoice
    {
        juce::String label;
        juce::Uuid target;
        int sourcePort = 0, targetPort = 0;
    };
    struct DisconnectChoice
    {
        juce::String label;
        juce::Uuid source, target;
        int sourcePort = 0, targetPort = 0;
    };
    std::vector<ConnectChoice> collectConnectChoices (CompositionNode* source) const;
    std::vector<DisconnectChoice> collectDisconnectChoices (CompositionNode* node) const;
    void applyConnectChoice (const juce::Uuid& source, const ConnectChoice& choice);
    void applyDisconnectChoice (const DisconnectChoice& choice);

    //==============================================================================
    // Clipboard, group and ungroup (the selection of the canvas)
    void copySelection();
    void cutSelection();
    void pasteFromClipboard();
    void groupSelection();
    void ungroupSelection();

    /** Creates nodes from a tree of saved node trees: new ids, shifted positions,
        unique names, groups and connections among them. idMap, when given,
        receives old id text -> new id text. */
    std::vector<CompositionNode*> createNodesFromXml (const juce::ValueTree& nodes,
                                                      std::map<juce::String, juce::String>* idMap = nullptr);

    /** Replaces the node by the catalogue's replacement id (5000 + built-in id,
        6000 + k instrument plug-ins, 7000 + k effect plug-ins). The new node is
        made first: when it cannot be made the old one stays and the status says so. */
    bool replaceNode (CompositionNode* node, int replaceId, const CataloguePluginLists& lists);
    /** A node's context menu (connect, delete, bypass, cable insertion, output, replacement); empty without its card. */
    juce::PopupMenu buildNodeContextMenu (const CompositionNode& node) const;
    /** The "Output" submenu of a node's context menu: the device output pairs its
        audio (and each extra pair of a plug-in) can go to; empty with one pair. */
    juce::PopupMenu buildOutputMenu (const CompositionNode& node) const;
    /** The same-kind replacements of a node, ids as replaceNode takes them. */
    juce::PopupMenu buildReplaceMenu (const CompositionNode& node) const;

    //==============================================================================
    // Preferences, recent files, recovery files and example projects
    // (MainComponentPreferences, MainComponentRecovery)
    /** Reads "preferences.xml" and applies it; the scale, window bounds and theme follow asynchronously. */
    void loadUserPreferences();
    /** Writes every preference (and the window's bounds, when in a window) to "preferences.xml". */
    void saveUserPreferences();
    /** Puts the window at the saved bounds (centred when they lie on no display), then maximises it. */
    void restoreWindowBounds (int x, int y, int width, int height);
    const UserPreferences& getPreferences() const noexcept { return preferences; }
    /** Changes the preferences, applies what shows and saves them. */
    void changePreferences (const std::function<void (UserPreferences&)>& change);
    /** Where the preferences, recent-files and recovery files live; the application's data folder. */
    juce::File getPreferencesFolder() const;

    void loadRecentFiles();
    void saveRecentFiles();
    void addToRecentFiles (const juce::File& file);
    /** Opens the entry after the unsaved-changes question, or drops it when the file is gone. */
    void openRecentFile (const juce::File& file);
    /** The same for entry index of getRecentFiles(); nothing for an index out of range. */
    void openRecentFile (int index);
    void clearRecentFiles();
    /** Newest first; what the recent-files menu lists. */
    const juce::Array<juce::File>& getRecentFiles() const noexcept { return recentFiles.getFiles(); }
    juce::String makePortablePath (const juce::File& file) const;
    juce::File expandPortablePath (const juce::String& text) const;

    juce::File getRecoveryFile() const;
    /** Deletes the current project's recovery file and the one last written. */
    void deleteRecoveryFile();
    /** Writes the recovery file now; false when that failed. */
    bool writeRecoveryFile();
    /** At start-up: offers what a run that did not close left in the recovery folder. */
    void offerRecoveryAtStart();
    /** Brings the graph of a recovery file back as unsaved changes of its project. */
    bool recoverProject (const RecoveryFiles::Pending& pending);

    /** The example projects' display names ("Neon Nights"), in the order loadDemoProject takes. */
    juce::StringArray getExampleProjectNames() const;
    void loadDemoProject (int index);

    // File drops, presets and the randomiser (MainComponentDrops, MainComponentRandomiser)
    /** A Pattern from a MIDI file at a canvas position; an unreadable file gets a message box. */
    void importMidiFileAt (const juce::File& file, juce::Point<float> position);
    /** A Waveform playing the file, wired to the first free Mixer channel. */
    void createWaveformFromFile (const juce::File& file, juce::Point<float> position);
    /** A Slicer with the file's audio (or REX loop) and its slices, wired to the Mixer. */
    void createSlicerFromFile (const juce::File& file, juce::Point<float> position);
    /** The node plays the file instead; a file without usable audio changes nothing and is reported. */
    void reloadWaveformAudio (const juce::File& file, CompositionNode* waveform);
    /** The same for a Slicer: new audio sliced at its transients, a REX loop with its own slices. */
    void reloadSlicerAudio (const juce::File& file, CompositionNode* slicer);
    /** The preset onto the selected node (of its own kind only), as one undo step. */
    void applyPresetToSelectedNode (const PresetInfo& preset);
    /** After the save question, replaces the project by a random playable one. */
    void randomizeProject();
    /** The randomiser itself, drawing from the given source (tests seed one). */
    void buildRandomProject (juce::Random& random);

    //==============================================================================
    // NodeCanvas::Listener
    void selectionChanged (CompositionNode*) override;
    void nodeDoubleClicked (CompositionNode*) override;
    void deleteNodes (CompositionNode*) override;
    void nodesDisconnected (CompositionNode* source, CompositionNode* target, int sourcePort, int targetPort) override;
    void nodesConnected (CompositionNode* source, CompositionNode* target) override;
    void canvasEdited (CompositionNode*) override;
    void nodePickerRequested (juce::Point<float>) override;
    void selectionCleared() override;
    void connectNodeRequested (CompositionNode*) override;
    void disconnectNodeRequested (CompositionNode*) override;
    void nodeContextMenuRequested (CompositionNode*) override;
    void beginGesture() override;
    void endGesture() override;

    //==============================================================================
    // Live input (MainComponentLive): recording, the computer keyboard, panic
    /** Pushes an undo snapshot, then records notes played live into the Pattern or Rhythm. */
    void armNoteRecord (CompositionNode* node);
    void disarmNoteRecord();
    bool isNoteRecordArmed() const;
    void toggleCountIn();
    bool isCountInEnabled() const;
    /** Play, with a four-beat count-in when a node is armed and the count-in is on. */
    void startTransport();
    /** Captures the audio of the first audio source connected into the Waveform or Slicer. */
    void startAudioRecord (CompositionNode* node);
    /** Stops the take and posts finishAudioRecord (which writes and loads it). */
    void stopAudioRecord();
    void finishAudioRecord();
    bool isAudioRecording() const;
    /** The last take written, for the status and tests. */
    juce::File getLastAudioTake() const;
    void toggleQwertyKeyboard();
    bool isQwertyInputOn() const noexcept { return qwertyInputOn; }
    void updateOctaveDisplay();
    /** The on-screen keyboard strip, or null before the computer keyboard was first switched on. */
    ComputerKeyboardStrip* getKeyboardStrip() const noexcept { return keyboardStrip.get(); }
    /** Stops the transport, silences every instrument and MIDI output, and the MIDI output device. */
    void panic();
    void midiPanic() { panic(); }
    /** A live note for the node of the canvas's primary selection. */
    void playNoteOnSelectedNode (int pitch, float velocity, bool isNoteOn);
    /** The result of the instrument or effect selector: the item is added and joins
        the node that was selected when the selector opened (none: it stands alone).
        An effect goes between that node and the Mixer (or after it); an instrument
        or MIDI effect is played by a note source. */
    void addFromSelector (int id, const CataloguePluginLists& lists, const juce::Uuid& selectedWhenOpened);
    void wireToSelectorTarget (CompositionNode* added);
    /** The command of a key press; none for letters and digits without modifiers
        while the computer keyboard plays (they are its note keys). */
    juce::String commandForKeyPress (const juce::KeyPress& key) const;
    /** After no command took a key: true for a note key while the computer keyboard plays. */
    bool consumesQwertyNoteKey (const juce::KeyPress& key) const;
    bool keyStateChanged (bool isKeyDown, juce::Component*) override;
    bool keyStateChanged (bool isKeyDown) override;

    //==============================================================================
    // Menu bar and shortcut commands (MainComponentMenuActions)
    /** Carries out a named command of the shortcut map ("playStop", "copy", ...); false when unknown. */
    bool runCommand (const juce::String& command);
    /** The shortcut map's command for a key press, empty for none. */
    juce::String getCommandForKeyPress (const juce::KeyPress&) const;
    KeyboardShortcuts& getKeyboardShortcuts() noexcept { return shortcuts; }
    /** Creates the menu model (replacing any previous one) and shows the menu bar. */
    void createMenuBar();
    juce::MenuBarComponent& getMenuBar() noexcept { return menuBar; }
    KalvoMenuModel* getMenuModel() const noexcept { return menuModel.get(); }
    /** What the menus show, read afresh whenever one opens. */
    MenuState getMenuState() const;
    /** The selection's nodes go to deletion one by one, from a copy of the selection. */
    void deleteSelectedNodes();
    void zoomInAroundCentre();
    void zoomOutAroundCentre();
    void zoomCanvasToFit();
    void openAudioSettings();
    void showLogsFolder();
    void quitApplication();
    // Actions that arrive with their features; until then each says so in the status line.
    void exportAudio();
    void exportSelection();
    void showSongStructureDialog();
    void showMidiSettings();
    void showOscSettings();
    void showPluginSettings();
    void showShortcutSettings();
    void setMtsMode (int mode);
    void resetMtsTuning();
    void toggleModulationPanel();
    void togglePerformanceView();
    void toggleArrangementView();
    void toggleMixerPanel();
    void togglePresetBrowser();
    void toggleCheckForUpdatesOnLaunch();
    void toggleAskToSendCrashReports();
    void toggleQwertyInput();
    void recallScene (int number);
    void saveScene (int number);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    bool keyPressed (const juce::KeyPress&) override;

    juce::TextButton& getOverflowButton() noexcept { return overflowButton; }
    const std::vector<ToolbarOverflowEntry>& getToolbarOverflow() const noexcept { return toolbarOverflow; }
    juce::PopupMenu buildToolbarOverflowMenu() const;
    void applyToolbarOverflowChoice (int result);
    juce::ComboBox& getKeyRootBox() noexcept { return keyRootBox; }
    juce::ComboBox& getKeyScaleBox() noexcept { return keyScaleBox; }


    //==============================================================================
    // Application dialogs and the crash-report offer (MainComponentDialogs.cpp)
    /** The online documentation in the browser, else the built-in manual in a window. */
    void showDocumentation();
    void startUpdateCheck (bool interactive);
    void handleUpdateCheckResult (const UpdateChecker::Result& result, bool interactive);
    void openDownloadPage();
    void showAboutDialog();
    void showProjectDetailsDialog();
    /** The greeting with the example projects; its start-up choice saves "welcomeShown". */
    void showWelcomeDialog();
    /** Shows the greeting unless "welcomeShown" is set. */
    void showWelcomeIfNeeded();
    /** Adds the components missing for the project's nodes and connections, then pushes an undo snapshot. */
    void syncCanvasWithProject();
    /** Offers the newest crash report of an earlier run, when there is one and the user wants to be asked. */
    void offerToSendCrashReport();
    /** The newer version a check found (the Help menu offers its download); empty before. */
    const juce::String& getAvailableUpdateVersion() const noexcept { return availableUpdateVersion; }
    AppDialogSettings& getDialogSettings() noexcept { return dialogSettings; }
    /** One-off calls that go with the window (start-up checks, plug-in load retries). */
    DelayedCalls& getDelayedCalls() noexcept { return delayedCalls; }

    //==============================================================================
    // Theme, UI scale and microtuning (MainComponentViewActions.cpp)
    /** Applies a colour theme to every window and saves the preferences. */
    void setTheme (int themeId);
    /** The same without saving (a theme the preferences restore). */
    void applyTheme (int themeId);
    /** Clamps to 0.5..2.0 and scales the whole content; saves when set by the user. */
    void setUiScale (float scale, bool setByUser);
    juce::PopupMenu createTuningMenu() const;
    /** Switches the MTS-ESP mode (0 off, 1 client, 2 master) and reports it in the status line. */
    void setTuningMode (int mode);
    void loadMTSSCLFile();
    void loadMTSKBMFile();
    /** What a load does with the file chosen: a missing file changes nothing. */
    void applyChosenTuningFile (const juce::File& file, bool scaleFile);
    void resetTuningTo12Tet();

private:
    void timerCallback() override;
    void launchTuningFileChooser (bool scaleFile);
    void sendCrashReport (const juce::String& body, const juce::StringArray& headers);
    /** The crash-report offer and, when switched on, the silent update check, a while after start-up. */
    void scheduleStartupChecks();
    void setupLiveInputs();
    void releaseLiveInputs();
    void applyFreshSessionDefaults();
    bool replaceProjectContents (const juce::ValueTree& tree, juce::String& failure);
    void setupCanvas();
    void setupDropHandlers();
    void addDroppedNode (CompositionNode* node);
    /** Playback as it was, the status line, the log and the import warning box. */
    void reportFailedReload (const juce::File& file, bool wasPlaying, const juce::String& reason = {});
    void setupToolbarAndMasterKeyControls();
    void layoutToolbar (juce::Rectangle<int> inner);
    void showToolbarOverflowMenu();
    void showNodeMenu (int which);
    void applyMasterKeyBoxes (bool rootChanged);
    void applyToolbarThemeColours();
    CataloguePluginLists collectPluginLists() const;
    NodeCatalogue::Options catalogueOptions() const;
    void runFind (int id, const std::vector<juce::Uuid>& nodeIds);
    CompositionNode* createNodeFromXml (const juce::ValueTree& tree, const juce::String& newId);
    CompositionNode* createReplacement (int replaceId, const CataloguePluginLists& lists, juce::Point<float> position,
                                        const juce::String& groupId);
    void announce (const juce::String& text);
    void removeNodeEverywhere (CompositionNode* node);
    void moveMixerReturnsForGrowth (int oldCount, int newCount);
    bool isMixer (const CompositionNode* node) const;
    juce::Array<juce::PluginDescription> knownPlugins() const;
    void notAvailableYet (const juce::String& action);
    static juce::Rectangle<int> menuBarBoundsFor (juce::Rectangle<int> topStrip);

    KeyboardShortcuts shortcuts; // before everything that looks keys up

    struct ShortcutSaver : public KeyboardShortcuts::Listener
    {
        std::function<void()> changed;
        void shortcutsChanged() override
        {
            if (changed)
                changed();
        }
    };
    ShortcutSaver shortcutSaver;

    // Created in this order and released in reverse: the project uses the engine.
    std::unique_ptr<KalvoEngine> engineHost;
    std::unique_ptr<KalvoProject> project;
    std::unique_ptr<ControlInputs> controlInputs; // uses the project; goes before it
    std::unique_ptr<NodeCanvas> canvas; // shows the project's nodes; goes before the project

    MixerNode* mixerNode = nullptr;
    ProjectHistory history;
    bool editedSinceSnapshot = false;

    juce::TextButton overflowButton { juce::String::charToString ((juce::juce_wchar) 0xE5D4) };
    juce::TextButton canvasTab { "Canvas" };
    juce::TextButton modulesButton { juce::String::charToString ((juce::juce_wchar) 0xE871) + " Modules" };
    juce::TextButton instrumentsButton { juce::String::charToString ((juce::juce_wchar) 0xE405) + " Instruments" };
    juce::TextButton effectsButton { juce::String::charToString ((juce::juce_wchar) 0xE429) + " Effects" };
    juce::ComboBox keyRootBox, keyScaleBox;
    juce::Label statusLabel, cpuLabel;
    std::vector<ToolbarOverflowEntry> toolbarOverflow;
    juce::Rectangle<int> toolbarArea, statusArea;
    std::vector<int> separatorPositions;

    CmdClickResetListener ctrlClickReset;
    std::unique_ptr<KalvoMenuModel> menuModel; // outlives the bar that shows it
    juce::MenuBarComponent menuBar;

    std::unique_ptr<AudioTakeRecording> audioTakes;
    std::unique_ptr<ComputerKeyboardStrip> keyboardStrip; // created when first shown
    bool qwertyInputOn = false;
    juce::Uuid selectorTargetId = juce::Uuid::null(); // while a selector's result is added

    WorkspaceToggles workspace;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    bool audioFailureReported = false;

    float uiScale = 1.0f;

    void applyPreferencesToComponents();
    /** The dialogs keep their own copy of four preferences; these keep the two in step. */
    void copyPreferencesToDialogSettings();
    void dialogSettingsChanged();
    void writeRecoveryFileIfDue();
    bool loadProjectFrom (const juce::File& source, const juce::File& projectFile);
    UserPreferences preferences;
    RecentFilesList recentFiles;
    PortablePaths portablePaths;
    static double recoveryIntervalMs();
    RecoverySchedule recoverySchedule { recoveryIntervalMs() };
    juce::File lastRecoveryFile;
    juce::File offeredRecoveryFile; // kept by the loads while the start-up offer is open

    AppDialogSettings dialogSettings;
    DelayedCalls delayedCalls;
    juce::String availableUpdateVersion;
    std::shared_ptr<juce::FileChooser> tuningFileChooser; // outlives the asynchronous chooser
    bool openingLaunchFile = false;
    juce::File currentProjectFile;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

} // namespace kalvo
