/*
 * Runs a helper program that crashes on purpose and reads the reports it leaves in a temporary
 * folder. The folder reaches the child through KALVO_CRASH_REPORT_DIR, which is set in this
 * process and inherited at the child's start. A report is first named crash_*.txt; the check made
 * at the next start logs it and renames it to end in .reported.txt. That check, the hex writer and
 * the folder lookup are called directly in the test process.
 */
#include "platform/CrashHandler.h"
#include "base/Logger.h"
#include "support/ChildProcessHelpers.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace kalvo;

namespace
{
// The text is filled only when exactly one report was found, so with none or several it stays
// empty and text checks on it fail too.
struct CrashRun
{
    juce::Array<juce::File> reports;
    juce::String text;
};

CrashRun crashChild (const juce::File& folder, const juce::StringArray& args)
{
    // Has to be set before the child starts, since a child gets its copy of the environment at
    // that moment.
    test::ScopedEnvironmentVariable crashDir ("KALVO_CRASH_REPORT_DIR", folder.getFullPathName());
    juce::StringArray command { test::getBinary ("kalvo_crash_child").getFullPathName() };
    command.addArray (args);

    juce::ChildProcess child;
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so do
    // not compile in a function that returns one.
    EXPECT_TRUE (child.start (command, 0));
    EXPECT_TRUE (child.waitForProcessToFinish (test::childProcessWaitMs));

    CrashRun run;
    run.reports = folder.findChildFiles (juce::File::findFiles, false, "crash_*.txt");
    if (run.reports.size() == 1)
        run.text = run.reports.getFirst().loadFileAsString();
    return run;
}
}

TEST (CrashHandler, CrashingChildLeavesAReportNamingItsProject)
{
    juce::TemporaryFile tempFolder;
    // Nothing exists at this path yet, so the report folder has to be made by the child.
    const auto folder = tempFolder.getFile();
    const auto project = folder.getSiblingFile ("crash-test-song.klv");
    project.replaceWithText ("<KalvoProject/>");

    const auto run = crashChild (folder, { "segv", project.getFullPathName() });
    ASSERT_EQ (run.reports.size(), 1);

    const auto name = run.reports.getFirst().getFileName();
    EXPECT_TRUE (name.matchesWildcard ("crash_*_*.txt", false));
    // The part between the last underscore and the first dot after it is a time in seconds since
    // 1970: crash_1_100.txt would give 100. A minute of difference is allowed for a slow run.
    const auto seconds =
        name.fromLastOccurrenceOf ("_", false, false).upToFirstOccurrenceOf (".", false, false).getLargeIntValue();
    EXPECT_LE (std::abs (juce::Time::currentTimeMillis() / 1000 - seconds), 60);

    EXPECT_TRUE (run.text.startsWith ("Kalvo 1.3.2\nOS: "));
    EXPECT_TRUE (run.text.contains ("\nArch: x86_64\nBuild: "));
    EXPECT_TRUE (run.text.contains ("\nImage base: 0x"));
    // The exception is the signal number in hexadecimal, 0xb being 11 for SIGSEGV, and the address
    // is the one whose access failed, here null.
    EXPECT_TRUE (run.text.contains ("\nException: 0xb\nAddress: 0x0\n"));
    EXPECT_TRUE (run.text.contains ("\nProject: " + project.getFullPathName() + "\n"));
    EXPECT_TRUE (run.text.contains ("\n\nBacktrace (return addresses;"));
    EXPECT_TRUE (run.text.contains ("\n  0x"));

    project.deleteFile();
    folder.deleteRecursively();
}

TEST (CrashHandler, EveryFatalSignalLeavesAReportNamingIt)
{
    struct Case
    {
        juce::StringArray args;
        const char* exception;
    };
    // The expected values are the Linux signal numbers on x86_64 in hexadecimal: SIGSYS is 31,
    // hence 0x1f.
    const Case cases[] = {
        { { "abort" }, "0x6" },
        { { "raise", juce::String (SIGBUS) }, "0x7" },
        { { "raise", juce::String (SIGILL) }, "0x4" },
        { { "raise", juce::String (SIGFPE) }, "0x8" },
        { { "raise", juce::String (SIGTRAP) }, "0x5" },
        { { "raise", juce::String (SIGSYS) }, "0x1f" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        juce::TemporaryFile tempFolder;
        const auto run = crashChild (tempFolder.getFile(), c.args);
        EXPECT_EQ (run.reports.size(), 1);
        EXPECT_TRUE (run.text.contains (juce::String ("\nException: ") + c.exception + "\n"));
        EXPECT_TRUE (run.text.contains ("\n\nBacktrace (return addresses;"));
        tempFolder.getFile().deleteRecursively();
    }
}

TEST (CrashHandler, TwoThreadsCrashingAtOnceWriteOneReportWithoutProject)
{
    juce::TemporaryFile tempFolder;
    const auto run = crashChild (tempFolder.getFile(), { "two-threads" });
    // Both threads enter the handler, yet only one of them may write; a second report would also
    // leave run.text empty.
    EXPECT_EQ (run.reports.size(), 1);
    EXPECT_FALSE (run.text.contains ("Project: "));
    tempFolder.getFile().deleteRecursively();
}

TEST (CrashHandler, UnusableReportFolderIsLoggedAndStartUpGoesOn)
{
    juce::TemporaryFile tempFolder;
    const auto logs = tempFolder.getFile();
    // A plain file stands where the parent folder would have to be, so creating "crashes" below it
    // fails whatever rights the user has.
    const auto blocker = logs.getSiblingFile (logs.getFileName() + "-file");
    blocker.replaceWithText ("a file where a folder should be");

    test::ScopedEnvironmentVariable logDir ("KALVO_LOG_DIR", logs.getFullPathName());
    test::ScopedEnvironmentVariable crashDir ("KALVO_CRASH_REPORT_DIR",
                                              blocker.getChildFile ("crashes").getFullPathName());
    juce::ChildProcess child;
    ASSERT_TRUE (
        child.start (juce::StringArray { test::getBinary ("kalvo_crash_child").getFullPathName(), "install" }, 0));
    ASSERT_TRUE (child.waitForProcessToFinish (test::childProcessWaitMs));
    // A handler without a usable folder must not stop the program, so the child still ends with 0.
    EXPECT_EQ (child.getExitCode(), 0u);
    EXPECT_TRUE (test::readLogs (logs).contains ("Crash report folder cannot be created"));

    blocker.deleteFile();
    logs.deleteRecursively();
}

TEST (CrashHandler, NextStartLogsAndMarksReportsLeftBehind)
{
    juce::TemporaryFile tempFolder;
    const auto folder = tempFolder.getFile();
    // A real report from a child, whose name is not known in advance; the checks below recognise
    // it by its order and its ending.
    ASSERT_EQ (crashChild (folder, { "segv" }).reports.size(), 1);

    // A report already seen, and an unseen one whose marked twin exists: the move replaces it.
    const auto older = folder.getChildFile ("crash_1_100.txt");
    older.replaceWithText ("older");
    // One hour back, so that this report is older than the child's by its file time as well as by
    // the 100 in its name.
    older.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
    folder.getChildFile ("crash_1_100.reported.txt").replaceWithText ("stale");
    folder.getChildFile ("crash_2_50.reported.txt").replaceWithText ("seen");

    test::ScopedEnvironmentVariable crashDir ("KALVO_CRASH_REPORT_DIR", folder.getFullPathName());
    // Counts the child's report and crash_1_100; crash_2_50 exists only in its marked form and has
    // been seen already.
    EXPECT_EQ (CrashHandler::checkPreviousRun(), 2u);

    const auto reports = CrashHandler::getPreviousCrashReports();
    ASSERT_EQ (reports.size(), 2);
    EXPECT_TRUE (reports[0].getFileName().endsWith (".reported.txt"));
    EXPECT_NE (reports[0].getFileName(), "crash_1_100.reported.txt"); // newest first
    EXPECT_EQ (reports[1].getFileName(), "crash_1_100.reported.txt");
    EXPECT_EQ (reports[1].loadFileAsString(), "older");
    // The marked names match this pattern as well. The three are the child's, crash_1_100, whose
    // stale twin was replaced, and crash_2_50.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "crash_*.txt").size(), 3);

    Logger::instance().flush();
    const auto log = Logger::instance().getLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("ERROR [CrashHandler.cpp:"));
    // The log gives the name the report had before it was marked.
    EXPECT_TRUE (log.contains ("The previous run crashed - report: " + older.getFullPathName()));
    EXPECT_FALSE (log.contains ("crash_2_50"));

    // Both reports carry their mark now, so a second check finds nothing new.
    EXPECT_EQ (CrashHandler::checkPreviousRun(), 0u);
    folder.deleteRecursively();
}

TEST (CrashHandler, AppendHexWritesLowerCaseDigitsWithinCapacity)
{
    struct Case
    {
        unsigned long long value;
        size_t capacity;
        const char* expected;
    };
    // In the last case a capacity of 5 leaves room for four characters and the terminating zero,
    // so 0x12345 is cut after its leading digits to "0x12".
    const Case cases[] = {
        { 0, 32, "0x0" },
        { 0xdeadbeefULL, 32, "0xdeadbeef" },
        { 0xffffffffffffffffULL, 32, "0xffffffffffffffff" },
        { 0x12345, 5, "0x12" },
    };

    for (const auto& c : cases)
    {
        char buffer[32];
        // Filled with a visible character, so that a missing terminator would show up as extra
        // text in the comparison.
        std::memset (buffer, 'z', sizeof (buffer));
        const auto end = appendHex (buffer, c.capacity, 0, c.value);
        EXPECT_STREQ (buffer, c.expected);
        EXPECT_EQ (end, std::strlen (c.expected));
    }
}

TEST (CrashHandler, ReportDirectoryIgnoresRelativeOrEmptyVariable)
{
    // Either value has to lead to the default folder; only an absolute path, as below, is taken
    // over.
    for (const char* value : { "", "relative/crashes" })
    {
        test::ScopedEnvironmentVariable crashDir ("KALVO_CRASH_REPORT_DIR", value);
        EXPECT_EQ (CrashHandler::getCrashDirectory(), CrashHandler::getDefaultCrashDirectory());
    }
    test::ScopedEnvironmentVariable crashDir ("KALVO_CRASH_REPORT_DIR", "/tmp/kalvo-crash-elsewhere");
    EXPECT_EQ (CrashHandler::getCrashDirectory(), juce::File ("/tmp/kalvo-crash-elsewhere"));
}
