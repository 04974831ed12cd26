#include "ui/MainComponent.h"
#include "ui/canvas/NodeCanvas.h"
#include "composition/MixerNode.h"
#include "platform/CrashHandler.h"
#include "core/ControlInputs.h"
#include "core/KalvoEngine.h"
#include "core/KalvoProject.h"
#include "base/Logger.h"
#include "ui/PluginWindow.h"
#include "ui/look/KalvoTheme.h"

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

    openingLaunchFile = launchFile.existsAsFile();
    if (! openingLaunchFile)
        applyFreshSessionDefaults();

    canvas = std::make_unique<NodeCanvas> (project.get());
    addAndMakeVisible (*canvas);

    for (const auto& node : project->getNodes())
        canvas->addNodeComponent (node.get());

    setWantsKeyboardFocus (true);
    updateWindowTitle();
    startTimerHz (timerHz);
}

MainComponent::~MainComponent()
{
    // The dialogs it launched go first; preferences are saved here once they exist.
    deleteOwnedDialogs();
    stopTimer();
    canvas.reset();

    // The project lets go of everything it gave out before the engine it plays on goes.
    project->statusCallback = nullptr;
    controlInputs.reset();
    project.reset();
    engineHost.reset();
}

void MainComponent::applyFreshSessionDefaults()
{
    // Every graph ends in the Mixer: a fresh session starts with one, right of the
    // canvas's middle (the canvas has no width yet).
    auto mixer = std::make_unique<MixerNode>();
    mixer->posX = 1100.0f;
    mixer->posY = 250.0f;
    project->addNode (std::move (mixer));
}

void MainComponent::openProjectFile (const juce::File& file)
{
    promptToSaveIfDirty (
        [this, file]
        {
            KALVO_LOG_INFO ("Open project requested: %s", file.getFullPathName().toRawUTF8());
            KALVO_LOG_WARN ("Project loading is not available yet; %s stays closed", file.getFileName().toRawUTF8());
        });
}

void MainComponent::promptToSaveIfDirty (std::function<void()> continuation)
{
    // No project yet, so nothing can be unsaved.
    if (continuation != nullptr)
        continuation();
}

void MainComponent::updateWindowTitle()
{
    CrashHandler::setCurrentProject (currentProjectFile);

    if (auto* window = dynamic_cast<juce::DocumentWindow*> (getTopLevelComponent()))
    {
        const auto title = currentProjectFile.existsAsFile()
                               ? currentProjectFile.getFileNameWithoutExtension() + " - Kalvo"
                               : juce::String ("Kalvo");
        if (window->getName() != title)
            window->setName (title);
    }
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void MainComponent::resized()
{
    if (canvas != nullptr)
        canvas->setBounds (getLocalBounds());
}

bool MainComponent::keyPressed (const juce::KeyPress&, juce::Component*) { return false; }

void MainComponent::timerCallback() { updateWindowTitle(); }

} // namespace kalvo
