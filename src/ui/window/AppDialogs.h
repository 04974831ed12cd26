#pragma once

#include "base/DelayedCalls.h"
#include "base/OwnedThreads.h"
#include "core/host/UpdateChecker.h"
#include "ui/dialogs/AppDialogSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

class DialogOwner;
class KalvoProject;
class ProjectFiles;
class StatusSink;
class UndoController;

/** The application's dialogs around the main window: the documentation, the
    update check with its result, the about box, the project details, the
    welcome greeting with the example projects, and the offer to send the
    crash report of an earlier run. It owns the dialog settings (four
    preferences and the outside services tests replace) and the start-up
    checks, which it cancels when it goes.

    Message thread only; the update check and the crash report run on threads
    of its own that hold copies and a weak reference, and that it waits for when
    it goes (each request has a time-out). */
class AppDialogs
{
public:
    static constexpr int crashReportOfferDelayMs = 1500, launchUpdateCheckDelayMs = 6000;

    /** window: the dialogs' parent; owner keeps them. None is owned; all outlive this. */
    AppDialogs (juce::Component& window, DialogOwner& owner, KalvoProject& project, ProjectFiles& files,
                UndoController& undo, StatusSink& status);
    ~AppDialogs();

    AppDialogSettings& getDialogSettings() noexcept { return settings; }

    /** The online documentation in the browser, else the built-in manual in a window. */
    void showDocumentation();
    void startUpdateCheck (bool interactive);
    void handleUpdateCheckResult (const UpdateChecker::Result& result, bool interactive);
    void openDownloadPage();
    void showAboutDialog();
    void showProjectDetailsDialog();
    /** The greeting with the example projects; its start-up choice saves "welcomeShown". */
    void showWelcomeDialog();
    /** Shows the greeting unless "welcomeShown" is set or a project file is open. */
    void showWelcomeIfNeeded();
    /** Closes the greeting, if it is open, as its window's close button does: a project
        the user opened some other way answers it. */
    void closeWelcomeDialog();
    /** Offers the newest crash report of an earlier run, when there is one and the user wants to be asked. */
    void offerToSendCrashReport();
    /** The crash-report offer and, when switched on, the silent update check, a while after start-up. */
    void scheduleStartupChecks();
    /** The newer version a check found (the Help menu offers its download); empty before. */
    const juce::String& getAvailableUpdateVersion() const noexcept { return availableUpdateVersion; }
    /** Drops the start-up checks still pending. */
    void cancelPendingCalls() { delayedCalls.cancelAll(); }

private:
    void sendCrashReport (const juce::String& body, const juce::StringArray& headers);
    void settingsChanged();

    juce::Component& window;
    DialogOwner& owner;
    KalvoProject& project;
    ProjectFiles& files;
    UndoController& undo;
    StatusSink& status;
    AppDialogSettings settings;
    DelayedCalls delayedCalls;
    juce::String availableUpdateVersion;
    juce::Component::SafePointer<juce::DialogWindow> welcomeWindow;

    // Last: the threads end before anything else here goes.
    OwnedThreads requests;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AppDialogs)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppDialogs)
};

} // namespace kalvo
