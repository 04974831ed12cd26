#include "ui/window/CommandActions.h"

#include "base/FactoryResources.h"
#include "base/Logger.h"
#include "composition/nodes/CompositionNode.h"
#include "core/control/ControlInputs.h"
#include "core/host/KalvoEngine.h"
#include "core/project/KalvoProject.h"
#include "platform/MTSManager.h"
#include "ui/canvas/NodeCanvas.h"
#include "ui/commands/KeyboardShortcuts.h"
#include "ui/commands/MenuContents.h"
#include "ui/dialogs/AudioExportPanel.h"
#include "ui/dialogs/EngineDialogs.h"
#include "ui/look/KalvoTheme.h"
#include "ui/settings/MidiSettingsPanel.h"
#include "ui/settings/OscSettingsPanel.h"
#include "ui/settings/PluginSettingsPanel.h"
#include "ui/song/SongStructureDialog.h"
#include "ui/settings/ShortcutEditorPanel.h"
#include "ui/widgets/InstrumentPortraitPreferences.h"
#include "ui/window/AppDialogs.h"
#include "ui/window/AppearanceActions.h"
#include "ui/window/ClipboardActions.h"
#include "ui/window/ConnectionActions.h"
#include "ui/window/GroupActions.h"
#include "ui/window/LiveInput.h"
#include "ui/window/NodeDeletion.h"
#include "ui/window/NodePicker.h"
#include "ui/window/PreferencesController.h"
#include "ui/window/ProjectFiles.h"
#include "ui/window/RecentProjects.h"
#include "ui/window/SidePanels.h"
#include "ui/window/StatusSink.h"
#include "ui/window/UndoController.h"

namespace kalvo
{

CommandActions::CommandActions (Controllers controllers) : c (controllers)
{
    actions = {
        { "newProject", [this] { c.files.newProject(); } },
        { "openProject", [this] { c.files.openProject(); } },
        { "saveProject", [this] { c.files.saveProject(); } },
        { "saveProjectAs", [this] { c.files.saveProjectWithChooser(); } },
        { "exportAudio", [this] { exportAudio(); } },
        { "audioSettings", [this] { openAudioSettings(); } },
        { "midiSettings", [this] { showMidiSettings(); } },
        { "quit", [this] { quitApplication(); } },
        { "oscSettings", [this] { showOscSettings(); } },
        { "undo", [this] { c.undo.undo(); } },
        { "redo", [this] { c.undo.redo(); } },
        { "copy", [this] { c.clipboard.copySelection(); } },
        { "cut", [this] { c.clipboard.cutSelection(); } },
        { "paste", [this] { c.clipboard.pasteFromClipboard(); } },
        { "deleteNode", [this] { c.deletion.deleteSelectedNodes(); } },
        { "groupNodes", [this] { c.groups.groupSelection(); } },
        { "ungroupNode", [this] { c.groups.ungroupSelection(); } },
        { "panic", [this] { c.live.panic(); } },
        { "zoomIn", [this] { zoomInAroundCentre(); } },
        { "zoomOut", [this] { zoomOutAroundCentre(); } },
        { "zoomToFit", [this] { zoomCanvasToFit(); } },
        { "toggleModPanel", [this] { toggleModulationPanel(); } },
        { "toggleMixer", [this] { toggleMixerPanel(); } },
        { "togglePresets", [this] { togglePresetBrowser(); } },
        { "toggleTooltips", [this] { c.preferences.toggleTooltips(); } },
        { "showDocs", [this] { c.dialogs.showDocumentation(); } },
        { "togglePerformance", [this] { togglePerformanceView(); } },
        { "toggleArrangement", [this] { toggleArrangementView(); } },
        { "toggleQwerty", [this] { c.live.toggleQwertyKeyboard(); } },
        { "showNodePalette", [this] { c.picker.openNodePalette (NodePicker::addMode); } },
        { "findGraphNode", [this] { c.picker.openNodePalette (NodePicker::findMode); } },
        { "resetView", [this] { c.canvas.resetView(); } },
        { "toggleMinimap", [this] { c.canvas.toggleMinimap(); } },
        { "playStop", [this] { playStop (false); } },
    };
}

juce::String CommandActions::getCommandForKeyPress (const juce::KeyPress& key) const
{
    return c.shortcuts.getCommandForKeyPress (key);
}

bool CommandActions::runCommand (const juce::String& command)
{
    if (const auto found = actions.find (command); found != actions.end())
    {
        found->second();
        return true;
    }

    // Taken also when there is nothing to do, so that the key goes nowhere else.
    if (command == "exitGroupView")
    {
        if (c.canvas.getCurrentGroupId().isNotEmpty())
            c.canvas.exitGroupView();
        return true;
    }

    if (command == "connectNode" || command == "disconnectNode")
    {
        runOnSelectedNode (command);
        return true;
    }

    for (const auto* prefix : { "recallScene", "saveScene" })
        if (command.startsWith (prefix))
        {
            const auto number = command.fromFirstOccurrenceOf (prefix, false, false).getIntValue();
            if (number < 1 || number > SceneManager::numSlots)
                return false;
            command.startsWith ("recall") ? recallScene (number) : saveScene (number);
            return true;
        }

    return false;
}

bool CommandActions::runFullWindowViewCommand (const juce::String& command)
{
    if (command == "playStop")
    {
        playStop (true);
        return true;
    }

    return runCommand (command);
}

void CommandActions::playStop (bool countInWhenArmed)
{
    if (c.project.isPlaying())
        c.project.stop();
    else if (countInWhenArmed)
        c.live.startTransport();
    else
        c.project.play();

    c.status.setStatus (c.project.isPlaying() ? "Playing" : "Stopped");
}

void CommandActions::runOnSelectedNode (const juce::String& command)
{
    auto* primary = c.canvas.getPrimarySelection();
    if (primary == nullptr || primary->getNode() == nullptr)
        return;

    if (command == "connectNode")
        c.connections.connectNodeRequested (primary->getNode());
    else
        c.connections.disconnectNodeRequested (primary->getNode());
}

MenuState CommandActions::getMenuState() const
{
    MenuState state;

    for (const auto& demo : resources::listFiles (resources::Kind::demoProjects))
        state.demoProjects.add (demo.name);

    state.canUndo = c.undo.canUndo();
    state.canRedo = c.undo.canRedo();

    for (const auto* component : c.canvas.getSelection())
        if (component != nullptr && component->getNode() != nullptr)
            state.selection.push_back (component->getNode()->getType());

    const auto* primary = c.canvas.getPrimarySelection();
    state.primaryIsGroup =
        primary != nullptr && primary->getNode() != nullptr && primary->getNode()->getType() == NodeType::group;
    state.minimapVisible = c.canvas.isMinimapVisible();
    state.modulationPanelVisible = c.sides.isModulationPanelShown();
    state.mixerVisible = c.sides.isMixerPanelShown();
    state.presetBrowserVisible = c.sides.isPresetBrowserShown();

    state.theme = KalvoTheme::getThemeId();
    state.uiScale = c.appearance.getUiScale();

    const auto portraits = InstrumentPortraitPreferences::instance();
    const auto& choices = MenuContents::getPortraitChoices();
    for (size_t i = 0; i < choices.size(); ++i)
        state.portraitsVisible[i] = portraits->isVisible (choices[i].instrumentId);

    if (auto* app = juce::JUCEApplicationBase::getInstance())
        state.applicationName = app->getApplicationName();

    const auto& recent = c.recent.getFiles();
    for (int i = 0; i < recent.size(); ++i)
        if (recent[i].existsAsFile())
            state.recentFiles.push_back ({ i, recent[i].getFileName() });

    const auto& settings = c.dialogs.getDialogSettings();
    state.countInEnabled = c.live.isCountInEnabled();
    state.tuningMode = c.project.getMtsMode();
    state.scaleName = c.project.getMtsScaleName();
    state.tuningClients = MTSManager::instance().getNumClients();
    state.tooltipsEnabled = c.preferences.getPreferences().tooltipsEnabled;
    state.newerVersion = c.dialogs.getAvailableUpdateVersion();
    state.checkForUpdatesOnLaunch = settings.checkForUpdatesOnLaunch;
    state.askToSendCrashReports = settings.askToSendCrashReports;
    return state;
}

//==============================================================================
void CommandActions::zoomInAroundCentre()
{
    c.canvas.setZoom (c.canvas.getZoom() * zoomStep, c.canvas.getLocalBounds().getCentre().toFloat());
}

void CommandActions::zoomOutAroundCentre()
{
    c.canvas.setZoom (c.canvas.getZoom() / zoomStep, c.canvas.getLocalBounds().getCentre().toFloat());
}

void CommandActions::zoomCanvasToFit() { c.canvas.zoomToFit(); }

void CommandActions::openAudioSettings() { showAudioSettings (c.engine); }

void CommandActions::openPluginScanner() { showPluginList (c.engine); }

void CommandActions::showLogsFolder()
{
    const auto folder = Logger::getLogDirectory();

    if (! folder.createDirectory())
    {
        KALVO_LOG_WARN ("Cannot create the logs folder %s", folder.getFullPathName().toRawUTF8());
        c.status.setStatus ("Cannot create the logs folder");
        return;
    }

    folder.startAsProcess();
}

void CommandActions::quitApplication()
{
    if (onQuitRequested)
        onQuitRequested();
}

void CommandActions::toggleCheckForUpdatesOnLaunch()
{
    c.preferences.changePreferences ([] (UserPreferences& p)
                                     { p.checkForUpdatesOnLaunch = ! p.checkForUpdatesOnLaunch; });
}

void CommandActions::toggleAskToSendCrashReports()
{
    c.preferences.changePreferences ([] (UserPreferences& p) { p.askToSendCrashReports = ! p.askToSendCrashReports; });
}

void CommandActions::exportAudio() { openExport ({}); }

void CommandActions::exportSelection()
{
    juce::Array<juce::Uuid> ids;

    for (auto* component : c.canvas.getSelection())
        if (auto* node = component->getNode())
            ids.add (node->getId());

    if (ids.isEmpty())
    {
        c.status.setStatus ("Export Selection: select the nodes to export first");
        return;
    }

    openExport (ids);
}

void CommandActions::openExport (const juce::Array<juce::Uuid>& nodeIds)
{
    AudioExportPanel::Options options;
    options.nodeIds = nodeIds;
    const auto& file = c.files.getCurrentProjectFile();

    if (file != juce::File())
    {
        options.suggestedName = file.getFileNameWithoutExtension();
        options.initialFolder = file.getParentDirectory();
    }

    showAudioExportDialog (c.project, std::move (options), &c.canvas,
                           [&status = c.status] (const juce::String& text) { status.setStatus (text); });
}

void CommandActions::showMidiSettings()
{
    showMidiSettingsDialog (c.inputs.getMidiInput(), c.inputs.getCCBindings(), &c.canvas);
}

void CommandActions::showOscSettings() { showOscSettingsDialog (c.inputs.getOscService(), &c.canvas); }

void CommandActions::showPluginSettings()
{
    auto& engine = c.engine.getEngine();
    showPluginSettingsDialog (engine.getPluginManager().pluginFormatManager,
                              engine.getPropertyStorage().getPropertiesFile(), &c.canvas);
}

void CommandActions::showShortcutSettings() { showShortcutEditorDialog (c.shortcuts, &c.canvas); }

void CommandActions::showSongStructureDialog()
{
    auto& status = c.status;
    // The generator's bass, pad and their chains get cards and strips before the undo step.
    SongStructureDialog::show (
        &c.project, &c.canvas, [&status] { status.setStatus ("Song structure generated"); },
        [this]
        {
            if (onGraphChangedBehindCanvas)
                onGraphChangedBehindCanvas();
            c.undo.pushUndoSnapshot();
        });
}
void CommandActions::toggleModulationPanel() { c.sides.toggleModulationPanel(); }
void CommandActions::togglePerformanceView()
{
    if (onTogglePerformanceView)
        onTogglePerformanceView();
}

void CommandActions::toggleArrangementView()
{
    if (onToggleArrangementView)
        onToggleArrangementView();
}
void CommandActions::toggleMixerPanel() { c.sides.toggleMixerPanel(); }
void CommandActions::togglePresetBrowser() { c.sides.togglePresetBrowser(); }
// Scene n (1..16) is slot n - 1, recalled with the fade the window chose.
void CommandActions::recallScene (int number)
{
    if (auto& scenes = c.project.getSceneManager(); scenes.hasScene (number - 1))
    {
        scenes.triggerScene (number - 1, c.project, sceneFadeBeats ? sceneFadeBeats() : 0.0);
        c.sides.refreshModulation (false);
    }
}

void CommandActions::saveScene (int number) { c.project.getSceneManager().storeScene (number - 1, c.project); }

} // namespace kalvo
