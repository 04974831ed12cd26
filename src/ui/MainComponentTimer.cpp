/*
 * Does the main window's periodic work: undo snapshots, recovery writes, title, menu, CPU readout
 * and a single report of failed audio start-up. The title is also refreshed when the component
 * gets a new parent.
 */
#include "ui/MainComponent.h"

#include "base/Logger.h"
#include "core/host/KalvoEngine.h"
#include "ui/dialogs/EngineDialogs.h"
#include "platform/CrashHandler.h"
#include "ui/KalvoMenuModel.h"
#include "ui/main/MainWindowTexts.h"

namespace kalvo
{

void MainComponent::timerCallback()
{
    // Edits since the last tick become one snapshot. It comes first because the recovery check and
    // the title both read the history.
    if (editedSinceSnapshot)
        pushUndoSnapshot();
    writeRecoveryFileIfDue();

    updateWindowTitle();
    if (menuModel != nullptr)
        menuModel->menuItemsChanged();
    cpuLabel.setText (MainWindowTexts::cpuReadout (engineHost->getDeviceManager().getCpuUsage()),
                      juce::dontSendNotification);

    // The flag makes this a single report; otherwise each tick would overwrite the status text and
    // add a log line.
    if (! audioFailureReported && engineHost->audioInitFailed())
    {
        audioFailureReported = true;
        const auto& reason = engineHost->getAudioInitSource();
        setStatus (MainWindowTexts::audioInitFailedStatus (reason));
        KALVO_LOG_WARN ("Audio init failed: %s", reason.toRawUTF8());
    }
}

void MainComponent::updateWindowTitle()
{
    CrashHandler::setCurrentProject (currentProjectFile);

    if (auto* window = dynamic_cast<juce::DocumentWindow*> (getTopLevelComponent()))
    {
        const auto title = MainWindowTexts::windowTitle (currentProjectFile, history.hasUnsavedChanges());

        // Compared first, so the frequent timer calls do not rename the window needlessly.
        if (window->getName() != title)
            window->setName (title);
    }
}

void MainComponent::parentHierarchyChanged() { updateWindowTitle(); }

void MainComponent::openPluginScanner() { showPluginList (*engineHost); }

} // namespace kalvo
