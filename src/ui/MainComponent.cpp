#include "ui/MainComponent.h"
#include "PendingLaunchFile.h"
#include "core/CrashHandler.h"
#include "core/Logger.h"

namespace kalvo
{

MainComponent::MainComponent()
{
    // The engine host is created here, before the project; both are owned by
    // this component and released in the destructor, project first.

    openingLaunchFile = pendingLaunchFile.existsAsFile();
    if (! openingLaunchFile)
        applyFreshSessionDefaults();

    setWantsKeyboardFocus (true);
    updateWindowTitle();
    startTimerHz (timerHz);
}

MainComponent::~MainComponent()
{
    stopTimer();
    // Shutdown order once they exist: dialogs, preferences, project, engine host, panels.
}

void MainComponent::applyFreshSessionDefaults()
{
    // A fresh session gets its Mixer node here once the project exists.
}

void MainComponent::openProjectFile (const juce::File& file)
{
    promptToSaveIfDirty ([this, file]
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
}

bool MainComponent::keyPressed (const juce::KeyPress&, juce::Component*)
{
    return false;
}

void MainComponent::timerCallback()
{
    updateWindowTitle();
}

} // namespace kalvo
