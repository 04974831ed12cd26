#include "ui/MainComponent.h"

#include "base/Logger.h"
#include "composition/plugins/MixerNode.h"
#include "core/recording/AudioTakeRecording.h"
#include "core/control/ControlInputs.h"
#include "core/host/KalvoEngine.h"
#include "core/project/KalvoProject.h"
#include "platform/CrashHandler.h"
#include "ui/KalvoMenuModel.h"
#include "ui/PluginWindow.h"
#include "ui/keys/ComputerKeyboardStrip.h"
#include "ui/look/KalvoTheme.h"
#include "ui/main/NodeNaming.h"

namespace kalvo
{

MainComponent::MainComponent (const juce::File& launchFile)
{
    KalvoEngine::Setup setup;
    setup.pluginWindows = { PluginWindow::createForWindowState, PluginWindow::recreateEditorOf };
    setup.dialogColours = { [] { return KalvoTheme::background(); }, [] { return KalvoTheme::surface(); } };
    engineHost = std::make_unique<KalvoEngine> (std::move (setup));
    project = std::make_unique<KalvoProject> (engineHost->getEngine());
    controlInputs = std::make_unique<ControlInputs> (*project);
    // The project reports what it could not play (song playback).
    project->statusCallback = [safe = juce::WeakReference<MainComponent> (this)] (const juce::String& text)
    {
        juce::MessageManager::callAsync (
            [safe, text]
            {
                if (safe == nullptr)
                    return;

                const auto message = "Nothing to play. " + text + " Or turn Arr off to play the canvas.";
                safe->setStatus (message);
                if (auto* handler = safe->getAccessibilityHandler())
                    handler->postAnnouncement (message, juce::AccessibilityHandler::AnnouncementPriority::high);
            });
    };

    projectLoader = [this] (const juce::File& file, juce::String* reason)
    { return project->loadFromFile (file, reason); };
    setupCanvas();
    setupToolbarAndMasterKeyControls();
    loadUserPreferences();
    loadRecentFiles();
    dialogSettings.onChanged = [this] { dialogSettingsChanged(); };
    dialogSettings.loadDemoProject = [this] (int index) { loadDemoProject (index); };

    createMenuBar();
    setupLiveInputs();

    // The count-in and the user's key bindings come back from the preferences, and
    // a changed binding is saved at once.
    controlInputs->getNoteRecorder().setCountInEnabled (preferences.countInEnabled);
    shortcuts.loadFromXml (preferences.keyboardShortcuts.get());
    shortcutSaver.changed = [this] { saveUserPreferences(); };
    shortcuts.addListener (&shortcutSaver);

    openingLaunchFile = launchFile.existsAsFile();
    if (! openingLaunchFile)
        applyFreshSessionDefaults();

    // The fresh session's Mixer has its card already: one card per node.
    for (const auto& node : project->getNodes())
        if (canvas->findNodeComponent (node.get()) == nullptr)
            canvas->addNodeComponent (node.get());

    setWantsKeyboardFocus (true);
    setSize (getInitialSize().getWidth(), getInitialSize().getHeight());
    pushUndoSnapshot();
    history.markSaved();
    updateWindowTitle();
    startTimerHz (timerHz);
    juce::Desktop::getInstance().addGlobalMouseListener (&ctrlClickReset);
}

MainComponent::~MainComponent()
{
    delayedCalls.cancelAll();
    menuBar.setModel (nullptr);
    shortcuts.removeListener (&shortcutSaver);
    // The dialogs it launched go first; preferences are saved here once they exist.
    deleteOwnedDialogs();
    saveUserPreferences();
    deleteRecoveryFile();
    releaseLiveInputs();
    juce::Desktop::getInstance().removeGlobalMouseListener (&ctrlClickReset);
    stopTimer();
    canvas->removeListener (this);
    canvas.reset();

    // The project lets go of everything it gave out before the engine it plays on goes.
    project->statusCallback = nullptr;
    project->shutdownPlayback();
    controlInputs.reset();
    project.reset();
    engineHost.reset();
}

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

    const auto area = display->userArea;
    return initialSizeFor (&area);
}

void MainComponent::setupCanvas()
{
    canvas = std::make_unique<NodeCanvas> (project.get(),
                                           [this] (const juce::KeyPress& key) { return commandForKeyPress (key); });
    canvas->addListener (this);
    canvas->onNodePaletteRequested = [this] (bool findMode) { openNodePalette (findMode ? 1 : 0); };
    canvas->onViewChanged = [this] (juce::Point<float> centre, float zoom)
    {
        SavedCanvasView view;
        view.centreX = centre.x;
        view.centreY = centre.y;
        view.zoom = zoom;
        view.hasView = true;
        project->setCanvasView (view);
    };
    setupDropHandlers();
    addAndMakeVisible (*canvas);
}

void MainComponent::applyFreshSessionDefaults() { createMixerNode(); }

void MainComponent::createMixerNode()
{
    if (mixerNode == nullptr)
        mixerNode = project->findMixerNode();

    if (mixerNode != nullptr)
        return;

    // Every graph ends in the Mixer: right of the canvas's middle.
    auto mixer = std::make_unique<MixerNode>();
    const auto width = canvas != nullptr ? canvas->getWidth() : 0;
    mixer->posX = width > 0 ? (float) juce::jlimit (200, 1100, width - 200) : 1100.0f;
    mixer->posY = 250.0f;
    auto* added = project->addNode (std::move (mixer));
    mixerNode = dynamic_cast<MixerNode*> (added);

    if (added != nullptr && canvas != nullptr && canvas->findNodeComponent (added) == nullptr)
        canvas->addNodeComponent (added);
}

//==============================================================================
void MainComponent::setStatus (const juce::String& text) { statusLabel.setText (text, juce::dontSendNotification); }

void MainComponent::announce (const juce::String& text)
{
    if (auto* handler = getAccessibilityHandler())
        handler->postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::medium);
}

bool MainComponent::isMixer (const CompositionNode* node) const
{
    return node != nullptr && node->getType() == NodeType::mixer;
}

juce::Point<float> MainComponent::getNewNodePosition() const
{
    if (canvas != nullptr)
        if (auto* selected = canvas->getPrimarySelection(); selected != nullptr && selected->getNode() != nullptr)
        {
            const auto* node = selected->getNode();
            return { node->posX + (float) selected->getWidth() + 40.0f, node->posY };
        }

    const auto n = (float) project->getNodes().size();
    return { 100.0f + 20.0f * n, 150.0f + 20.0f * n };
}

juce::String MainComponent::makeUniqueNodeName (const juce::String& typeName) const
{
    juce::StringArray names;

    for (const auto& node : project->getNodes())
        names.add (node->name);

    return makeUniqueName (typeName, names);
}

//==============================================================================
bool MainComponent::keyPressed (const juce::KeyPress& key, juce::Component*) { return keyPressed (key); }

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    const auto command = commandForKeyPress (key);
    return (command.isNotEmpty() && runCommand (command)) || consumesQwertyNoteKey (key);
}

} // namespace kalvo
