/*
 * Runs the real application, then launches it again on the same private home, and checks that a
 * later launch either hands its request to the running instance or ends with a message, but does
 * not start a second instance. The tests watch from outside: through the log, the exit code and
 * standard error of a launch, the titles and stacking of X windows, and the files left in the
 * home. Within a run the log only grows, so a message that may repeat is awaited by its count. An
 * instance with unsaved work is ended with SIGKILL, since SIGTERM would meet its question.
 */
#include "CoveringWindow.h"
#include "KalvoProcessTest.h"
#include "LaunchFileRules.h"
#include "ProcessWindows.h"
#include "TestWindowManager.h"
#include "platform/SecondLaunchChannel.h"
#include "support/IdleAndDawdlingClients.h"
#include "support/TestChildProcess.h"
#include "support/XTestKeyboard.h"

#include <X11/keysym.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace kalvo::test;

namespace
{
// The smallest project these tests load; one test also compares a file with it byte for byte.
const juce::String emptyProject ("<KalvoProject schemaVersion=\"4\"><Nodes/></KalvoProject>");

// The fixture points XDG_CONFIG_HOME at .config in the private home, so the preferences, locks,
// socket and recovery files are all found here.
juce::File appFolder (const juce::File& home) { return home.getChildFile (".config/Kalvo"); }

/** Preferences of a user who has been here before: no welcome, no update check. */
void skipTheWelcome (const juce::File& home)
{
    const auto preferences = appFolder (home).getChildFile ("preferences.xml");
    // A new home has no such folder yet, and the lock file test relies on it being there
    // afterwards.
    preferences.getParentDirectory().createDirectory();
    preferences.replaceWithText ("<KalvoPreferences welcomeShown=\"1\" checkForUpdatesOnLaunch=\"0\"/>");
}

/** A patch that the application imports right after start: unsaved changes, as the user's first edit makes. */
juce::File firstEdit (const juce::File& home)
{
    const auto patch = home.getChildFile ("riff.klpatch");
    patch.replaceWithText ("<KalvoPatch><Nodes><CompositionNode type=\"0\" id=\"" + juce::Uuid().toString()
                           + "\" name=\"Unsaved Riff\" posX=\"300\" posY=\"200\"/></Nodes></KalvoPatch>");
    return patch;
}

/** The application, started with unsaved work that it writes a recovery file of at once. */
bool startWithUnsavedWork (TestChildProcess& app, const juce::StringArray& command, const juce::File& home)
{
    // Both variables end with this function. Only this child gets them; launches that a test makes
    // later import no patch.
    ScopedEnvironmentVariable interval ("KALVO_RECOVERY_INTERVAL_MS", "300");
    ScopedEnvironmentVariable edit ("KALVO_TEST_IMPORT_PATCH", firstEdit (home).getFullPathName());
    return app.start (command);
}

juce::File project (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (emptyProject);
    return file;
}

/** The command run with the folder as its working directory. */
juce::StringArray inFolder (const juce::File& folder, const juce::StringArray& command)
{
    // env replaces itself with the command, so the process id, the signals and the exit code are
    // those of the application.
    juce::StringArray full { "env", "-C", folder.getFullPathName() };
    full.addArray (command);
    return full;
}

/** A later launch, run to its end: its exit code, and what it told its user. */
struct Outcome
{
    // Stays -1 when the launch did not start or did not end in time, so neither is mistaken for
    // success (0) or a refusal (1).
    int exitCode = -1;
    juce::String told;
};

// Blocks until the launch has ended or the waits run out, so it does not suit a launch that stays
// open with a window.
Outcome launchAgain (const juce::StringArray& command)
{
    TestChildProcess launch;
    if (! launch.start (command, TestChildProcess::Output::standardError))
        return { -1, "did not start" };

    Outcome outcome;
    // Read before waiting for the exit, so that a launch with much to say is not held up for want
    // of a reader.
    outcome.told = launch.readAll (childProcessWaitMs);
    if (launch.waitForExit (childProcessWaitMs))
        outcome.exitCode = launch.getExitCode();
    return outcome;
}

// A log file's name ends with its process id, so a count of 1 means that no second process has
// made a log.
int logFileCount (const juce::File& logs) { return logs.getNumberOfChildFiles (juce::File::findFiles, "kalvo_*.log"); }

int countOf (const juce::String& text, const juce::String& part)
{
    int count = 0;
    // Each search starts one character after the last match, so overlapping matches count too:
    // "aa" is found twice in "aaa".
    for (auto at = text.indexOf (part); at >= 0; at = text.indexOf (at + 1, part))
        ++count;
    return count;
}

/** The process's windows that carry the title, and where the highest of them is in the stacking order. */
struct TitledWindows
{
    // With no match the highest stays -1, below every real position.
    int count = 0, highest = -1;
};

TitledWindows windowsTitled (pid_t pid, const std::function<bool (const juce::String&)>& matches)
{
    TitledWindows found;
    const auto shown = shownWindowsOf (pid);
    // The list is lowest first, so the last match leaves the highest index. It counts only this
    // process's windows and can be compared only with another result for the same process.
    for (int i = 0; i < (int) shown.size(); ++i)
        if (matches (shown[(size_t) i].title))
        {
            ++found.count;
            found.highest = i;
        }
    return found;
}

// For failure messages: shows which windows were there, and in what order, when a wait ran out.
juce::String titlesOf (pid_t pid)
{
    juce::StringArray titles;
    for (const auto& window : shownWindowsOf (pid))
        titles.add ("\"" + window.title + "\"");
    return "windows, lowest first: " + titles.joinIntoString (", ");
}

// The "v" matters: the message window of a refused launch is titled just "Kalvo" and must not
// count as a main window.
bool isMainWindow (const juce::String& title) { return title.startsWith ("Kalvo v"); }
bool isUnsavedChangesQuestion (const juce::String& title) { return title == "Unsaved changes"; }
} // namespace

TEST_F (KalvoProcessTest, ALaunchNeverTakesThePlaceOfARunningInstanceWhateverKeepsItFromAnswering)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    skipTheWelcome (home);
    const auto song = project (home.getChildFile ("song.klv"));
    const auto recovery = appFolder (home).getChildFile ("recovery/untitled.klv.recovery");

    TestChildProcess app;
    ASSERT_TRUE (startWithUnsavedWork (app, kalvo(), home));
    // This file is what a second instance would find and discard, so it has to exist before any
    // further launch.
    ASSERT_TRUE (logContains ("Recovery file written: " + recovery.getFullPathName())) << log();

    // A second instance would be offered the running one's unsaved work and, told to, discard it.
    ScopedEnvironmentVariable discard ("KALVO_RECOVERY_ANSWER", "discard");
    // Logged when the running instance opens a forwarded file, so its count tells how many of the
    // launches below got through.
    const juce::String opening ("Opening project from command line: " + song.getFullPathName());

    {
        // Local programs of the user's own at the running instance's socket, that never send a whole
        // request; and one that sends it messages that are none, as fast as they are refused.
        const auto socket = appFolder (home).getChildFile ("instance.sock");
        // Stays connected until the block ends, so the launch below has to be served beside these
        // clients.
        IdleAndDawdlingClients hostile (socket, 4);
        // Without the connections the launch would meet no obstacle and the test would prove
        // nothing.
        ASSERT_TRUE (hostile.allConnected());

        const juce::String refusal ("Second-launch channel: ");
        // Lines of this kind may be in the log already; only those added from here on are held
        // against the limit.
        const auto refusalsBefore = countOf (log(), refusal);
        const auto floodStarted = juce::Time::getMillisecondCounterHiRes();
        for (int i = 0; i < 300; ++i)
        {
            LocalSocketClient client (socket);
            client.send ("not a request");
            client.finishSending();
            // Waiting for the end of each connection makes the 300 messages follow one another
            // instead of piling up.
            ASSERT_EQ (client.awaitAnswer (conditionWaitMs), -1);
        }
        const auto floodSeconds = (juce::Time::getMillisecondCounterHiRes() - floodStarted) / 1000.0;

        const auto outcome = launchAgain (kalvo ({ song.getFullPathName() }));
        EXPECT_EQ (outcome.exitCode, 0) << outcome.told;
        EXPECT_TRUE (logContains (opening)) << log();
        // A line a second at the most, each saying how many it stands for.
        EXPECT_LE (countOf (log(), refusal) - refusalsBefore, (int) floodSeconds + 2) << log();

        // Each is closed at its deadline, the dawdler too, although it never stopped sending.
        EXPECT_TRUE (hostile.allClosedWithin (conditionWaitMs));
        EXPECT_TRUE (log().contains ("a connection sent no whole request within 5000 ms; closed")) << log();
    }

    // Stopped, it keeps its place but answers nothing, as a hung instance would.
    ASSERT_TRUE (app.signal (SIGSTOP));
    // A stopped process keeps its file locks and its listening socket, so the launch finds the
    // place taken and can connect, but nobody reads the request.
    const auto refused = launchAgain (kalvo ({ song.getFullPathName() }));
    EXPECT_EQ (refused.exitCode, 1) << refused.told;
    EXPECT_TRUE (
        refused.told.contains ("Kalvo is already running but did not take the request within 10 s: nothing was opened"))
        << refused.told;
    // The launch had "discard" as its preset answer, so a second instance would have removed this
    // file.
    EXPECT_TRUE (recovery.existsAsFile());
    EXPECT_EQ (logFileCount (logs), 1) << "no second instance started";

    // Woken, it leaves alone the request its launch gave up on.
    ASSERT_TRUE (app.signal (SIGCONT));
    // The request was still waiting in the socket. Opening it now would contradict the launch,
    // which has already told its user that nothing was opened.
    EXPECT_TRUE (logContains ("a launch gave up before its request was taken; ignored")) << log();
    // The one opening is that of the launch made during the flood; the abandoned request adds
    // none.
    EXPECT_EQ (countOf (log(), opening), 1);
    EXPECT_TRUE (recovery.existsAsFile());

    // There is unsaved work, so a polite request to quit would be met by a question.
    ASSERT_TRUE (app.signal (SIGKILL));
    ASSERT_TRUE (app.waitForExit (childProcessWaitMs));
}

TEST_F (KalvoProcessTest, AnOverLongCommandLineIsRefusedWithAMessageOnBothSides)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    skipTheWelcome (home);
    TestChildProcess app;
    ASSERT_TRUE (app.start (kalvo()));
    // The later launch has to find an instance that is up and taking requests, not one still
    // starting.
    ASSERT_TRUE (logContains ("Main window created")) << log();

    // One argument of 70,000 bytes (the system takes up to 128 KiB).
    const auto longPath = home.getFullPathName() + "/" + juce::String::repeatedString ("x", 70000) + ".klv";
    // Measured with the application's own encoding, so the expected number follows the format. The
    // path alone, at over 70,000 bytes, is beyond the limit of 65536.
    const auto bytes = kalvo::SecondLaunchChannel::encode (
                           kalvo::SecondLaunchChannel::Request::fromArguments ({ longPath.toStdString() }))
                           .size();
    const auto size = "(" + juce::String ((juce::int64) bytes) + " bytes, at most 65536): nothing was opened";

    const auto outcome = launchAgain (kalvo ({ longPath }));
    EXPECT_EQ (outcome.exitCode, 1);
    // The launch and the running instance have to name the same size, which is why both checks
    // share the text.
    EXPECT_TRUE (outcome.told.contains ("Kalvo is already running, but this command line is too long " + size))
        << outcome.told;
    EXPECT_TRUE (logContains ("A launch's command line was too long " + size)) << log();
    EXPECT_EQ (logFileCount (logs), 1) << "no second instance started";

    // An ordinary launch afterwards shows that the refusal did not stop the instance from taking
    // requests.
    const auto song = project (home.getChildFile ("song.klv"));
    EXPECT_EQ (launchAgain (kalvo ({ song.getFullPathName() })).exitCode, 0);
    EXPECT_TRUE (logContains ("Loaded project: " + song.getFullPathName())) << log();

    ASSERT_TRUE (app.signal (SIGTERM));
    ASSERT_TRUE (app.waitForExit (childProcessWaitMs));
    EXPECT_EQ (app.getExitCode(), 0);
}

TEST_F (KalvoProcessTest, AForwardedRelativePathIsTakenInTheFolderOfTheLaunch)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    skipTheWelcome (home);
    // Both folders hold a song.klv, so a name taken in the wrong folder would open a real file,
    // the wrong one. only.klv exists in just one folder, so there the same mistake would find
    // nothing.
    const auto first = home.getChildFile ("first"), other = home.getChildFile ("other");
    const auto firstSong = project (first.getChildFile ("song.klv"));
    const auto otherSong = project (other.getChildFile ("song.klv"));
    const auto onlyThere = project (other.getChildFile ("only.klv"));

    TestChildProcess app;
    // The running instance works in the first folder, the later launches in the other.
    ASSERT_TRUE (app.start (inFolder (first, kalvo())));
    ASSERT_TRUE (logContains ("Main window created")) << log();

    for (const auto& file : { otherSong, onlyThere })
    {
        // Only the bare file name is passed; the folder has to come from the launch itself.
        const auto outcome = launchAgain (inFolder (other, kalvo ({ file.getFileName() })));
        EXPECT_EQ (outcome.exitCode, 0) << outcome.told;
        EXPECT_TRUE (logContains ("Loaded project: " + file.getFullPathName())) << log();
    }
    // Every request was meant for the other folder, so any mention of this path means a name was
    // resolved against the running instance's folder.
    EXPECT_FALSE (log().contains (firstSong.getFullPathName()));

    ASSERT_TRUE (app.signal (SIGTERM));
    ASSERT_TRUE (app.waitForExit (childProcessWaitMs));
}

TEST_F (KalvoProcessTest, SeveralPathsOpenTheFirstProjectAndEveryOtherPathIsNamed)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    skipTheWelcome (home);
    const auto path = [this] (const char* name) { return home.getChildFile (name).getFullPathName(); };
    for (auto* name : { "a.klv", "b.klv", "c.klv", "d.klv" })
        project (home.getChildFile (name));
    home.getChildFile ("notes.txt").replaceWithText ("not a project");
    home.getChildFile ("Songs").createDirectory();
    // The name alone has 304 characters, more than a file system commonly allows, so the path is
    // refused for its length.
    const auto tooLong = path ("") + "/" + juce::String::repeatedString ("y", 300) + ".klv";
    const juce::String notOpened ("Not opened from the command line: ");

    // At the first launch.
    TestChildProcess app;
    ASSERT_TRUE (app.start (kalvo ({ path ("a.klv"), path ("b.klv"), path ("Songs"), path ("notes.txt") })));
    ASSERT_TRUE (logContains ("Loaded project: " + path ("a.klv"))) << log();
    // Each path that is not opened is named, in a line of its own that may come after the load's.
    EXPECT_TRUE (logContains (notOpened + path ("b.klv") + " (one project opens at a time)")) << log();
    EXPECT_TRUE (logContains (notOpened + path ("Songs") + " (it is a folder, not a project file)")) << log();
    EXPECT_TRUE (logContains (notOpened + path ("notes.txt") + " (it is not a Kalvo project (.klv))")) << log();

    // At later launches.
    struct Case
    {
        juce::StringArray arguments;
        // Null when the launch opens nothing.
        const char* opened;
        juce::String said;
    };
    // The folder is given by its relative name but reported by its full path. For the over-long
    // path only the reason is compared, because the log shows such a path shortened.
    const Case cases[] = {
        { { path ("c.klv"), path ("missing.klv"), path ("d.klv") },
          "c.klv",
          notOpened + path ("missing.klv") + " (there is no such file)" },
        { { "Songs" }, nullptr, notOpened + path ("Songs") + " (it is a folder, not a project file)" },
        { { tooLong, path ("d.klv") }, "d.klv", " (the path is too long)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments[0].substring (0, 60));
        // The first launch has already logged the line about Songs, so its presence alone would
        // prove nothing: that row starts from 1 and waits for 2.
        const auto before = countOf (log(), c.said);
        const auto outcome = launchAgain (inFolder (home, kalvo (c.arguments)));
        EXPECT_EQ (outcome.exitCode, 0) << outcome.told;
        // Exactly one more line: a path reported twice by one launch fails here too.
        EXPECT_TRUE (waitUntil ([&] { return countOf (log(), c.said) == before + 1; }, conditionWaitMs)) << log();
        if (c.opened != nullptr)
        {
            EXPECT_TRUE (logContains ("Loaded project: " + path (c.opened))) << log();
        }
    }
    // Comes from the first row, where c.klv was ahead of it; the last row opened d.klv itself, as
    // the first project that could be.
    EXPECT_TRUE (logContains (notOpened + path ("d.klv") + " (one project opens at a time)")) << log();

    ASSERT_TRUE (app.signal (SIGTERM));
    ASSERT_TRUE (app.waitForExit (childProcessWaitMs));
}

TEST_F (KalvoProcessTest, AFileNameThatIsNotUtf8IsRefusedAndTheFileKept)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    skipTheWelcome (home);
    // "café.klv" as Latin-1 writes it: the byte E9 alone is no UTF-8.
    const auto latin1 = home.getFullPathName().toStdString() + "/caf\xe9.klv";
    // Made with the system call, because a juce::File holds its path as text and cannot carry a
    // lone E9 byte.
    const int fd = ::open (latin1.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::write (fd, emptyProject.toRawUTF8(), emptyProject.getNumBytesAsUTF8()),
               (ssize_t) emptyProject.getNumBytesAsUTF8());
    ::close (fd);

    // As a shell passes them: that name, and a long one that starts with an overlong NUL
    // (C0 80), which would overrun a copy made as if it were UTF-8.
    const auto withThoseNames = [this] (const juce::StringArray& kalvoCommand)
    {
        // After the script text, sh takes the next arguments as $0 (the application), $1 (the
        // start of both paths) and $2 (the 3000 letters). printf makes the raw bytes from octal,
        // 351 being E9 and 300 200 being C0 80. exec puts the application in the shell's place, so
        // signals and the exit code are its own. Only the first element of the command is used.
        return juce::StringArray { "sh",
                                   "-c",
                                   "exec \"$0\" \"$1$(printf '\\351').klv\" \"$1$(printf '\\300\\200')$2.klv\"",
                                   kalvoCommand[0],
                                   home.getFullPathName() + "/caf",
                                   juce::String::repeatedString ("A", 3000) };
    };
    const juce::String notOpened ("Not opened from the command line: " + home.getFullPathName());
    // The log shows the byte as the four characters \xE9, so the line itself stays readable text.
    const auto saidOfLatin1 = notOpened + "/caf\\xE9.klv (its name is not UTF-8 text; rename it to open it)";
    // Compared only up to the tenth letter, because the log shortens so long a path.
    const auto saidOfOverlong = notOpened + "/caf\\xC0\\x80AAAAAAAAAA";

    TestChildProcess app;
    ASSERT_TRUE (app.start (withThoseNames (kalvo())));
    ASSERT_TRUE (logContains (saidOfLatin1)) << log();
    EXPECT_TRUE (log().contains (saidOfOverlong)) << log();

    EXPECT_EQ (launchAgain (withThoseNames (kalvo())).exitCode, 0);
    // One line from the first start and one from the forwarded launch, so the bytes also came
    // through the hand-over intact.
    EXPECT_TRUE (waitUntil ([&] { return countOf (log(), saidOfLatin1) == 2; }, conditionWaitMs)) << log();
    EXPECT_EQ (countOf (log(), saidOfOverlong), 2);
    // The first name does belong to a valid project on disk; it is refused for its name, not its
    // content.
    EXPECT_FALSE (log().contains ("Loaded project"));

    ASSERT_TRUE (app.signal (SIGTERM));
    ASSERT_TRUE (app.waitForExit (childProcessWaitMs));
    EXPECT_EQ (app.getExitCode(), 0);

    // Nothing was written beside it; it holds what it held.
    EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFiles, "*.klv"), 1);
    // Far larger than the project text, so one read takes in the whole file, and bytes added at
    // its end would show up in the comparison.
    char content[256] = {};
    const int reader = ::open (latin1.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE (reader, 0);
    EXPECT_EQ (juce::String (content, (size_t)::read (reader, content, sizeof (content) - 1)), emptyProject);
    ::close (reader);
}

TEST_F (KalvoProcessTest, OneUnsavedChangesQuestionAtATimeInFrontOfTheWindow)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    skipTheWelcome (home);
    const auto first = project (home.getChildFile ("first.klv"));
    const auto second = project (home.getChildFile ("second.klv"));

    TestChildProcess app;
    ASSERT_TRUE (startWithUnsavedWork (app, kalvo(), home));
    const auto pid = app.getProcessId();
    // The star at the end of the title marks unsaved changes. Until it is there, a launch could
    // load its file without any question.
    ASSERT_TRUE (waitUntil (
        [&]
        {
            return windowsTitled (pid, [] (const juce::String& t) { return isMainWindow (t) && t.endsWith (" *"); })
                       .count
                   == 1;
        },
        childProcessWaitMs))
        << titlesOf (pid);

    // Two files opened one after the other, as a user double-clicks them.
    for (const auto& file : { first, second })
    {
        // Exit code 0 says only that the request was taken: neither file is open yet, and the
        // second is turned down.
        const auto outcome = launchAgain (kalvo ({ file.getFullPathName() }));
        EXPECT_EQ (outcome.exitCode, 0) << outcome.told;
    }
    // Once the second request was refused, no question can come after the first.
    ASSERT_TRUE (logContains ("Not opened: second.klv - answer the question about unsaved changes first")) << log();
    // Exactly one question, and above the highest main window. Without any question the count is 0
    // and the check fails before the positions are compared.
    const auto questionInFront = [&]
    {
        const auto questions = windowsTitled (pid, isUnsavedChangesQuestion);
        return questions.count == 1 && questions.highest > windowsTitled (pid, isMainWindow).highest;
    };
    // Awaited, because the log line can be there before the window is in its final place.
    EXPECT_TRUE (waitUntil (questionInFront, conditionWaitMs)) << titlesOf (pid);

    // A quit request meanwhile is refused the same way.
    ASSERT_TRUE (app.signal (SIGTERM));
    EXPECT_TRUE (logContains ("Answer the question about unsaved changes first")) << log();
    // Not awaited: the quit request must have left the question where it was.
    EXPECT_TRUE (questionInFront());
    EXPECT_TRUE (app.isRunning());

    // The question takes the keyboard: Escape cancels it, and nothing is left in the way.
    XTestKeyboard keyboard;
    ASSERT_TRUE (keyboard.isAvailable());
    // The key goes to whichever window has the focus, so the question closing also proves that it
    // had the keyboard.
    ASSERT_TRUE (keyboard.strike (XK_Escape, false, false));
    EXPECT_TRUE (waitUntil ([&] { return windowsTitled (pid, isUnsavedChangesQuestion).count == 0; }, conditionWaitMs));
    // Cancelling keeps the unsaved work, so neither of the two files may have been loaded.
    EXPECT_FALSE (log().contains ("Loaded project"));

    ASSERT_TRUE (app.signal (SIGKILL));
    ASSERT_TRUE (app.waitForExit (childProcessWaitMs));
}

TEST_F (KalvoProcessTest, TheUnsavedChangesQuestionStaysInFrontWhenTheTaskbarRaisesTheWindow)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    // Set up before the application starts, so that it manages the application's windows from the
    // first one on.
    TestWindowManager windowManager;
    ASSERT_TRUE (windowManager.isManaging()) << windowManager.whyNot() << " (scripts/install-deps.sh installs it)";

    skipTheWelcome (home);
    const auto song = project (home.getChildFile ("song.klv"));
    TestChildProcess app;
    ASSERT_TRUE (startWithUnsavedWork (app, kalvo(), home));
    const auto pid = app.getProcessId();
    // Gives the lowest window whose title matches, or 0. The last return is 0ul because both
    // returns of the lambda must have the type of the id, unsigned long.
    const auto find = [pid] (const std::function<bool (const juce::String&)>& matches)
    {
        for (const auto& window : shownWindowsOf (pid))
            if (matches (window.title))
                return window.id;
        return 0ul;
    };
    const auto edited = [] (const juce::String& t) { return isMainWindow (t) && t.endsWith (" *"); };
    ASSERT_TRUE (waitUntil ([&] { return find (edited) != 0; }, childProcessWaitMs)) << titlesOf (pid);

    // A double-clicked file asks about the unsaved work.
    EXPECT_EQ (launchAgain (kalvo ({ song.getFullPathName() })).exitCode, 0);
    ASSERT_TRUE (waitUntil ([&] { return find (isUnsavedChangesQuestion) != 0; }, conditionWaitMs)) << titlesOf (pid);
    // Kept as ids from here on, so the comparisons below do not depend on the titles.
    const auto mainWindow = find (edited), question = find (isUnsavedChangesQuestion);

    // Another program's window covers both; the user clicks Kalvo on the taskbar.
    CoveringWindow cover;
    // The cover has to be on top before the click, or the wait after it would succeed without any
    // raising.
    ASSERT_TRUE (waitUntil ([&] { return stackingPositionOf (cover.getId()) > stackingPositionOf (question); },
                            conditionWaitMs));
    activateAsATaskbarDoes (mainWindow);
    ASSERT_TRUE (waitUntil ([&] { return stackingPositionOf (mainWindow) > stackingPositionOf (cover.getId()); },
                            conditionWaitMs))
        << titlesOf (pid);

    // Checked without a further wait: by the time the window is above the cover, the question has
    // to be above the window.
    EXPECT_GT (stackingPositionOf (question), stackingPositionOf (mainWindow)) << titlesOf (pid);
    // This hint tells a window manager which window the question belongs to and should stay above.
    EXPECT_EQ (transientOwnerOf (question), mainWindow);

    ASSERT_TRUE (app.signal (SIGKILL));
    ASSERT_TRUE (app.waitForExit (childProcessWaitMs));
}

TEST_F (KalvoProcessTest, ALinkInThePlaceOfALockFileIsNeverFollowedAndTheLaunchGoesOn)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    skipTheWelcome (home);
    for (auto* name : { "instance.lock", "launch.lock" })
    {
        SCOPED_TRACE (name);
        const auto lockFile = appFolder (home).getChildFile (name);
        // Does not exist: opening the link for creation would make it, so its absence shows that
        // the link was not followed.
        const auto target = home.getChildFile ("made-by-kalvo");
        // symlink fails when the name is taken, and the round before may have left a file of this
        // name.
        lockFile.deleteFile();
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), lockFile.getFullPathName().toRawUTF8()), 0);

        TestChildProcess app;
        ASSERT_TRUE (app.start (kalvo()));
        ASSERT_TRUE (logContains ("Main window created")) << log();
        EXPECT_TRUE (log().contains ("Cannot lock " + lockFile.getFullPathName()
                                     + " (it is a symbolic link, which is not followed)"))
            << log();
        EXPECT_FALSE (target.exists());
        // The link must also not have been replaced by a real lock file.
        EXPECT_TRUE (lockFile.isSymbolicLink());

        ASSERT_TRUE (app.signal (SIGTERM));
        ASSERT_TRUE (app.waitForExit (childProcessWaitMs));
        EXPECT_EQ (app.getExitCode(), 0);
        // Looked at again after the exit, as the shutdown must not write through the link either.
        EXPECT_FALSE (target.exists());
        // The next round waits for the same lines and would otherwise find those of this one.
        logs.deleteRecursively();
    }
}

TEST_F (KalvoNoDeviceProcessTest, ALaunchThatFindsKalvoHeldButNotAnsweringSaysSoInAWindowAndTheLog)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    // An instance that holds its lock but has closed its socket, as one that is closing.
    const auto lockFile = appFolder (home).getChildFile ("instance.lock");
    ASSERT_TRUE (lockFile.getParentDirectory().createDirectory());
    // O_CLOEXEC keeps the descriptor, and with it the lock, out of the launch started below.
    const int held = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE (held, 0);
    // LOCK_NB makes the call fail at once, instead of hanging the test, if the lock is already
    // held.
    ASSERT_EQ (::flock (held, LOCK_EX | LOCK_NB), 0);

    const juce::String said ("Kalvo is already running but takes no requests (it may be closing): nothing was opened");
    TestChildProcess launch;
    // Started directly and not through launchAgain, which would wait for an end that comes only
    // when the window is closed.
    ASSERT_TRUE (launch.start (kalvo ({ project (home.getChildFile ("song.klv")).getFullPathName() }),
                               TestChildProcess::Output::standardError));
    const auto pid = launch.getProcessId();
    EXPECT_TRUE (
        waitUntil ([&] { return windowsTitled (pid, [] (const juce::String& t) { return t == "Kalvo"; }).count == 1; },
                   childProcessWaitMs))
        << titlesOf (pid);
    // The same sentence has to reach the log and standard error, for a user who started it from a
    // desktop or from a terminal.
    EXPECT_TRUE (logContains (said)) << log();
    EXPECT_TRUE (launch.readUntil (said, conditionWaitMs)) << launch.getOutput();
    EXPECT_TRUE (launch.isRunning()) << "it waits for the user to read it";

    // Closed, it ends the launch.
    XTestKeyboard keyboard;
    ASSERT_TRUE (keyboard.isAvailable());
    ASSERT_TRUE (keyboard.strike (XK_Escape, false, false));
    ASSERT_TRUE (launch.waitForExit (childProcessWaitMs));
    EXPECT_EQ (launch.getExitCode(), 1);
    // This line belongs to a normal start, so its absence shows that the launch went no further
    // than its message.
    EXPECT_FALSE (log().contains ("Initializing Kalvo application")) << "no second instance started";
    ::close (held);
}

TEST_F (KalvoProcessTest, AProjectASecondLaunchOpensIsShownInPlaceOfTheWelcome)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    const auto preferences = appFolder (home).getChildFile ("preferences.xml");
    ASSERT_TRUE (preferences.getParentDirectory().createDirectory());
    // Unlike the other tests, this one wants the welcome, so it writes the preferences itself.
    ASSERT_TRUE (preferences.replaceWithText ("<KalvoPreferences welcomeShown=\"0\" checkForUpdatesOnLaunch=\"0\"/>"));
    const auto song = project (home.getChildFile ("song.klv"));

    TestChildProcess app;
    ASSERT_TRUE (app.start (kalvo()));
    const auto pid = app.getProcessId();
    const auto isWelcome = [] (const juce::String& t) { return t == "Welcome"; };
    // The welcome has to be open before the second launch, or its absence later would prove
    // nothing.
    ASSERT_TRUE (waitUntil ([&] { return windowsTitled (pid, isWelcome).count == 1; }, childProcessWaitMs))
        << titlesOf (pid);

    EXPECT_EQ (launchAgain (kalvo ({ song.getFullPathName() })).exitCode, 0);
    EXPECT_TRUE (logContains ("Loaded project: " + song.getFullPathName())) << log();
    EXPECT_TRUE (waitUntil ([&] { return windowsTitled (pid, isWelcome).count == 0; }, conditionWaitMs))
        << titlesOf (pid);
    // The main window's title carries the project's name, so the project is shown and not merely
    // loaded.
    EXPECT_EQ (
        windowsTitled (pid, [] (const juce::String& t) { return isMainWindow (t) && t.contains ("song"); }).count, 1)
        << titlesOf (pid);

    quitAndExpectCleanShutdown (app);
}

TEST_F (KalvoProcessTest, ARepeatOfTheLaunchFileIsIgnoredOnlyWhenNothingWasOpenedInBetween)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    skipTheWelcome (home);
    const auto first = project (home.getChildFile ("first.klv"));
    const auto other = project (home.getChildFile ("other.klv"));
    // However slow this machine launches, every request below comes within the window.
    ScopedEnvironmentVariable window (kalvo::LaunchFileRules::duplicateWindowSetting, "600000");

    struct Case
    {
        const char* what;
        bool otherOpenedBetween;
        bool opensAgain;
    };
    const Case cases[] = {
        { "the plain repeat, as a double-click starts a second instance", false, false },
        { "another project opened in between", true, true },
    };

    const juce::String loadedFirst ("Loaded project: " + first.getFullPathName());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestChildProcess app;
        ASSERT_TRUE (app.start (kalvo ({ first.getFullPathName() })));
        // The first load must be in the log before the next launch, since the counts below start
        // from it.
        ASSERT_TRUE (logContains (loadedFirst)) << log();

        if (c.otherOpenedBetween)
        {
            EXPECT_EQ (launchAgain (kalvo ({ other.getFullPathName() })).exitCode, 0);
            // Has to be finished before the repeat is sent, or the repeat would not come after
            // another project.
            ASSERT_TRUE (logContains ("Loaded project: " + other.getFullPathName())) << log();
        }

        EXPECT_EQ (launchAgain (kalvo ({ first.getFullPathName() })).exitCode, 0);
        if (c.opensAgain)
        {
            // The load at the start and the one for the repeat make two.
            EXPECT_TRUE (waitUntil ([&] { return countOf (log(), loadedFirst) == 2; }, conditionWaitMs)) << log();
        }
        else
        {
            EXPECT_TRUE (logContains ("Ignoring duplicate open of the launch file: " + first.getFullPathName()))
                << log();
        }

        ASSERT_TRUE (app.signal (SIGTERM));
        ASSERT_TRUE (app.waitForExit (childProcessWaitMs)) << log();
        // Counted again after the exit, when the log is complete, so a late second load is caught
        // as well.
        EXPECT_EQ (countOf (log(), loadedFirst), c.opensAgain ? 2 : 1) << log();
        // The second case counts the same line and has to start from none.
        logs.deleteRecursively();
    }
}
