/*
 * Serves the menus and keyboard commands of the main window. getMenuState() collects what the
 * menus need to display into one value, and runCommand() turns a command name into a method call
 * and reports whether it was handled. Below them are the actions themselves, which work on the
 * canvas, the selection, the preferences or the application. Actions whose feature does not exist
 * yet go through notAvailableYet(), so they still give the user an answer.
 */
#include "ui/MainComponent.h"

#include "base/Logger.h"
#include "base/FactoryResources.h"
#include "core/host/KalvoEngine.h"
#include "ui/dialogs/EngineDialogs.h"
#include "core/project/KalvoProject.h"
#include "platform/MTSManager.h"
#include "ui/KalvoMenuModel.h"
#include "ui/commands/MenuContents.h"
#include "ui/look/KalvoTheme.h"
#include "ui/widgets/InstrumentPortraitPreferences.h"

namespace kalvo
{

namespace
{
// Zooming in multiplies by this and zooming out divides by it, so one step each way cancels out:
// 1.0 becomes 1.25 and then 1.0 again, within the limits of the canvas.
constexpr float zoomStep = 1.25f;
constexpr int menuBarMaxWidth = 260, menuBarHeight = 24;
} // namespace

//==============================================================================
void MainComponent::createMenuBar()
{
    // Assigning the new model destroys the previous one. The menu bar keeps a plain pointer to its
    // model, so it is detached first and attached again afterwards.
    menuBar.setModel (nullptr);
    menuModel = std::make_unique<KalvoMenuModel> (*this);
    menuBar.setModel (menuModel.get());
    menuBar.setTitle ("Main menu");
    addAndMakeVisible (menuBar);
}

// Takes a third of the strip, up to 260 pixels: a strip of 600 gives 200, a strip of 900 gives
// 260. The left edge stays in place, because the second call keeps the width and so only centres
// the bar vertically.
juce::Rectangle<int> MainComponent::menuBarBoundsFor (juce::Rectangle<int> topStrip)
{
    const auto width = std::min (topStrip.getWidth() / 3, menuBarMaxWidth);
    return topStrip.withWidth (width).withSizeKeepingCentre (width, menuBarHeight);
}

// Returns a fresh value on each call, so the menus do not hold on to nodes or files. Fields whose
// source is missing, such as the canvas, keep their defaults.
MenuState MainComponent::getMenuState() const
{
    MenuState state;

    for (const auto& demo : resources::listFiles (resources::Kind::demoProjects))
        state.demoProjects.add (demo.name);

    state.canUndo = history.canUndo();
    state.canRedo = history.canRedo();

    if (canvas != nullptr)
    {
        // A node appears here by its type alone, one entry per selected node, duplicates included.
        for (const auto* component : canvas->getSelection())
            if (component != nullptr && component->getNode() != nullptr)
                state.selection.push_back (component->getNode()->getType());

        const auto* primary = canvas->getPrimarySelection();
        state.primaryIsGroup =
            primary != nullptr && primary->getNode() != nullptr && primary->getNode()->getType() == NodeType::group;
        state.minimapVisible = canvas->isMinimapVisible();
    }

    state.theme = KalvoTheme::getThemeId();
    state.uiScale = uiScale;

    // There is no model before createMenuBar() has run. The loop index ties portraitsVisible to
    // the order of the portrait choices, so both must use the same order.
    if (menuModel != nullptr)
    {
        const auto& choices = MenuContents::getPortraitChoices();
        for (size_t i = 0; i < choices.size(); ++i)
            state.portraitsVisible[i] = menuModel->getPortraitPreferences().isVisible (choices[i].instrumentId);
    }

    if (auto* app = juce::JUCEApplicationBase::getInstance())
        state.applicationName = app->getApplicationName();

    // Files that no longer exist are left out, but the others keep their index in the full list.
    // If the second of three files is gone, the entries carry 0 and 2, and a choice still opens
    // the right file.
    const auto& recent = getRecentFiles();
    for (int i = 0; i < recent.size(); ++i)
        if (recent[i].existsAsFile())
            state.recentFiles.push_back ({ i, recent[i].getFileName() });

    state.countInEnabled = isCountInEnabled();
    state.tuningMode = project->getMtsMode();
    state.scaleName = project->getMtsScaleName();
    state.tuningClients = MTSManager::instance().getNumClients();
    state.tooltipsEnabled = preferences.tooltipsEnabled;
    state.newerVersion = availableUpdateVersion;
    state.checkForUpdatesOnLaunch = dialogSettings.checkForUpdatesOnLaunch;
    state.askToSendCrashReports = dialogSettings.askToSendCrashReports;
    // The panels are not built yet: they read as hidden.
    return state;
}

//==============================================================================
juce::String MainComponent::getCommandForKeyPress (const juce::KeyPress& key) const
{
    return shortcuts.getCommandForKeyPress (key);
}

// Returns true when the command was recognised and carried out, and false when the name is unknown
// or the command does not apply at the moment. The table is searched first; commands that depend
// on state or carry a number follow below it.
bool MainComponent::runCommand (const juce::String& command)
{
    using Action = void (MainComponent::*)();

    // A command that maps to a method without arguments needs just a row here. The names are
    // compared as whole strings, including case.
    static const std::pair<const char*, Action> actions[] = {
        { "newProject", &MainComponent::newProject },
        { "openProject", &MainComponent::openProject },
        { "saveProject", &MainComponent::saveProject },
        { "saveProjectAs", &MainComponent::saveProjectWithChooser },
        { "exportAudio", &MainComponent::exportAudio },
        { "audioSettings", &MainComponent::openAudioSettings },
        { "midiSettings", &MainComponent::showMidiSettings },
        { "undo", &MainComponent::undo },
        { "redo", &MainComponent::redo },
        { "copy", &MainComponent::copySelection },
        { "cut", &MainComponent::cutSelection },
        { "paste", &MainComponent::pasteFromClipboard },
        { "deleteNode", &MainComponent::deleteSelectedNodes },
        { "groupNodes", &MainComponent::groupSelection },
        { "ungroupNode", &MainComponent::ungroupSelection },
        { "panic", &MainComponent::panic },
        { "zoomIn", &MainComponent::zoomInAroundCentre },
        { "zoomOut", &MainComponent::zoomOutAroundCentre },
        { "zoomToFit", &MainComponent::zoomCanvasToFit },
        { "toggleModPanel", &MainComponent::toggleModulationPanel },
        { "toggleMixer", &MainComponent::toggleMixerPanel },
        { "togglePresets", &MainComponent::togglePresetBrowser },
        { "toggleTooltips", &MainComponent::toggleTooltips },
        { "showDocs", &MainComponent::showDocumentation },
        { "togglePerformance", &MainComponent::togglePerformanceView },
        { "toggleArrangement", &MainComponent::toggleArrangementView },
        { "toggleQwerty", &MainComponent::toggleQwertyInput },
    };

    for (const auto& [name, action] : actions)
        if (command == name)
        {
            (this->*action)();
            return true;
        }

    if (command == "playStop")
    {
        if (project->isPlaying())
            project->stop();
        else
            project->play();
        // The state is read again after the call, so the message tells what the transport really
        // does, even if play() did not start it.
        setStatus (project->isPlaying() ? "Playing" : "Stopped");
        return true;
    }

    if (command == "showNodePalette" || command == "findGraphNode")
    {
        openNodePalette (command == "findGraphNode" ? 1 : 0);
        return true;
    }

    if (command == "exitGroupView")
    {
        // At the top level there is no group to leave, so the command counts as not handled.
        if (canvas->getCurrentGroupId().isEmpty())
            return false;
        canvas->exitGroupView();
        return true;
    }

    if (command == "resetView" || command == "toggleMinimap")
    {
        command == "resetView" ? canvas->resetView() : canvas->toggleMinimap();
        return true;
    }

    if (command == "connectNode" || command == "disconnectNode")
    {
        auto* primary = canvas->getPrimarySelection();
        // Both commands need a node to start from. Without one they count as not handled.
        if (primary == nullptr || primary->getNode() == nullptr)
            return false;
        command == "connectNode" ? connectNodeRequested (primary->getNode())
                                 : disconnectNodeRequested (primary->getNode());
        return true;
    }

    // The scene number is the text after the prefix: "recallScene10" gives 10. A bare "saveScene"
    // has no digits and gives 0, which the range check from 1 to 10 rejects.
    for (const auto* prefix : { "recallScene", "saveScene" })
        if (command.startsWith (prefix))
        {
            const auto number = command.fromFirstOccurrenceOf (prefix, false, false).getIntValue();
            if (number < 1 || number > 10)
                return false;
            command.startsWith ("recall") ? recallScene (number) : saveScene (number);
            return true;
        }

    return false;
}

//==============================================================================
void MainComponent::deleteSelectedNodes()
{
    const auto& selection = canvas->getSelection();

    // With fewer than two selected components the primary selection decides, and nothing happens
    // if it has no node. This path opens no gesture of its own.
    if (selection.size() < 2)
    {
        if (auto* primary = canvas->getPrimarySelection(); primary != nullptr && primary->getNode() != nullptr)
            deleteNodes (primary->getNode());
        return;
    }

    // Every deletion changes the selection: work from the node ids taken first.
    std::vector<juce::Uuid> ids;
    for (const auto* component : selection)
        if (component != nullptr && component->getNode() != nullptr)
            ids.push_back (component->getNode()->getId());

    // One Delete is one undo step.
    beginGesture();
    // Each node is looked up again by its id, because an earlier deletion in this loop may have
    // removed it too. Such an id is skipped.
    for (const auto& id : ids)
        if (auto* node = project->findNode (id))
            deleteNodes (node);
    endGesture();
}

// The second argument is the point the zoom is centred on, here the middle of the visible canvas
// in its own coordinates.
void MainComponent::zoomInAroundCentre()
{
    canvas->setZoom (canvas->getZoom() * zoomStep, canvas->getLocalBounds().getCentre().toFloat());
}

void MainComponent::zoomOutAroundCentre()
{
    canvas->setZoom (canvas->getZoom() / zoomStep, canvas->getLocalBounds().getCentre().toFloat());
}

void MainComponent::zoomCanvasToFit() { canvas->zoomToFit(); }

void MainComponent::openAudioSettings() { showAudioSettings (*engineHost); }

void MainComponent::showLogsFolder()
{
    const auto folder = Logger::getLogDirectory();

    // createDirectory() also succeeds when the folder already exists, so this branch is taken for
    // real failures only. The folder is then not opened.
    if (! folder.createDirectory())
    {
        KALVO_LOG_WARN ("Cannot create the logs folder %s", folder.getFullPathName().toRawUTF8());
        setStatus ("Cannot create the logs folder");
        return;
    }

    folder.startAsProcess();
}

// Asks the application to quit instead of ending it directly, so its own quit handling can run
// first. Without a JUCE application object the call does nothing.
void MainComponent::quitApplication()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

//==============================================================================
void MainComponent::notAvailableYet (const juce::String& action)
{
    // The log line and the status line carry the same text, so a user's report can be matched with
    // the log.
    KALVO_LOG_INFO ("%s: not available yet", action.toRawUTF8());
    setStatus (action + ": not available yet");
}

void MainComponent::exportAudio() { notAvailableYet ("Export Audio"); }
void MainComponent::exportSelection() { notAvailableYet ("Export Selection"); }
void MainComponent::showSongStructureDialog() { notAvailableYet ("Generate Song Structure"); }
void MainComponent::showMidiSettings() { notAvailableYet ("MIDI Settings"); }
void MainComponent::showOscSettings() { notAvailableYet ("OSC Settings"); }
// Until the plug-in settings panel lands, the plug-in list (where plug-ins are scanned) stands in.
void MainComponent::showPluginSettings() { openPluginScanner(); }
void MainComponent::showShortcutSettings() { notAvailableYet ("Keyboard Shortcuts"); }
void MainComponent::setMtsMode (int mode) { setTuningMode (mode); }
void MainComponent::resetMtsTuning() { resetTuningTo12Tet(); }
void MainComponent::toggleModulationPanel() { notAvailableYet ("Modulation Matrix"); }
void MainComponent::toggleTooltips()
{
    // The switch is flipped inside the callback, on the preferences object that
    // changePreferences() hands over, so no value read earlier can be written back.
    changePreferences ([] (UserPreferences& p) { p.tooltipsEnabled = ! p.tooltipsEnabled; });
}
void MainComponent::togglePerformanceView() { notAvailableYet ("Performance View"); }
void MainComponent::toggleArrangementView() { notAvailableYet ("Arrangement View"); }
void MainComponent::toggleMixerPanel() { notAvailableYet ("Mixer"); }
void MainComponent::togglePresetBrowser() { notAvailableYet ("Presets"); }
void MainComponent::toggleCheckForUpdatesOnLaunch()
{
    changePreferences ([] (UserPreferences& p) { p.checkForUpdatesOnLaunch = ! p.checkForUpdatesOnLaunch; });
}
void MainComponent::toggleAskToSendCrashReports()
{
    changePreferences ([] (UserPreferences& p) { p.askToSendCrashReports = ! p.askToSendCrashReports; });
}
void MainComponent::toggleQwertyInput() { toggleQwertyKeyboard(); }
// runCommand() passes on numbers from 1 to 10 only; the number is not checked again here.
void MainComponent::recallScene (int number) { notAvailableYet ("Recall Scene " + juce::String (number)); }
void MainComponent::saveScene (int number) { notAvailableYet ("Save Scene " + juce::String (number)); }

} // namespace kalvo
