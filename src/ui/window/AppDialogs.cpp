/*
 * Opens the dialogs around the main window and carries their answers back into the project, the
 * settings and the status line. An answer from a browser, a dialog or a worker thread comes later,
 * in a callback that tests a weak reference before it touches this object. The delayed start-up
 * checks hold a plain pointer instead and depend on the destructor cancelling them. A changed
 * preference is written into the settings first and announced through settingsChanged after that.
 * The outside services are function objects in the settings, tested before each call because they
 * may be unset.
 */
#include "ui/window/AppDialogs.h"

#include "base/AppDataDirectory.h"
#include "base/FactoryResources.h"
#include "base/Logger.h"
#include "ui/dialogs/DialogOwner.h"
#include "ui/dialogs/DialogScale.h"
#include "ui/dialogs/DialogStacking.h"
#include "core/project/KalvoProject.h"
#include "platform/HttpsFetch.h"
#include "ui/dialogs/AboutContent.h"
#include "ui/dialogs/CrashReportContent.h"
#include "ui/dialogs/CrashReportText.h"
#include "ui/dialogs/DocContentComponent.h"
#include "ui/dialogs/DialogWindowLaunch.h"
#include "ui/dialogs/DocManual.h"
#include "ui/dialogs/UpdateResultText.h"
#include "ui/dialogs/WelcomeDialog.h"
#include "ui/look/KalvoTheme.h"
#include "ui/window/ProjectFiles.h"
#include "ui/window/StatusSink.h"
#include "ui/window/UndoController.h"

#include <thread>

namespace kalvo
{

namespace
{
juce::DialogWindow* launchAppDialog (juce::Component* parent, std::unique_ptr<juce::Component> content,
                                     const juce::String& title, juce::Colour background, bool resizable)
{
    return openDialogWindow (parent, std::move (content), title, background, true, resizable);
}

void showBuiltInManual (juce::Component* parent)
{
    const auto manual = DocManual::parse (DocManual::loadBuiltInText());
    // A text that yields no titles opens no window at all, rather than an empty one.
    if (manual.titles.isEmpty())
        return;

    launchAppDialog (parent, std::make_unique<DocContentComponent> (manual.titles, manual.bodies),
                     "Kalvo Documentation", KalvoTheme::surface(), true);
}
} // namespace

AppDialogs::AppDialogs (juce::Component& w, DialogOwner& o, KalvoProject& p, ProjectFiles& f, UndoController& u,
                        StatusSink& s)
    : window (w), owner (o), project (p), files (f), undo (u), status (s)
{
    // The default check runs on this object's own threads. Capturing this is enough because the
    // function is stored in a member and shares its lifetime; whoever replaces it in the settings
    // takes over the duty to call done.
    settings.checkForUpdates = [this] (UpdateChecker::Callback done)
    { UpdateChecker::checkAsync (requests, std::move (done)); };
}

// The pending calls capture a plain this, so they must be gone before the members they use are
// destroyed. The worker threads need no line here: requests is declared after those members and is
// therefore destroyed before them.
AppDialogs::~AppDialogs() { delayedCalls.cancelAll(); }

void AppDialogs::settingsChanged()
{
    if (settings.onChanged)
        settings.onChanged();
}

//==============================================================================
void AppDialogs::showDocumentation()
{
    if (! settings.openUrl)
    {
        showBuiltInManual (&window);
        return;
    }

    // The answer may come after this object has gone, hence the weak reference. Only a failed
    // opening leads on to the built-in manual.
    settings.openUrl (juce::URL (settings.documentationUrl),
                      [safe = juce::WeakReference<AppDialogs> (this)] (bool opened)
                      {
                          if (opened || safe == nullptr)
                              return;

                          KALVO_LOG_INFO ("No browser took the documentation page; showing the built-in manual");
                          showBuiltInManual (&safe->window);
                      });
}

void AppDialogs::startUpdateCheck (bool interactive)
{
    // A silent check leaves the status line alone here; the same flag travels with the request, so
    // describe can word the result for the same case.
    if (interactive)
        status.setStatus ("Checking for updates...");

    if (! settings.checkForUpdates)
        return;

    settings.checkForUpdates (
        [safe = juce::WeakReference<AppDialogs> (this), interactive] (UpdateChecker::Result result)
        {
            if (safe != nullptr)
                safe->handleUpdateCheckResult (result, interactive);
        });
}

// Turns a finished check into what the user sees. UpdateResultText::describe makes the decisions
// (version, status text, kind of box) and this method carries them out, so a change in wording or
// in when a box appears belongs there.
void AppDialogs::handleUpdateCheckResult (const UpdateChecker::Result& result, bool interactive)
{
    const auto shown = UpdateResultText::describe (result, interactive);

    // An empty version leaves the stored one alone: a later check that names none does not take
    // back a newer version found earlier.
    if (shown.availableVersion.isNotEmpty())
        availableUpdateVersion = shown.availableVersion;

    if (shown.status.has_value())
        status.setStatus (*shown.status);

    using Box = UpdateResultText::Box;

    switch (shown.box)
    {
        case Box::none: break;

        case Box::updateAvailable:
            juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::InfoIcon, shown.title, shown.message,
                                                shown.okButton, shown.cancelButton, &window,
                                                juce::ModalCallbackFunction::create (
                                                    [safe = juce::WeakReference<AppDialogs> (this)] (int choice)
                                                    {
                                                        // The box reports 1 for its OK button and 0 for
                                                        // Cancel, and it can outlast this object.
                                                        if (choice == 1 && safe != nullptr)
                                                            safe->openDownloadPage();
                                                    }));
            break;

        case Box::upToDate:
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, shown.title, shown.message, {},
                                                    &window);
            break;

        case Box::failed:
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, shown.title, shown.message,
                                                    {}, &window);
            break;
    }
}

void AppDialogs::openDownloadPage()
{
    if (! settings.openUrl)
        return;

    // Copied so that the message below names the address that was really tried, even if the
    // setting changes before the browser answers.
    const auto address = settings.downloadUrl;
    settings.openUrl (juce::URL (address),
                      [safe = juce::WeakReference<AppDialogs> (this), address] (bool opened)
                      {
                          if (! opened && safe != nullptr)
                              safe->status.setStatus ("No web browser could be started - the download page is "
                                                      + address);
                      });
}

void AppDialogs::showAboutDialog()
{
    launchAppDialog (&window, std::make_unique<AboutContent>(), "About " + juce::String (applicationDisplayName),
                     KalvoTheme::surface(), false);
}

// Edits the project's details in a multi-line text field. The alert window does not own the holder
// or the editor inside it, so both live as plain pointers until the modal callback deletes them,
// whichever button closed the window.
void AppDialogs::showProjectDetailsDialog()
{
    auto* details = createAlertWindow ("Project Details", {}, &window);
    auto* holder = new juce::Component();
    holder->setSize (400, 200);
    auto* editor = new juce::TextEditor ("details");
    editor->setMultiLine (true, true);
    editor->setReturnKeyStartsNewLine (true);
    editor->setScrollbarsShown (true);
    // False sends no change message: filling in the stored text is not an edit by the user.
    editor->setText (project.projectDetails, false);
    editor->setBounds (holder->getLocalBounds());
    holder->addAndMakeVisible (editor);
    details->addCustomComponent (holder);
    // Return starts a new line in the editor, so saving from the keyboard takes Command and Return
    // together.
    details->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0));
    details->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    details->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [safe = juce::WeakReference<AppDialogs> (this),
             safeWindow = juce::Component::SafePointer<juce::AlertWindow> (details), holder, editor] (int result)
            {
                if (result == 1 && safe != nullptr)
                {
                    // The new text goes in before the snapshot, so the snapshot holds the saved
                    // details. Cancel changes neither.
                    safe->project.projectDetails = editor->getText();
                    safe->undo.pushUndoSnapshot();
                }

                // The window owns neither its custom component nor the editor; it deletes itself after this.
                if (safeWindow != nullptr)
                    safeWindow->removeCustomComponent (0);
                // The editor goes first: its destructor takes it out of the holder, which must
                // still exist then. A component does not delete its children, so deleting the
                // holder alone would leak the editor.
                delete editor;
                delete holder;
            }),
        true);
    owner.adoptDialog (details);
}

// Builds the greeting from the demo project files. The dialog gets display names only and answers
// with an index, so the names must stay in the order of resources::listFiles, which the callback
// reads again to find the file.
void AppDialogs::showWelcomeDialog()
{
    juce::StringArray names;
    for (const auto& example : resources::listFiles (resources::Kind::demoProjects))
        names.add (WelcomeDialog::makeDisplayName (example.name));

    auto content = std::make_unique<WelcomeDialog> (names);
    content->onOpenExample = [safe = juce::WeakReference<AppDialogs> (this)] (int index)
    {
        // Posted rather than called directly, so the dialog's own handler has returned before a
        // project is loaded. This object may go in between, which is why the weak reference is
        // tested inside the posted call.
        juce::MessageManager::callAsync (
            [safe, index]
            {
                if (safe == nullptr)
                    return;

                // A loader set in the settings takes over completely; the file list below is then
                // not consulted.
                if (safe->settings.loadDemoProject)
                {
                    safe->settings.loadDemoProject (index);
                    return;
                }

                const auto& examples = resources::listFiles (resources::Kind::demoProjects);
                // The index is checked against the list as it is now: with 4 examples 0 to 3 pass,
                // while -1 and 4 give the message. A listed file that is no longer on disk gives
                // the same message.
                if (! juce::isPositiveAndBelow (index, (int) examples.size())
                    || ! examples[(size_t) index].file.existsAsFile())
                    safe->status.setStatus ("Demo project not found");
                else
                    safe->files.openProjectFile (examples[(size_t) index].file);
            });
    };
    content->onShowOnStartupChanged = [safe = juce::WeakReference<AppDialogs> (this)] (bool showAtStartup)
    {
        if (safe == nullptr)
            return;

        // The box asks whether to show the greeting and the setting says whether it is done with,
        // so the value is turned round: ticked stores false.
        safe->settings.welcomeShown = ! showAtStartup;
        safe->settingsChanged();
    };

    // A safe pointer keeps the window without owning it and becomes null when the window deletes
    // itself, so closeWelcomeDialog can be called at any time.
    welcomeWindow = launchAppDialog (&window, std::move (content), "Welcome", KalvoTheme::background(), false);
}

void AppDialogs::closeWelcomeDialog()
{
    // The window deletes itself once it leaves its modal state.
    if (auto* welcome = welcomeWindow.getComponent())
        welcome->exitModalState (0);
}

void AppDialogs::showWelcomeIfNeeded()
{
    // A project a later launch opened meanwhile is what the user came for.
    if (! settings.welcomeShown && files.getCurrentProjectFile() == juce::File())
        showWelcomeDialog();
}

//==============================================================================
void AppDialogs::scheduleStartupChecks()
{
    // The crash report offer comes after 1.5 seconds and the update check after 6.
    delayedCalls.callAfter (crashReportOfferDelayMs, [this] { offerToSendCrashReport(); });
    delayedCalls.callAfter (launchUpdateCheckDelayMs,
                            [this]
                            {
                                // Read when the delay is over, not when it is set up, so a
                                // preference changed in the first seconds still counts.
                                if (settings.checkForUpdatesOnLaunch)
                                    startUpdateCheck (false);
                            });
}

// Collects the report and the log of the run that crashed, shows them, and sends them only if the
// user agrees. Each early return ends the offer without a dialog: asking switched off, no source
// of reports, no report, or a report that readReport refuses.
void AppDialogs::offerToSendCrashReport()
{
    if (! settings.askToSendCrashReports || ! settings.previousCrashReports)
        return;

    const auto reports = settings.previousCrashReports();
    if (reports.isEmpty())
        return;

    const auto reportFile = reports.getFirst();
    // For the dialog's text: 3 reports give 2 older ones, which are counted but not read.
    const auto numOlder = reports.size() - 1;
    const auto home = settings.homeFolder;
    const auto logsFolder = settings.logsFolder ? settings.logsFolder() : juce::File();
    const auto currentLog = settings.currentLogFile ? settings.currentLogFile() : juce::File();
    // The current log is passed along with the folder and the report, so the search can tell this
    // run's log from that of the crashed run.
    const auto crashedRunLog = CrashReportText::findCrashedRunLog (logsFolder, reportFile, currentLog);

    const juce::String version (applicationVersion);
    const auto os = CrashReportText::describeOperatingSystem();
    const auto read = CrashReportText::readReport (reportFile);

    if (read.refusal.isNotEmpty())
    {
        KALVO_LOG_WARN ("The crash report %s is not offered: %s", reportFile.getFullPathName().toRawUTF8(),
                        read.refusal.toRawUTF8());
        return;
    }

    // A report of exactly two parts still fits whole as start and end; one byte more leaves
    // something out, which the log then records.
    if (read.bytes > 2 * CrashReportText::reportPartBytes)
        KALVO_LOG_INFO ("The crash report %s is %s: only its start and end are shown and sent",
                        reportFile.getFullPathName().toRawUTF8(),
                        juce::File::descriptionOfSizeInBytes (read.bytes).toRawUTF8());

    const auto& report = read.text;
    const auto logTail = CrashReportText::readLogTail (crashedRunLog);

    auto content =
        std::make_unique<CrashReportContent> (CrashReportText::makeShownText (report, logTail, home), numOlder);
    // The report and the log tail are copied into the callback (report is a reference, but the
    // capture copies the string). What is sent is therefore built from the texts the dialog was
    // made from, even if the files change while it is open.
    content->onResult = [safe = juce::WeakReference<AppDialogs> (this), version, os, report, logTail,
                         home] (bool send, const juce::String& note, bool doNotAskAgain)
    {
        if (safe == nullptr)
            return;

        // Handled before the answer about sending, so the wish not to be asked again is kept
        // whether the report is sent or declined.
        if (doNotAskAgain)
        {
            safe->settings.askToSendCrashReports = false;
            safe->settingsChanged();
        }

        if (! send)
        {
            KALVO_LOG_INFO ("Crash report: not sent (user declined)");
            return;
        }

        safe->sendCrashReport (CrashReportText::buildCrashReportJson (version, os, report, logTail, note, home),
                               CrashReportText::makeHeaderLines (version));
    };

    launchAppDialog (&window, std::move (content), "Crash Report", KalvoTheme::surface(), false);
}

void AppDialogs::sendCrashReport (const juce::String& body, const juce::StringArray& headers)
{
    // Settled here on the message thread, so the worker does not read the settings.
    const auto url = CrashReportText::resolveEndpoint (settings.crashReportEndpoint);

    // The request may outlive this component; it holds copies and a weak reference only.
    requests.launch (
        [safe = juce::WeakReference<AppDialogs> (this), url, body, headers]
        {
            // Blocks the worker until the server answers or the time-out passes. The status line
            // belongs to the message thread, so the outcome is posted back there and the weak
            // reference is tested there, not on the worker.
            const auto sent = HttpsFetch::post (url, body, headers, CrashReportText::postTimeoutMs);
            KALVO_LOG_INFO ("Crash report: %s", sent ? "sent" : "send failed");

            juce::MessageManager::callAsync (
                [safe, sent]
                {
                    if (safe != nullptr)
                        safe->status.setStatus (CrashReportText::statusAfterSend (sent));
                });
        });
}

} // namespace kalvo
