#include "KalvoProcessTest.h"

using namespace kalvo::test;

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
    ASSERT_TRUE (second.waitForProcessToFinish (childProcessWaitMs));
    EXPECT_EQ (second.getExitCode(), 0u);
    EXPECT_TRUE (logContains ("Opening project from command line: " + song.getFullPathName())) << log();

    const int pid = runningProcessId();
    ASSERT_GT (pid, 0);
    ASSERT_EQ (::kill (pid, SIGTERM), 0);
    ASSERT_TRUE (app.waitForProcessToFinish (childProcessWaitMs));
    EXPECT_EQ (app.getExitCode(), 0u);

    const auto text = log();
    const auto shuttingDown = text.indexOf ("Shutting down Kalvo");
    const auto complete = text.indexOf ("Shutdown complete");
    EXPECT_GT (shuttingDown, 0);
    EXPECT_GT (complete, shuttingDown);
    EXPECT_TRUE (text.trimEnd().endsWith ("=== Kalvo Session Ended ==="));
}

TEST_F (KalvoProcessTest, TheWorkerSelfTestProvesTheBinaryStarts)
{
    // The self-test wins over worker mode when both are asked for.
    for (const auto& args : { juce::StringArray { "--scan-worker-selftest" },
                              juce::StringArray { "PluginScan", "--scan-worker-selftest" } })
    {
        juce::ChildProcess worker;
        ASSERT_TRUE (worker.start (kalvo (args), juce::ChildProcess::wantStdOut));
        const auto output = worker.readAllProcessOutput();
        ASSERT_TRUE (worker.waitForProcessToFinish (childProcessWaitMs));
        EXPECT_EQ (worker.getExitCode(), 0u);
        EXPECT_TRUE (output.contains ("the worker binary starts and runs")) << output;
    }

    EXPECT_TRUE (logs.getChildFile ("scan-worker.log")
                     .loadFileAsString()
                     .contains ("launch probe: this binary starts and runs"));
}

TEST_F (KalvoProcessTest, AWorkerThatCannotConnectEndsWithExitCodeOne)
{
    ScopedEnvironmentVariable noConnect ("KALVO_SCAN_FAKE_NO_CONNECT", "1");
    juce::ChildProcess worker;
    ASSERT_TRUE (worker.start (kalvo ({ "--PluginScan:nopipe" }), 0));
    ASSERT_TRUE (worker.waitForProcessToFinish (childProcessWaitMs));
    EXPECT_EQ (worker.getExitCode(), 1u);

    const auto workerLog = logs.getChildFile ("scan-worker.log").loadFileAsString();
    EXPECT_TRUE (workerLog.contains ("starting, command line: --PluginScan:nopipe")) << workerLog;
    EXPECT_TRUE (workerLog.contains ("KALVO_SCAN_FAKE_NO_CONNECT set; exiting before the handshake"));
}

TEST_F (KalvoProcessTest, TheScanDiagnosticPrintsWhatItFoundAndAnswersWithItsExitCode)
{
    const auto instrument = juce::File (KALVO_TEST_VST3_INSTRUMENT);
    const auto aborting = juce::File (KALVO_TEST_PLUGIN_DIR).getChildFile ("vst3").getChildFile ("KalvoTestAbort.vst3");
    const auto unknown = home.getChildFile ("notes.txt");
    unknown.replaceWithText ("not a plug-in");

    struct Case
    {
        juce::StringArray args;
        unsigned exitCode;
        const char* printed;
    };

    const Case cases[] = {
        { { "--scan-file", instrument.getFullPathName() },
          0,
          "[VST3] found: KalvoTestInstrument | Kalvo Tests | VST3-" },
        { { "--scan-file", aborting.getFullPathName() },
          1,
          "[VST3] no types found (blacklisted by this run: the worker crashed mid-scan)" },
        { { "--scan-file", unknown.getFullPathName() }, 1, "Total: 0 type(s)" },
        { { "--scan-file", "/nonexistent/x.vst3" }, 2, "ERROR: file not found" },
        { { "--scan-file" }, 2, "ERROR: file not found" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        juce::ChildProcess diagnostic;
        ASSERT_TRUE (diagnostic.start (kalvo (c.args), juce::ChildProcess::wantStdOut));
        const auto output = diagnostic.readAllProcessOutput();
        ASSERT_TRUE (diagnostic.waitForProcessToFinish (childProcessWaitMs));
        EXPECT_EQ (diagnostic.getExitCode(), c.exitCode);
        EXPECT_TRUE (output.startsWith ("Kalvo scan diagnostic: ")) << output;
        EXPECT_TRUE (output.contains (c.printed)) << output;
    }
}

TEST_F (KalvoProcessTest, TheScanHelperWindowRunsWithoutAudioAndQuitsOnRequest)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    juce::ChildProcess helper;
    ASSERT_TRUE (helper.start (kalvo ({ "--plugin-scan-helper" }), 0));
    ASSERT_TRUE (logContains ("Plugin scan helper window created")) << log();
    EXPECT_TRUE (log().contains ("Initializing Kalvo application"));
    EXPECT_FALSE (log().contains ("Audio device")); // its engine opens no device
    EXPECT_FALSE (log().contains ("Main window created"));

    const int pid = runningProcessId();
    ASSERT_GT (pid, 0);
    ASSERT_EQ (::kill (pid, SIGTERM), 0);
    ASSERT_TRUE (helper.waitForProcessToFinish (childProcessWaitMs));
    EXPECT_EQ (helper.getExitCode(), 0u);
    EXPECT_TRUE (log().contains ("Shutdown complete"));
}

TEST_F (KalvoProcessTest, UnwritableLogFolderIsReportedAndStartUpGoesOn)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    const auto blocker = home.getChildFile ("not-a-folder");
    blocker.replaceWithText ("x");
    ScopedEnvironmentVariable badLogs ("KALVO_LOG_DIR", blocker.getChildFile ("Logs").getFullPathName());

    // The helper mode brings up every service; its window then keeps it running.
    juce::ChildProcess helper;
    ASSERT_TRUE (helper.start (kalvo ({ "--plugin-scan-helper" }), juce::ChildProcess::wantStdErr));
    juce::String output;

    // One byte at a time: a read waits until it has all it asked for.
    while (! output.contains ("Session log cannot be written to"))
    {
        char c = 0;
        ASSERT_EQ (helper.readProcessOutput (&c, 1), 1) << output;
        output += juce::String::charToString ((juce::juce_wchar) (unsigned char) c);
    }

    EXPECT_TRUE (output.contains ("[Logger] Failed to open log file: ")) << output;
    ASSERT_TRUE (helper.isRunning());

    juce::ChildProcess pidOf;
    ASSERT_TRUE (pidOf.start ({ "pgrep", "-n", "-f", getBinary ("Kalvo").getFullPathName() + " --plugin-scan-helper" },
                              juce::ChildProcess::wantStdOut));
    const auto pid = pidOf.readAllProcessOutput().trim().getIntValue();
    ASSERT_GT (pid, 0);
    ASSERT_EQ (::kill (pid, SIGTERM), 0);
    ASSERT_TRUE (helper.waitForProcessToFinish (childProcessWaitMs));
    EXPECT_EQ (helper.getExitCode(), 0u);
}

TEST_F (KalvoProcessTest, OnlyTheMainApplicationMarksACrashReportAsSeen)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    const auto report = crashes.getChildFile ("crash_77_1700000000.txt");
    const auto marked = crashes.getChildFile ("crash_77_1700000000.reported.txt");
    report.replaceWithText ("Kalvo 1.3.2\n");

    {
        juce::ChildProcess helper;
        ASSERT_TRUE (helper.start (kalvo ({ "--plugin-scan-helper" }), 0));
        ASSERT_TRUE (logContains ("Plugin scan helper window created")) << log();
        quitAndExpectCleanShutdown (helper);
    }

    EXPECT_TRUE (report.existsAsFile());
    EXPECT_FALSE (marked.exists());
    EXPECT_FALSE (log().contains ("The previous run crashed"));
    logs.deleteRecursively();

    juce::ChildProcess app;
    ASSERT_TRUE (app.start (kalvo(), 0));
    ASSERT_TRUE (logContains ("The previous run crashed - report: " + report.getFullPathName())) << log();
    EXPECT_TRUE (marked.existsAsFile());
    ASSERT_TRUE (logContains ("Main window created")) << log();
    quitAndExpectCleanShutdown (app);
}
