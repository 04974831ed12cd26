#pragma once

#include "ui/commands/MenuState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

namespace kalvo
{

class AppDialogs;
class AppearanceActions;
class ClipboardActions;
class ConnectionActions;
class ControlInputs;
class GroupActions;
class KalvoEngine;
class KalvoProject;
class KeyboardShortcuts;
class LiveInput;
class NodeCanvas;
class NodeDeletion;
class NodePicker;
class PreferencesController;
class ProjectFiles;
class RecentProjects;
class SidePanels;
class StatusSink;
class TuningActions;
class UndoController;

/** The named commands of the keyboard shortcuts ("playStop", "copy", ...), the
    state the menus show when they open, and the small actions that only the
    menus and keys reach (zoom, the logs folder, quitting). It knows the
    controllers the commands run on; the commands themselves stay theirs.
    Message thread only. */
class CommandActions
{
public:
    /** Everything the commands and the menus reach; none is owned, all outlive this. */
    struct Controllers
    {
        KalvoEngine& engine;
        KalvoProject& project;
        NodeCanvas& canvas;
        KeyboardShortcuts& shortcuts;
        StatusSink& status;
        UndoController& undo;
        ProjectFiles& files;
        RecentProjects& recent;
        ClipboardActions& clipboard;
        GroupActions& groups;
        NodeDeletion& deletion;
        ConnectionActions& connections;
        NodePicker& picker;
        LiveInput& live;
        ControlInputs& inputs;
        SidePanels& sides;
        PreferencesController& preferences;
        AppearanceActions& appearance;
        TuningActions& tuning;
        AppDialogs& dialogs;
    };

    static constexpr float zoomStep = 1.25f;

    explicit CommandActions (Controllers controllers);

    /** Carries out a named command of the shortcut map; false when unknown or not possible now
        (a command with nothing to act on, such as "connectNode" without a selection, is still taken). */
    bool runCommand (const juce::String& command);
    /** A command from the song or performance view: as runCommand, except that "playStop"
        starts as the transport's play button does, with the count-in when a node is armed. */
    bool runFullWindowViewCommand (const juce::String& command);
    /** Stops when playing, else plays: with the count-in when a node is armed and asked for,
        else at once (the canvas's key). */
    void playStop (bool countInWhenArmed);
    /** The shortcut map's command for a key press, empty for none. */
    juce::String getCommandForKeyPress (const juce::KeyPress&) const;
    /** What the menus show, read afresh whenever one opens. */
    MenuState getMenuState() const;

    void zoomInAroundCentre();
    void zoomOutAroundCentre();
    void zoomCanvasToFit();
    void openAudioSettings();
    /** Opens the engine host's plug-in list, from which plug-ins are scanned. */
    void openPluginScanner();
    void showLogsFolder();
    /** File > "Quit Kalvo" and its key: hands the request to onQuitRequested. */
    void quitApplication();
    void toggleCheckForUpdatesOnLaunch();
    void toggleAskToSendCrashReports();

    /** The export window for the whole project, or for the selected nodes' tracks. */
    void exportAudio();
    void exportSelection();
    void showMidiSettings();
    void showOscSettings();
    void showPluginSettings();
    void showShortcutSettings();

    void showSongStructureDialog();
    void toggleModulationPanel();
    void togglePerformanceView();
    void toggleArrangementView();
    void toggleMixerPanel();
    void togglePresetBrowser();
    void recallScene (int number);
    void saveScene (int number);

    const Controllers& getControllers() const noexcept { return c; }

    /** Opens or closes the performance view (set by the window). */
    std::function<void()> onTogglePerformanceView;
    /** Opens or closes the song view (set by the window). */
    std::function<void()> onToggleArrangementView;
    /** The song-structure generator added nodes behind the canvas's back: the canvas and
        the panels catch up (set by the window). */
    std::function<void()> onGraphChangedBehindCanvas;
    /** The fade in beats of a scene recalled by a key (set by the window; none: 0). */
    std::function<double()> sceneFadeBeats;
    /** Asks to quit: the application's own request, which first offers to save. */
    std::function<void()> onQuitRequested = []
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    };

private:
    void openExport (const juce::Array<juce::Uuid>& nodeIds);
    void runOnSelectedNode (const juce::String& command);

    Controllers c;
    std::map<juce::String, std::function<void()>> actions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandActions)
};

} // namespace kalvo
