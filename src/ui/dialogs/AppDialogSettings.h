#pragma once

#include "base/Logger.h"
#include "core/host/UpdateChecker.h"
#include "platform/CrashHandler.h"
#include "ui/dialogs/CrashReportText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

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
    /** Starts an update check whose callback runs on the message thread. */
    std::function<void (UpdateChecker::Callback)> checkForUpdates = UpdateChecker::checkAsync;
    /** Opens an address in the system browser; false when it could not. */
    std::function<bool (const juce::URL&)> openUrl = [] (const juce::URL& url) { return url.launchInDefaultBrowser(); };
    /** The crash reports of earlier runs, newest first, and the folder their logs are in. */
    std::function<juce::Array<juce::File>()> previousCrashReports = CrashHandler::getPreviousCrashReports;
    /** The session logs' folder ("Logs" in the application folder unless KALVO_LOG_DIR moves it). */
    std::function<juce::File()> logsFolder = Logger::getLogDirectory;
    /** The running instance's log, never taken for the crashed run's. */
    std::function<juce::File()> currentLogFile = [] { return Logger::instance().getLogFile(); };
    juce::String homeFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
};

} // namespace kalvo
