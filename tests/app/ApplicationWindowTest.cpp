#include "support/ChildProcessHelpers.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace kalvo::test;

namespace
{
// The real application with a private home, log folder and crash folder.
class KalvoProcessTest : public ::testing::Test
{
protected:
    juce::TemporaryFile tempHome;
    juce::File home = tempHome.getFile();
    juce::File logs = home.getChildFile ("logs");
    juce::File crashes = home.getChildFile ("crashes");
    ScopedEnvironmentVariable homeVariable { "HOME", home.getFullPathName() };
    ScopedEnvironmentVariable logVariable { "KALVO_LOG_DIR", logs.getFullPathName() };
    ScopedEnvironmentVariable crashVariable { "KALVO_CRASH_REPORT_DIR", crashes.getFullPathName() };

    void SetUp() override { crashes.createDirectory(); }
    void TearDown() override { home.deleteRecursively(); }

    juce::String log() const { return readLogs (logs); }

    bool logContains (const juce::String& text, int timeoutMs = 10000) const
    {
        return waitUntil ([&] { return log().contains (text); }, timeoutMs);
    }

    static juce::StringArray kalvo (const juce::StringArray& args = {})
    {
        juce::StringArray command { getBinary ("Kalvo").getFullPathName() };
        command.addArray (args);
        return command;
    }

    // The log file's name ends with the process id.
    int runningProcessId() const
    {
        auto files = logs.findChildFiles (juce::File::findFiles, false, "kalvo_*.log");
        return files.isEmpty()
                   ? 0
                   : files[0].getFileNameWithoutExtension().fromLastOccurrenceOf ("_", false, false).getIntValue();
    }
};
}

TEST_F (KalvoProcessTest, StartsLogsForwardsASecondLaunchAndShutsDownOnQuitRequest)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    crashes.getChildFile ("crash_42_1700000000.txt").replaceWithText ("Kalvo 1.3.2\n");
    const auto song = home.getChildFile ("Second Song.klv");
    song.replaceWithText ("<KalvoProject/>");

    juce::ChildProcess app;
    ASSERT_TRUE (app.start (kalvo(), 0));
    ASSERT_TRUE (logContains ("Main window created")) << log();
    EXPECT_TRUE (log().contains ("Initializing Kalvo application"));
    EXPECT_TRUE (log().contains ("The previous run crashed - report: " + crashes.getFullPathName()
                                 + "/crash_42_1700000000.txt"));
    EXPECT_TRUE (crashes.getChildFile ("crash_42_1700000000.reported.txt").existsAsFile());

    juce::ChildProcess second;
    ASSERT_TRUE (second.start (kalvo ({ song.getFullPathName() }), 0));
    ASSERT_TRUE (second.waitForProcessToFinish (10000));
    EXPECT_EQ (second.getExitCode(), 0u);
    EXPECT_TRUE (logContains ("Opening project from command line: " + song.getFullPathName())) << log();

    const int pid = runningProcessId();
    ASSERT_GT (pid, 0);
    ASSERT_EQ (::kill (pid, SIGTERM), 0);
    ASSERT_TRUE (app.waitForProcessToFinish (10000));
    EXPECT_EQ (app.getExitCode(), 0u);

    const auto text = log();
    const auto shuttingDown = text.indexOf ("Shutting down Kalvo");
    const auto complete = text.indexOf ("Shutdown complete");
    EXPECT_GT (shuttingDown, 0);
    EXPECT_GT (complete, shuttingDown);
    EXPECT_TRUE (text.trimEnd().endsWith ("=== Kalvo Session Ended ==="));
}

TEST_F (KalvoProcessTest, WorkerModesEndWithAMessageAndNonZeroExitCode)
{
    const juce::StringArray modes[] = {
        { "--scan-worker-selftest" },
        { "PluginScan:kalvo" },
        { "--scan-file", "/tmp/x.vst3" },
        { "--scan-file" },
    };

    for (const auto& args : modes)
    {
        juce::ChildProcess worker;
        ASSERT_TRUE (worker.start (kalvo (args), juce::ChildProcess::wantStdErr));
        const auto output = worker.readAllProcessOutput();
        ASSERT_TRUE (worker.waitForProcessToFinish (10000));
        EXPECT_NE (worker.getExitCode(), 0u) << args.joinIntoString (" ");
        EXPECT_TRUE (output.contains ("is not available in this build")) << output;
    }
    EXPECT_FALSE (logs.exists());
}

TEST_F (KalvoProcessTest, UnwritableLogFolderIsReportedAndStartUpGoesOn)
{
    const auto blocker = home.getChildFile ("not-a-folder");
    blocker.replaceWithText ("x");
    ScopedEnvironmentVariable badLogs ("KALVO_LOG_DIR", blocker.getChildFile ("Logs").getFullPathName());

    // The helper mode brings up every service but opens no window.
    juce::ChildProcess helper;
    ASSERT_TRUE (helper.start (kalvo ({ "--plugin-scan-helper" }), juce::ChildProcess::wantStdErr));
    const auto output = helper.readAllProcessOutput();
    ASSERT_TRUE (helper.waitForProcessToFinish (10000));

    EXPECT_NE (helper.getExitCode(), 0u);
    EXPECT_TRUE (output.contains ("[Logger] Failed to open log file: ")) << output;
    EXPECT_TRUE (output.contains ("Session log cannot be written to")) << output;
    EXPECT_TRUE (output.contains ("is not available in this build")) << output;
}
