/*
 * Decides what this process becomes, starts it and takes it down again. A worker command line is
 * served first; next, a launch that finds another instance hands its arguments over a socket and
 * ends; only a launch that stays builds crash handling, settings, the look and a window. Later
 * launches' requests come in through the socket's callback, move to the message thread and pass
 * through the same path resolving, duplicate check and report as a string from JUCE. The instance
 * lock, taken before that decision and kept, is how a later launch knows that this one lives.
 * Shutdown stops incoming work first, then saves the preferences while the window still exists.
 */
#include "KalvoApplication.h"
#include "base/AppDataDirectory.h"
#include "base/BoundedXml.h"
#include "platform/BrokenPipes.h"
#include "platform/CrashHandler.h"
#include "platform/LaunchLock.h"
#include "base/FactoryResources.h"
#include "base/Logger.h"
#include "base/PurgeOldFiles.h"
#include "core/scan/ScanWorker.h"
#include "platform/QuitSignalWatcher.h"
#include "platform/SecondLaunchChannel.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/MainComponent.h"
#include "ui/window/AppDialogs.h"
#include "ui/window/AppearanceActions.h"
#include "ui/window/DisplayRefreshRates.h"
#include "ui/window/PatchImport.h"
#include "ui/window/PreferencesController.h"
#include "ui/window/ProjectFiles.h"
#include "ui/window/RecoveryController.h"
#include "ui/window/WaitingXEvents.h"
#include "ui/ScanHelperWindow.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Seven days, 604800 seconds: the age that initialise passes to the purge of each scratch folder
// below.
constexpr int scratchFolderMaxAgeSeconds = 7 * 24 * 60 * 60;
// Held only while a launch decides; a launch that waits longer goes on without it.
constexpr int launchLockTimeoutMs = 10000;
const char* const scratchFolders[] = { "kalvo_waves", "kalvo_inbox", "kalvo_outbox" };
const char* const workerOptions[] = { "PluginScan", "--scan-file", "--plugin-scan-helper", "--scan-worker-selftest" };

// A static inside the function is built on first use, so it is ready however early
// keepLaunchArguments is called.
std::vector<std::string>& keptLaunchArguments()
{
    static std::vector<std::string> arguments;
    return arguments;
}

// Tells "kept, but empty" from "never kept": a launch without arguments must not fall back to
// JUCE's list.
bool launchArgumentsKept = false;

// The kept arguments are the bytes of argv as they came, so a file name that is not valid UTF-8
// survives. The fallback has been through juce::String and holds UTF-8 text.
std::vector<std::string> launchArguments()
{
    if (launchArgumentsKept)
        return keptLaunchArguments();

    std::vector<std::string> arguments;
    for (const auto& argument : juce::JUCEApplicationBase::getCommandLineParameterArray())
        arguments.push_back (argument.toStdString());
    return arguments;
}

// A request made from no arguments still records the working directory, so a local open and a
// handed-over one resolve paths from the same form.
std::string currentDirectoryBytes() { return kalvo::SecondLaunchChannel::Request::fromArguments ({}).workingDirectory; }

/** What the launch that found Kalvo running tells its user, and its exit code. */
int tellSecondLaunch (kalvo::SecondLaunchChannel::Delivery delivery, size_t requestBytes)
{
    using Delivery = kalvo::SecondLaunchChannel::Delivery;
    switch (delivery)
    {
        case Delivery::taken:
            std::fprintf (stderr, "Kalvo is already running; the request was handed to it\n");
            return 0;
        case Delivery::refusedTooLong:
            std::fprintf (stderr,
                          "Kalvo is already running, but this command line is too long (%zu bytes, at most %zu): "
                          "nothing was opened\n",
                          requestBytes, kalvo::SecondLaunchChannel::maxRequestBytes);
            return 1;
        // The wait is printed in whole seconds; the integer division would show 2500 ms as 2 s.
        case Delivery::noAnswer:
            std::fprintf (stderr,
                          "Kalvo is already running but did not take the request within %d s: nothing was opened. "
                          "Try again once it answers.\n",
                          kalvo::SecondLaunchChannel::answerWaitMs / 1000);
            return 1;
        case Delivery::noListener: break;
    }

    // Told by unansweredLaunch, which the user sees.
    return 1;
}

const char* const unansweredLaunchText =
    "Kalvo is already running but takes no requests (it may be closing): nothing was opened";
}

//==============================================================================
class KalvoApplication::MainWindow : public juce::DocumentWindow
{
public:
    MainWindow (const juce::String& title, const juce::File& launchFile)
        : juce::DocumentWindow (
            title, juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        mainComponent = std::make_unique<kalvo::MainComponent> (launchFile);
        // Non-owned because the unique_ptr deletes the component. With false the window does not
        // take on the content's size; centreWithSize sets it below.
        setContentNonOwned (mainComponent.get(), false);
        addKeyListener (mainComponent.get());
        setResizable (true, true);
        const auto size = kalvo::MainComponent::getInitialSize();
        centreWithSize (size.getWidth(), size.getHeight());
        setVisible (true);
    }

    // The window holds plain pointers to the component, as key listener and as content. Both are
    // withdrawn before the component is deleted, or the base class destructor could still reach
    // it.
    ~MainWindow() override
    {
        removeKeyListener (mainComponent.get());
        clearContentComponent();
        mainComponent.reset();
    }

    kalvo::MainComponent* getMainComponent() const noexcept { return mainComponent.get(); }

    // The window does not close itself: it takes the application's quit path, so the user is asked
    // about unsaved changes first.
    void closeButtonPressed() override
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }

    void resized() override
    {
        juce::DocumentWindow::resized();

        // A resize can arrive before the component is made, or once it has been detached as
        // content.
        if (mainComponent == nullptr || getContentComponent() != mainComponent.get())
            return;

        auto area = getLocalBounds();
        if (! isUsingNativeTitleBar())
            area.removeFromTop (getTitleBarHeight());

        // The component is sized in its own unscaled units: an area of 1500 by 900 at a scale of
        // 1.5 gives it 1000 by 600. The casts drop fractions. This replaces the bounds the base
        // class has just given the content.
        const auto scale = mainComponent->getAppearance().getUiScale();
        mainComponent->setBounds (0, 0, (int) ((float) area.getWidth() / scale),
                                  (int) ((float) area.getHeight() / scale));
    }

private:
    std::unique_ptr<kalvo::MainComponent> mainComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

//==============================================================================
KalvoApplication::KalvoApplication() = default;

// Once shutdown has run, of the windows, look and properties only the properties can still be held
// here; the others were dropped there or never made.
KalvoApplication::~KalvoApplication()
{
    launchRules = {};
    properties.reset();
    lookAndFeel.reset();
    scanHelperWindow.reset();
    mainWindow.reset();
}

KalvoApplication* KalvoApplication::createInstance() { return new KalvoApplication(); }

const juce::String KalvoApplication::getApplicationName() { return kalvo::applicationDisplayName; }
const juce::String KalvoApplication::getApplicationVersion() { return kalvo::applicationVersion; }

// Options are searched as substrings of the whole line. This covers more than
// runWorkerModeIfRequested handles by name: the scan helper option leads to a window that
// initialise makes itself.
bool KalvoApplication::isWorkerCommandLine (const juce::String& commandLine)
{
    for (auto* option : workerOptions)
        if (commandLine.contains (option))
            return true;
    return false;
}

// Returns an empty File when the option is absent, has no value after it, or has an empty quoted
// one. With the working directory /home/u, --scan-file "my plug.so" gives /home/u/my plug.so.
juce::File KalvoApplication::findScanFileArgument (const juce::String& commandLine, const juce::File& workingDirectory)
{
    juce::StringArray tokens;
    tokens.addTokens (commandLine, " \t\r\n", "\"");
    tokens.removeEmptyStrings();

    const auto index = tokens.indexOf ("--scan-file");
    if (index < 0 || index + 1 >= tokens.size())
        return {};

    auto path = tokens[index + 1];
    // The tokeniser keeps a quoted path with spaces in one piece but leaves the quotes on it.
    if (path.startsWithChar ('"'))
        path = path.substring (1);
    if (path.endsWithChar ('"'))
        path = path.dropLastCharacters (1);

    if (path.isEmpty())
        return {};
    // juce::File expects an absolute path, so a relative one is resolved against the folder given
    // by the caller.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : workingDirectory.getChildFile (path);
}

// True means that initialise must stop there, not that the process ends: a connected worker goes
// on in the message loop, without the instance lock or a main window.
bool KalvoApplication::runWorkerModeIfRequested (const juce::String& commandLine)
{
    // The self-test ends the process in there; a connected worker lives in the message loop.
    if (kalvo::runScanWorkerIfRequested (commandLine))
    {
        // Lets shutdown run its full course although servicesStarted stays false in this mode.
        workerModeRan = true;
        return true;
    }

    if (commandLine.contains ("--scan-file"))
    {
        const auto file = findScanFileArgument (commandLine, juce::File::getCurrentWorkingDirectory());
        setApplicationReturnValue (kalvo::runScanFileDiagnostic (file));
        workerModeRan = true;
        // quit only asks the message loop to stop, so the return below is still needed to keep
        // initialise from going on.
        quit();
        return true;
    }

    return false;
}

// Has to run before initialise, which reads the result. The program name is skipped: an argc of 3
// keeps argv[1] and argv[2], and an argc of 0 gives an empty range instead of stepping past the
// end.
void KalvoApplication::keepLaunchArguments (int argc, const char* const* argv)
{
    auto& arguments = keptLaunchArguments();
    arguments.assign (argv + std::min (argc, 1), argv + argc);
    launchArgumentsKept = true;
}

// Returns true when this launch has to end and false when it stays. Holding the instance lock
// means it stays and listens. A lock held elsewhere means it sends its request and ends. If the
// lock file itself is unusable, the socket decides: any delivery result but noListener counts as a
// running instance.
bool KalvoApplication::handOverToRunningInstance()
{
    // Only one launch at a time decides whether it is the running instance.
    kalvo::LaunchLock launchLock (kalvo::LaunchLock::getDefaultLockFile(), launchLockTimeoutMs);

    // The running instance holds this lock as long as it lives, answering or not.
    instanceLock = std::make_unique<kalvo::LaunchLock> (kalvo::LaunchLock::getDefaultInstanceLockFile(), 0);
    const auto socketFile = kalvo::SecondLaunchChannel::getDefaultSocketFile();

    if (! instanceLock->isLocked())
    {
        // Another launch may decide while this one waits for the running instance's answer.
        if (instanceLock->isHeldElsewhere())
            launchLock.release();

        const auto request = kalvo::SecondLaunchChannel::Request::fromArguments (launchArguments());
        const auto delivery = kalvo::SecondLaunchChannel::sendToRunningInstance (socketFile, request);

        // A live instance's place, its socket and its recovery files are never taken, whatever it answered.
        if (instanceLock->isHeldElsewhere() || delivery != kalvo::SecondLaunchChannel::Delivery::noListener)
        {
            // The request is encoded once more just to get the size that the "too long" message
            // prints.
            setApplicationReturnValue (
                tellSecondLaunch (delivery, kalvo::SecondLaunchChannel::encode (request).size()));
            // The lock is held but nobody listens: initialise then shows a window instead of
            // quitting at once.
            unansweredLaunch = delivery == kalvo::SecondLaunchChannel::Delivery::noListener;
            return true;
        }

        // The lock file cannot be used, and nothing answers: this launch runs, as the only one it can tell of.
        instanceLockFailure = instanceLock->getFailure();
        // The reason was copied out above because it goes with the lock object. From here a null
        // instanceLock means running without one.
        instanceLock.reset();
    }
    // Both failure texts are only stored here; initialise logs them once it is settled that this
    // launch stays.
    launchLockFailure = launchLock.getFailure();

    secondLaunchChannel = std::make_unique<kalvo::SecondLaunchChannel> (
        [this] (kalvo::SecondLaunchChannel::Request received) {
            // Windows may only be touched on the message thread, whichever thread the channel
            // calls from. The request is moved into the lambda because it runs later; one that
            // arrives during start-up waits in the queue instead of meeting a half-built window.
            juce::MessageManager::callAsync ([this, received = std::move (received)]
                                             { anotherInstanceStarted (received); });
        });
    const bool listening = secondLaunchChannel->startListening (socketFile);

    // Released only after the attempt to listen: a launch waiting for this lock then finds the
    // socket already set up, not an instance that holds its lock but cannot answer yet.
    launchLock.release();

    // Failing to listen does not stop this instance; it runs on without taking requests from later
    // launches.
    if (! listening)
        secondLaunchChannel.reset();
    return false;
}

void KalvoApplication::tellUnansweredLaunch()
{
    // Started from a desktop's menu, nobody reads standard error: the log echoes it there, the window shows it.
    KALVO_LOG_WARN ("%s", unansweredLaunchText);
    kalvo::Logger::instance().flush();

    // Without a display no window can be shown, so the log line has to do.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        quit();
        return;
    }

    unansweredLaunchWindow.reset (juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
        getApplicationName(), unansweredLaunchText, "OK", {}, {}, juce::MessageBoxIconType::WarningIcon, 1, nullptr));
    // Nothing else happens in this process: a key that closes the window could wait unseen.
    unansweredLaunchEvents = std::make_unique<kalvo::WaitingXEvents> (*unansweredLaunchWindow);
    // Does not block: initialise returns and the message loop serves the window until the callback
    // quits. The last false leaves deletion to the unique_ptr; with true the window would be
    // deleted twice.
    unansweredLaunchWindow->enterModalState (true, juce::ModalCallbackFunction::create ([] (int) { quit(); }), false);
}

void KalvoApplication::initialise (const juce::String& commandLine)
{
    // Every mode writes to peers that may go away first: the log's echo, the scan
    // worker's channel, the second-launch socket.
    kalvo::BrokenPipes::ignoreSignal();

    if (runWorkerModeIfRequested (commandLine))
        return;

    // The helper skips the hand-over: with a main instance running it would find the lock taken,
    // pass its command line on and end.
    const bool helperMode = commandLine.contains ("--plugin-scan-helper");
    if (! helperMode && handOverToRunningInstance())
    {
        if (unansweredLaunch)
            tellUnansweredLaunch();
        else
            quit();
        return;
    }

    // Set after the early returns, so that shutdown knows whether there is anything to undo.
    servicesStarted = true;
    kalvo::installJuceLoggerBridge();
    KALVO_LOG_INFO ("Initializing Kalvo application");
    if (launchLockFailure.isNotEmpty())
        KALVO_LOG_WARN ("Cannot lock %s (%s): launches at the same moment are not kept apart",
                        kalvo::LaunchLock::getDefaultLockFile().getFullPathName().toRawUTF8(),
                        launchLockFailure.toRawUTF8());
    if (instanceLockFailure.isNotEmpty())
        KALVO_LOG_WARN ("Cannot lock %s (%s): a second Kalvo started now could not tell that this one runs",
                        kalvo::LaunchLock::getDefaultInstanceLockFile().getFullPathName().toRawUTF8(),
                        instanceLockFailure.toRawUTF8());

    kalvo::CrashHandler::install();

    // The main window offers the reports, so only it marks them as seen.
    if (! helperMode)
        kalvo::CrashHandler::checkPreviousRun();

    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    for (auto* name : scratchFolders)
        kalvo::purgeOldFiles (temp.getChildFile (name), juce::RelativeTime::seconds (scratchFolderMaxAgeSeconds));

    // On this platform JUCE would put the settings in the home folder; keep them in the application folder.
    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    // JUCE appends this to a base folder of its own, but getChildFile returns an absolute path
    // unchanged, so the full path wins.
    options.folderName = kalvo::getAppDataDirectory().getFullPathName();
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    // Has to come before the properties first open this file, as they would otherwise read it
    // unchecked.
    kalvo::BoundedXml::setAsideIfRefused (options.getDefaultFile());
    properties = std::make_unique<juce::ApplicationProperties>();
    properties->setStorageParameters (options);

    // Set before any window is made: MainWindow takes its background colour from the default look
    // in its constructor.
    lookAndFeel = std::make_unique<kalvo::KalvoLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

    // A quit signal takes the same way out as the close button, including the question about
    // unsaved changes.
    quitSignalWatcher = std::make_unique<kalvo::QuitSignalWatcher> ([this] { systemRequestedQuit(); });

    if (helperMode)
    {
        scanHelperWindow = std::make_unique<kalvo::ScanHelperWindow>();
        KALVO_LOG_INFO ("Plugin scan helper window created");
        return;
    }

    const auto launch = kalvo::LaunchFileRules::resolve (launchArguments(), currentDirectoryBytes());
    const auto launchFile = launch.project;

    // Before the window: it reads its display's rate when it is made.
    kalvo::DisplayRefreshRates::applyToDesktop();
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), launchFile);
    KALVO_LOG_INFO ("Main window created");

    kalvo::resources::reportMissingOnce (mainWindow.get());

    if (auto* component = getMainComponent())
    {
        // The launch file opens once a recovery left by the last run has been offered.
        if (launchFile.existsAsFile())
        {
            // Unset or non-numeric text reads as 0, and 0 or less selects the default. Large
            // values are capped before the cast: 3000000000 becomes 2147483647 instead of going
            // through as it is.
            const auto window =
                juce::SystemStats::getEnvironmentVariable (kalvo::LaunchFileRules::duplicateWindowSetting, {})
                    .getLargeIntValue();
            launchRules.rememberLaunch (launchFile, juce::Time::getMillisecondCounter(),
                                        window > 0 ? (juce::uint32) std::min<juce::int64> (window, 0x7fffffff)
                                                   : kalvo::LaunchFileRules::duplicateWindowMs);
        }
        // An empty File stands for "nothing to open", so a path that does not exist is not passed
        // on.
        component->showStartUpDialogs (launchFile.existsAsFile() ? launchFile : juce::File());
        reportNotOpened (launch);

        // Test setting: a patch imported right after start stands for the user's first edit.
        const auto patch = juce::SystemStats::getEnvironmentVariable ("KALVO_TEST_IMPORT_PATCH", {});
        // An unset variable gives an empty string, which is no absolute path, so a normal start
        // skips this.
        if (juce::File::isAbsolutePath (patch))
            component->getPatchImport().importPatchFile (juce::File (patch));
    }
}

void KalvoApplication::shutdown()
{
    // The event helper was given a reference to the window, so it goes first.
    unansweredLaunchEvents.reset();
    unansweredLaunchWindow.reset();

    // A launch that handed its request to the running instance ends without a word.
    if (! servicesStarted && ! workerModeRan)
        return;

    KALVO_LOG_INFO ("Shutting down Kalvo");
    // The sources of new work stop first, so that no new request or signal comes in while the
    // window is being taken down.
    secondLaunchChannel.reset();
    quitSignalWatcher.reset();

    // While the window still holds it, so that its bounds are saved too.
    if (auto* component = getMainComponent())
        component->getPreferences().saveUserPreferences();
    mainWindow.reset();
    scanHelperWindow.reset();

    // JUCE must stop using this object as its default before it is deleted; the windows drawn with
    // it are gone by now.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel.reset();

    KALVO_LOG_INFO ("Shutdown complete");
    kalvo::removeJuceLoggerBridge();
    // Writes out what is still buffered, the line above included, before the process ends.
    kalvo::Logger::instance().flush();
}

// The string carries no folder of its sender, so relative paths are taken from this process's
// working directory.
void KalvoApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    kalvo::SecondLaunchChannel::Request request;
    request.workingDirectory = currentDirectoryBytes();
    request.arguments = kalvo::LaunchFileRules::splitCommandLine (commandLine);
    anotherInstanceStarted (request);
}

void KalvoApplication::anotherInstanceStarted (const kalvo::SecondLaunchChannel::Request& request)
{
    // First, so that a question the request opens is in front of it.
    if (mainWindow != nullptr)
        mainWindow->toFront (true);

    // A refused request is reported by its size alone and its arguments are not looked at. The
    // window has still come to the front.
    if (request.refusedBytes > 0)
    {
        const auto text = "A launch's command line was too long (" + juce::String ((juce::int64) request.refusedBytes)
                          + " bytes, at most " + juce::String ((int) kalvo::SecondLaunchChannel::maxRequestBytes)
                          + "): nothing was opened";
        KALVO_LOG_WARN ("%s", text.toRawUTF8());
        if (auto* component = getMainComponent())
            component->getStatusStrip().setStatus (text);
        return;
    }

    // A launch without arguments only brings the window forward.
    if (! request.arguments.empty())
        openResolved (kalvo::LaunchFileRules::resolve (request.arguments, request.workingDirectory));
}

// With a main window, quitting is left to the callback, so it waits for the save question to let
// it through. Without one, as in the scan helper, there is nothing to save and it quits at once.
void KalvoApplication::systemRequestedQuit()
{
    if (auto* component = getMainComponent())
        component->getProjectFiles().promptToSaveIfDirty ([] { quit(); });
    else
        quit();
}

void KalvoApplication::openFromCommandLine (const juce::String& commandLine)
{
    openResolved (kalvo::LaunchFileRules::resolve (kalvo::LaunchFileRules::splitCommandLine (commandLine),
                                                   currentDirectoryBytes()));
}

void KalvoApplication::openResolved (const kalvo::LaunchFileRules::Resolution& resolution)
{
    const auto file = resolution.project;
    auto* component = getMainComponent();

    // A project opened since the launch, here or from the menu, makes a later request no repeat.
    if (component != nullptr)
        launchRules.noteOpened (component->getProjectFiles().getCurrentProjectFile());

    // An empty File means the arguments named no project: both branches are passed over and only
    // the report at the end runs. That report also follows a swallowed duplicate, since other
    // paths may have come with it.
    if (file != juce::File() && launchRules.swallowDuplicate (file, juce::Time::getMillisecondCounter()))
        KALVO_LOG_INFO ("Ignoring duplicate open of the launch file: %s", file.getFullPathName().toRawUTF8());
    else if (file != juce::File())
    {
        KALVO_LOG_INFO ("Opening project from command line: %s", file.getFullPathName().toRawUTF8());
        launchRules.noteOpened (file);
        if (component != nullptr)
        {
            // What the user asked to see: the greeting would stay in front of it.
            component->getDialogs().closeWelcomeDialog();
            component->getProjectFiles().openProjectFile (file);
        }
    }

    reportNotOpened (resolution);
}

void KalvoApplication::reportNotOpened (const kalvo::LaunchFileRules::Resolution& resolution)
{
    const auto& notOpened = resolution.notOpened;
    // Limits the log, however many paths a request brings: with a limit of 5, 12 paths give five
    // named lines and one saying 7 more.
    const auto named = std::min ((int) notOpened.size(), kalvo::LaunchFileRules::maxNamedInLog);
    for (int i = 0; i < named; ++i)
        KALVO_LOG_WARN ("Not opened from the command line: %s (%s)", notOpened[(size_t) i].path.toRawUTF8(),
                        notOpened[(size_t) i].reason.toRawUTF8());
    if ((int) notOpened.size() > named)
        KALVO_LOG_WARN ("Not opened from the command line: %d more paths", (int) notOpened.size() - named);

    auto* component = getMainComponent();
    if (notOpened.empty() || component == nullptr)
        return;

    // After what opening the project said, when it has opened already.
    auto& status = component->getStatusStrip();
    const auto note = resolution.describeNotOpened();
    // Only when the requested project is the current one is the note added behind the existing
    // status, so its message stays readable. If the open failed or is still waiting for an answer,
    // the note replaces the status.
    const auto opened = resolution.project != juce::File()
                        && component->getProjectFiles().getCurrentProjectFile() == resolution.project;
    status.setStatus (opened ? status.getStatus() + "  -  " + note : note);
}

// Null in helper mode, before the window is made and after it is gone, and also when the component
// is not the window's content. Callers have to check.
kalvo::MainComponent* KalvoApplication::getMainComponent() const
{
    if (mainWindow == nullptr)
        return nullptr;

    auto* component = mainWindow->getMainComponent();
    return component != nullptr && mainWindow->getContentComponent() == component ? component : nullptr;
}
