/*
 * Opens the dialogs of the main component, runs update checks and crash reporting, and brings the
 * canvas in line with the project. Settings and outside actions come from dialogSettings, whose
 * callbacks are optional and tested before each use. An update check runs from startUpdateCheck
 * through handleUpdateCheckResult to the download page; a crash report goes from the offer through
 * the user's answer to a background thread, and back to the message thread for the status text.
 * Dialog and request callbacks hold a weak reference to the component and leave it alone once it
 * is gone.
 */
#include "ui/MainComponent.h"

#include "base/AppDataDirectory.h"
#include "base/FactoryResources.h"
#include "base/Logger.h"
#include "composition/plugins/MixerNode.h"
#include "ui/dialogs/DialogScale.h"
#include "core/project/KalvoProject.h"
#include "platform/HttpsFetch.h"
#include "ui/canvas/MixerNodeComponent.h"
#include "ui/dialogs/AboutContent.h"
#include "ui/dialogs/CrashReportContent.h"
#include "ui/dialogs/CrashReportText.h"
#include "ui/dialogs/DocContentComponent.h"
#include "ui/dialogs/DialogWindowLaunch.h"
#include "ui/dialogs/DocManual.h"
#include "ui/dialogs/UpdateResultText.h"
#include "ui/dialogs/WelcomeDialog.h"
#include "ui/look/KalvoTheme.h"

#include <thread>

namespace kalvo
{

namespace
{
// Takes over the content and passes it on to openDialogWindow, so a caller must not use its
// pointer afterwards. Title, background and resizability are the caller's choice.
juce::DialogWindow* launchAppDialog (juce::Component* parent, std::unique_ptr<juce::Component> content,
                                     const juce::String& title, juce::Colour background, bool resizable)
{
    return openDialogWindow (parent, std::move (content), title, background, true, resizable);
}

// The built-in text is loaded and parsed on each call. If parsing yields no titles, no window
// opens.
void showBuiltInManual (juce::Component* parent)
{
    const auto manual = DocManual::parse (DocManual::loadBuiltInText());
    if (manual.titles.isEmpty())
        return;

    launchAppDialog (parent, std::make_unique<DocContentComponent> (manual.titles, manual.bodies),
                     "Kalvo Documentation", KalvoTheme::surface(), true);
}
} // namespace

//==============================================================================
void MainComponent::showDocumentation()
{
    // Without a way to open web pages the manual is shown directly. With one, the page is tried
    // first and the manual appears only if the callback reports that it was not opened.
    if (! dialogSettings.openUrl)
    {
        showBuiltInManual (this);
        return;
    }

    dialogSettings.openUrl (juce::URL (dialogSettings.documentationUrl),
                            [safe = juce::WeakReference<MainComponent> (this)] (bool opened)
                            {
                                if (opened || safe == nullptr)
                                    return;

                                KALVO_LOG_INFO ("No browser took the documentation page; showing the built-in manual");
                                showBuiltInManual (safe.get());
                            });
}

// The interactive flag travels with the request to the result handler, so the wording can differ
// between a check the user asked for and the one made after launch, which passes false and writes
// no "Checking" status.
void MainComponent::startUpdateCheck (bool interactive)
{
    if (interactive)
        setStatus ("Checking for updates...");

    if (! dialogSettings.checkForUpdates)
        return;

    dialogSettings.checkForUpdates (
        [safe = juce::WeakReference<MainComponent> (this), interactive] (UpdateChecker::Result result)
        {
            if (safe != nullptr)
                safe->handleUpdateCheckResult (result, interactive);
        });
}

// UpdateResultText::describe decides what is shown; this method carries it out with an optional
// status text and at most one message box. An empty version or an absent status leaves the earlier
// value standing, so a later check that finds nothing does not wipe a remembered version.
void MainComponent::handleUpdateCheckResult (const UpdateChecker::Result& result, bool interactive)
{
    const auto shown = UpdateResultText::describe (result, interactive);

    if (shown.availableVersion.isNotEmpty())
        availableUpdateVersion = shown.availableVersion;

    if (shown.status.has_value())
        setStatus (*shown.status);

    using Box = UpdateResultText::Box;

    switch (shown.box)
    {
        case Box::none: break;

        case Box::updateAvailable:
            juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::InfoIcon, shown.title, shown.message,
                                                shown.okButton, shown.cancelButton, this,
                                                juce::ModalCallbackFunction::create (
                                                    [safe = juce::WeakReference<MainComponent> (this)] (int choice)
                                                    {
                                                        // JUCE reports 1 for the OK button and 0 for Cancel.
                                                        // The component may have gone while the box was
                                                        // open, hence the second test.
                                                        if (choice == 1 && safe != nullptr)
                                                            safe->openDownloadPage();
                                                    }));
            break;

        case Box::upToDate:
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, shown.title, shown.message, {},
                                                    this);
            break;

        case Box::failed:
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, shown.title, shown.message,
                                                    {}, this);
            break;
    }
}

void MainComponent::openDownloadPage()
{
    if (! dialogSettings.openUrl)
        return;

    // The callback gets its own copy, so the failure text names the address that was tried even if
    // the setting changes in the meantime.
    const auto address = dialogSettings.downloadUrl;
    dialogSettings.openUrl (juce::URL (address),
                            [safe = juce::WeakReference<MainComponent> (this), address] (bool opened)
                            {
                                if (! opened && safe != nullptr)
                                    safe->setStatus ("No web browser could be started - the download page is "
                                                     + address);
                            });
}

void MainComponent::showAboutDialog()
{
    launchAppDialog (this, std::make_unique<AboutContent>(), "About " + juce::String (applicationDisplayName),
                     KalvoTheme::surface(), false);
}

void MainComponent::showProjectDetailsDialog()
{
    // Window, holder and editor are made with new because they must outlive this method: the
    // dialog runs modally without blocking, and the callback below does the clean-up.
    auto* window = new juce::AlertWindow ("Project Details", {}, juce::MessageBoxIconType::NoIcon, this);
    auto* holder = new juce::Component();
    holder->setSize (400, 200);
    auto* editor = new juce::TextEditor ("details");
    editor->setMultiLine (true, true);
    editor->setReturnKeyStartsNewLine (true);
    editor->setScrollbarsShown (true);
    // The false keeps the editor from sending a change message for its initial text.
    editor->setText (project->projectDetails, false);
    editor->setBounds (holder->getLocalBounds());
    holder->addAndMakeVisible (editor);
    window->addCustomComponent (holder);
    // Return alone starts a new line in the editor, so saving by keyboard takes Return with the
    // command modifier (Ctrl on Windows and Linux).
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The first true gives the window keyboard focus, the last has JUCE delete it once it is
    // dismissed. The callback runs for Save and Cancel alike, so the holder and editor are freed
    // either way.
    window->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [safe = juce::WeakReference<MainComponent> (this),
             safeWindow = juce::Component::SafePointer<juce::AlertWindow> (window), holder, editor] (int result)
            {
                // Only Save gives 1. Cancel and Escape give 0 and leave the stored details as they
                // were.
                if (result == 1 && safe != nullptr)
                {
                    safe->project->projectDetails = editor->getText();
                    safe->pushUndoSnapshot();
                }

                // The window owns neither its custom component nor the editor; it deletes itself after this.
                if (safeWindow != nullptr)
                    safeWindow->removeCustomComponent (0);
                // The editor goes before its parent. A JUCE component leaves its parent when it is
                // destroyed, so the holder is not left with a pointer to a deleted child.
                delete editor;
                delete holder;
            }),
        true);
    adoptDialog (window);
}

void MainComponent::showWelcomeDialog()
{
    // The names keep the order of the file list, which is what lets the index reported by the
    // dialog pick the matching file later.
    juce::StringArray names;
    for (const auto& example : resources::listFiles (resources::Kind::demoProjects))
        names.add (WelcomeDialog::makeDisplayName (example.name));

    auto content = std::make_unique<WelcomeDialog> (names);
    content->onOpenExample = [safe = juce::WeakReference<MainComponent> (this)] (int index)
    {
        // Posted to the message queue, so loading starts only after the dialog's own handler has
        // returned. The component is therefore tested when the message runs, not when it is
        // posted.
        juce::MessageManager::callAsync (
            [safe, index]
            {
                if (safe == nullptr)
                    return;

                // A supplied loader takes over completely; the file list below is used only when
                // there is none.
                if (safe->dialogSettings.loadDemoProject)
                {
                    safe->dialogSettings.loadDemoProject (index);
                    return;
                }

                const auto& examples = resources::listFiles (resources::Kind::demoProjects);
                // Accepts 0 up to one less than the size, so 0 to 2 for three examples. The file
                // is tested as well, since it may have gone from the disk since the dialog was
                // filled.
                if (! juce::isPositiveAndBelow (index, (int) examples.size())
                    || ! examples[(size_t) index].file.existsAsFile())
                    safe->setStatus ("Demo project not found");
                else
                    safe->openProjectFile (examples[(size_t) index].file);
            });
    };
    content->onShowOnStartupChanged = [safe = juce::WeakReference<MainComponent> (this)] (bool showAtStartup)
    {
        if (safe == nullptr)
            return;

        // The setting is the reverse of the dialog's choice: asking to see it at startup stores
        // false, and showWelcomeIfNeeded then opens it. The field is set before onChanged runs, so
        // the receiver sees the new value.
        safe->dialogSettings.welcomeShown = ! showAtStartup;
        if (safe->dialogSettings.onChanged)
            safe->dialogSettings.onChanged();
    };

    launchAppDialog (this, std::move (content), "Welcome", KalvoTheme::background(), false);
}

void MainComponent::showWelcomeIfNeeded()
{
    if (! dialogSettings.welcomeShown)
        showWelcomeDialog();
}

//==============================================================================
void MainComponent::syncCanvasWithProject()
{
    // Components for all nodes come first, because a cable needs one at both ends. Only what is
    // missing gets added, so a repeated call makes no duplicates; components and cables already on
    // the canvas are not removed here.
    for (const auto& node : project->getNodes())
    {
        if (canvas->findNodeComponent (node.get()) != nullptr)
            continue;

        canvas->addNodeComponent (node.get());
        // The Mixer is picked up as its component is added. A pointer that is already set is kept.
        if (mixerNode == nullptr && isMixer (node.get()))
            mixerNode = dynamic_cast<MixerNode*> (node.get());
    }

    for (const auto& node : project->getNodes())
        for (const auto& c : node->outputConnections)
        {
            auto* target = project->findNode (c.targetId);
            auto* from = canvas->findNodeComponent (node.get());
            auto* to = canvas->findNodeComponent (target);
            // A connection with an end that has no component is passed over; the project's own
            // connection stays as it is.
            if (from == nullptr || to == nullptr)
                continue;

            // Two nodes can be joined by more than one cable, so both ends and both ports must
            // match before a connection counts as drawn.
            const auto drawn = std::any_of (canvas->getCables().begin(), canvas->getCables().end(),
                                            [&] (const auto& cable)
                                            {
                                                return cable->getSource() == from && cable->getDestination() == to
                                                       && cable->getSourcePort() == c.sourcePort
                                                       && cable->getDestinationPort() == c.targetPort;
                                            });
            if (! drawn)
                canvas->addConnection (from, to, c.targetPort, c.sourcePort);
        }

    // With no Mixer component the cast gives null and the resize is skipped.
    if (auto* component = dynamic_cast<MixerNodeComponent*> (canvas->findNodeComponent (mixerNode)))
        component->updateSize();

    project->syncMixerChannels();
    pushUndoSnapshot();
}

//==============================================================================
void MainComponent::scheduleStartupChecks()
{
    // The crash report offer comes after 1.5 seconds and the update check after 6, so the two do
    // not start together. Both calls capture this directly and so rely on delayedCalls running
    // nothing once the component is gone.
    constexpr int crashReportOfferDelayMs = 1500, launchUpdateCheckDelayMs = 6000;
    delayedCalls.callAfter (crashReportOfferDelayMs, [this] { offerToSendCrashReport(); });
    delayedCalls.callAfter (launchUpdateCheckDelayMs,
                            [this]
                            {
                                // Read when the delay ends, so a change made in the first six
                                // seconds still counts.
                                if (dialogSettings.checkForUpdatesOnLaunch)
                                    startUpdateCheck (false);
                            });
}

void MainComponent::offerToSendCrashReport()
{
    // Without permission to ask, or without a source of reports, the method ends before any file
    // is read.
    if (! dialogSettings.askToSendCrashReports || ! dialogSettings.previousCrashReports)
        return;

    const auto reports = dialogSettings.previousCrashReports();
    if (reports.isEmpty())
        return;

    // Only the first report is offered and the others are merely counted: with three reports
    // numOlder is 2.
    const auto reportFile = reports.getFirst();
    const auto numOlder = reports.size() - 1;
    const auto home = dialogSettings.homeFolder;
    // A callback that is not set gives an empty juce::File, and the search for the log goes ahead
    // with that.
    const auto logsFolder = dialogSettings.logsFolder ? dialogSettings.logsFolder() : juce::File();
    const auto currentLog = dialogSettings.currentLogFile ? dialogSettings.currentLogFile() : juce::File();
    const auto crashedRunLog = CrashReportText::findCrashedRunLog (logsFolder, reportFile, currentLog);

    const juce::String version (applicationVersion);
    const auto os = CrashReportText::describeOperatingSystem();
    // Report and log are read once, before the dialog opens. The shown text and the JSON are both
    // built from these copies, so a file that changes while the dialog is open cannot make them
    // differ. A missing log gives an empty tail and does not stop the offer.
    const auto report = reportFile.loadFileAsString();
    const auto logTail =
        crashedRunLog.existsAsFile() ? CrashReportText::makeLogTail (crashedRunLog.loadFileAsString()) : juce::String();

    auto content =
        std::make_unique<CrashReportContent> (CrashReportText::makeShownText (report, logTail, home), numOlder);
    content->onResult = [safe = juce::WeakReference<MainComponent> (this), version, os, report, logTail,
                         home] (bool send, const juce::String& note, bool doNotAskAgain)
    {
        if (safe == nullptr)
            return;

        // Handled before the send test, so the wish not to be asked again is kept whether or not
        // this report is sent.
        if (doNotAskAgain)
        {
            safe->dialogSettings.askToSendCrashReports = false;
            if (safe->dialogSettings.onChanged)
                safe->dialogSettings.onChanged();
        }

        if (! send)
        {
            KALVO_LOG_INFO ("Crash report: not sent (user declined)");
            return;
        }

        safe->sendCrashReport (CrashReportText::buildCrashReportJson (version, os, report, logTail, note, home),
                               CrashReportText::makeHeaderLines (version));
    };

    launchAppDialog (this, std::move (content), "Crash Report", KalvoTheme::surface(), false);
}

void MainComponent::sendCrashReport (const juce::String& body, const juce::StringArray& headers)
{
    // Resolved before the thread starts, so the worker never reads dialogSettings, which belongs
    // to the component.
    const auto url = CrashReportText::resolveEndpoint (dialogSettings.crashReportEndpoint);

    // The request may outlive this component; it holds copies and a weak reference only.
    std::thread (
        [safe = juce::WeakReference<MainComponent> (this), url, body, headers]
        {
            // Blocks until the request ends or times out, which is why it runs on a thread of its
            // own and not on the message thread.
            const auto sent = HttpsFetch::post (url, body, headers, CrashReportText::postTimeoutMs);
            KALVO_LOG_INFO ("Crash report: %s", sent ? "sent" : "send failed");

            // The weak reference is tested only back on the message thread, where components are
            // also deleted, so the component cannot vanish between the test and the status text.
            juce::MessageManager::callAsync (
                [safe, sent]
                {
                    if (safe != nullptr)
                        safe->setStatus (CrashReportText::statusAfterSend (sent));
                });
        })
        .detach();
}

} // namespace kalvo
