#pragma once

#include "LaunchFileRules.h"
#include "platform/SecondLaunchChannel.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kalvo
{
class KalvoLookAndFeel;
class LaunchLock;
class MainComponent;
class QuitSignalWatcher;
class ScanHelperWindow;
class WaitingXEvents;
}

/** The process's application object: picks the start-up mode, brings up the
    services and the main window, forwards a second launch to the running
    instance and tears everything down in order. Message thread. */
class KalvoApplication : public juce::JUCEApplication
{
public:
    class MainWindow;

    KalvoApplication();
    ~KalvoApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;

    /** Always true: a second normal launch is handed to the running instance by
        Kalvo's own channel (see initialise), since JUCE drops it on this platform. */
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    /** A command line as one text, its relative paths against this process's working directory. */
    void anotherInstanceStarted (const juce::String& commandLine) override;
    /** A later launch's request, as the second-launch channel brings it. */
    void anotherInstanceStarted (const kalvo::SecondLaunchChannel::Request& request);
    void systemRequestedQuit() override;

    /** Opens the project a command line names, unless it repeats the launch file within 10 s. */
    void openFromCommandLine (const juce::String& commandLine);

    /** Called by main before JUCE starts: the arguments' bytes as given, since
        JUCE's own command line reads them as UTF-8 text. */
    static void keepLaunchArguments (int argc, const char* const* argv);

    /** True for the worker, diagnostic and helper modes, which run beside a normal instance. */
    static bool isWorkerCommandLine (const juce::String& commandLine);

    /** The file after the first "--scan-file" token (quotes removed; relative paths
        against workingDirectory); empty when the option is last. */
    static juce::File findScanFileArgument (const juce::String& commandLine, const juce::File& workingDirectory);

    static KalvoApplication* createInstance();

private:
    bool runWorkerModeIfRequested (const juce::String& commandLine);
    /** True when a running instance was there: the request was handed to it (or
        could not be) and this launch ends. Otherwise this launch is the running
        instance from now on and listens for later ones. */
    bool handOverToRunningInstance();
    /** The running instance holds its lock but takes no requests: says so in the log, on
        standard error and in a message window, and ends the launch once it is closed. */
    void tellUnansweredLaunch();
    void openResolved (const kalvo::LaunchFileRules::Resolution& resolution);
    /** Logs each path the launch did not open and says so in the status line. */
    void reportNotOpened (const kalvo::LaunchFileRules::Resolution& resolution);
    kalvo::MainComponent* getMainComponent() const;

    // In this order: released in reverse by the destructor.
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<kalvo::ScanHelperWindow> scanHelperWindow;
    std::unique_ptr<kalvo::KalvoLookAndFeel> lookAndFeel;
    std::unique_ptr<juce::ApplicationProperties> properties;
    kalvo::LaunchFileRules launchRules;

    /** Held while this process is the running instance, and to its end. */
    std::unique_ptr<kalvo::LaunchLock> instanceLock;
    juce::String launchLockFailure, instanceLockFailure;
    bool unansweredLaunch = false;
    /** The window that tells an unanswered launch, and what hands it the X events
        that JUCE leaves in Xlib's queue (released first). */
    std::unique_ptr<juce::AlertWindow> unansweredLaunchWindow;
    std::unique_ptr<kalvo::WaitingXEvents> unansweredLaunchEvents;
    std::unique_ptr<kalvo::SecondLaunchChannel> secondLaunchChannel;
    std::unique_ptr<kalvo::QuitSignalWatcher> quitSignalWatcher;
    bool servicesStarted = false;
    /** The scan worker or the scan diagnostic ran: no services, but the shutdown is logged. */
    bool workerModeRan = false;

    JUCE_DECLARE_NON_COPYABLE (KalvoApplication)
};
