#pragma once

#include "base/Logger.h"
#include "core/host/UpdateChecker.h"
#include "platform/BrowserLauncher.h"
#include "platform/CrashHandler.h"
#include "ui/FileDialogs.h"
#include "ui/dialogs/CrashReportText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kalvo
{

/** The preferences and outside services the application dialogs and the view
    actions use. The preferences owner reads and writes the values and is told
    through onChanged when an action changed one that must be saved at once;
    tests replace the services. Message thread. */
struct AppDialogSettings
{
    // Preferences
    bool askToSendCrashReports = true;
    bool welcomeShown = false;
    bool uiScaleSetByUser = false;
    /** Read when the start-up check is due; off until the preferences say otherwise. */
    bool checkForUpdatesOnLaunch = false;
    /** Where a crash report goes (KALVO_CRASH_REPORT_URL, when set, comes first). */
    juce::String crashReportEndpoint = CrashReportText::defaultEndpoint;
    juce::String documentationUrl = "https://quillforge.audio/kalvo/docs";
    juce::String downloadUrl = "https://quillforge.audio/kalvo/download";

    /** Saves the preferences (themeId, uiScaleUserSet, askToSendCrashReports, welcomeShown). */
    std::function<void()> onChanged;

    // Services
    /** Opens the example project of that index (of the factory list); null: the file is loaded as a project. */
    std::function<void (int)> loadDemoProject;
    /** Starts an update check whose callback runs on the message thread (AppDialogs
        gives it UpdateChecker's, on a thread of its own that it waits for). */
    std::function<void (UpdateChecker::Callback)> checkForUpdates;
    /** Opens an address in the system browser, then says (later, on the message
        thread) whether a browser took it. */
    std::function<void (const juce::URL&, BrowserLauncher::Result)> openUrl =
        [launcher = std::make_shared<BrowserLauncher>()] (const juce::URL& url, BrowserLauncher::Result done)
    { launcher->open (url.toString (true), std::move (done)); };
    /** Asks where to save the project; the callback gets the file, or no file when the user cancelled. */
    std::function<void (std::function<void (const juce::File&)>)> chooseProjectFileToSave =
        [] (std::function<void (const juce::File&)> chosen)
    {
        dialogs::launchSaveDialog ("Save Kalvo Project",
                                   juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.klv",
                                   std::move (chosen));
    };
    /** The crash reports of earlier runs, newest first, and the folder their logs are in. */
    std::function<juce::Array<juce::File>()> previousCrashReports = CrashHandler::getPreviousCrashReports;
    /** The session logs' folder ("Logs" in the application folder unless KALVO_LOG_DIR moves it). */
    std::function<juce::File()> logsFolder = Logger::getLogDirectory;
    /** The running instance's log, never taken for the crashed run's. */
    std::function<juce::File()> currentLogFile = [] { return Logger::instance().getLogFile(); };
    juce::String homeFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
};

} // namespace kalvo
