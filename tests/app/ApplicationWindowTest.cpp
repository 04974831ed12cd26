/*
 * Runs the built Kalvo program as a child process in its different modes and judges it from
 * outside, by its exit code, its output, its log and the files it leaves. A test prepares files or
 * environment variables first, since the child reads them as it starts, then waits for a log line
 * or output that proves a stage was reached before it sends a signal or closes something. The
 * window tests are skipped without a display; the worker and diagnostic tests have no such check
 * and so have to run without one.
 */
#include "KalvoProcessTest.h"
#include "support/TestChildProcess.h"
#include "support/LocalHttpServer.h"
#include "core/scan/ScanCoordinator.h"

using namespace kalvo::test;

TEST_F (KalvoProcessTest, StartsLogsForwardsASecondLaunchAndShutsDownOnQuitRequest)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    // Has to exist before the start, because the program looks for reports of an earlier crash
    // while it starts up. Once reported, the file is expected under the .reported.txt name, which
    // keeps the next start from announcing it again.
    crashes.getChildFile ("crash_42_1700000000.txt").replaceWithText ("Kalvo 1.3.2\n");
    const auto song = home.getChildFile ("Second Song.klv");
    song.replaceWithText ("<KalvoProject/>");

    TestChildProcess app;
    ASSERT_TRUE (app.start (kalvo()));
    ASSERT_TRUE (logContains ("Main window created")) << log();
    EXPECT_TRUE (log().contains ("Initializing Kalvo application"));
    EXPECT_TRUE (log().contains ("The previous run crashed - report: " + crashes.getFullPathName()
                                 + "/crash_42_1700000000.txt"));
    EXPECT_TRUE (crashes.getChildFile ("crash_42_1700000000.reported.txt").existsAsFile());

    // Started while the first process is still running. It has to end by itself with 0, without a
    // signal, while the log shows the song's path being opened.
    TestChildProcess second;
    ASSERT_TRUE (second.start (kalvo ({ song.getFullPathName() })));
    ASSERT_TRUE (second.waitForExit (childProcessWaitMs));
    EXPECT_EQ (second.getExitCode(), 0);
    EXPECT_TRUE (logContains ("Opening project from command line: " + song.getFullPathName())) << log();

    // SIGTERM would end a process that does not handle it, and there would be no normal exit code.
    // Exit code 0 and the closing log lines show that the signal led to an ordinary shutdown.
    ASSERT_TRUE (app.signal (SIGTERM));
    ASSERT_TRUE (app.waitForExit (childProcessWaitMs));
    EXPECT_EQ (app.getExitCode(), 0);

    const auto text = log();
    const auto shuttingDown = text.indexOf ("Shutting down Kalvo");
    const auto complete = text.indexOf ("Shutdown complete");
    // indexOf answers -1 for a missing text, so these two comparisons prove that both lines are
    // there as well as their order.
    EXPECT_GT (shuttingDown, 0);
    EXPECT_GT (complete, shuttingDown);
    EXPECT_TRUE (text.trimEnd().endsWith ("=== Kalvo Session Ended ==="));
}

// A terminal closed under Kalvo, or a reader of its output that quits: the log's
// echo of warnings and errors on standard error then has no reader, and SIGPIPE
// would end Kalvo and the work in it.
TEST_F (KalvoProcessTest, AReaderOfItsOutputThatGoesAwayDoesNotEndIt)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    // Reported at start-up as an error, so echoed on standard error.
    crashes.getChildFile ("crash_42_1700000000.txt").replaceWithText ("Kalvo 1.3.2\n");

    TestChildProcess app;
    ASSERT_TRUE (app.start (kalvo(), TestChildProcess::Output::both));
    // Closed right after the start, so that the crash report's echo meets a pipe without a reader.
    // The child's output has to be piped for this; output left on the test's own terminal would
    // still have a reader.
    app.closeOutput();
    // Also stops waiting when the process has died, so a failure shows up at once with its signal
    // and not after the whole time-out.
    ASSERT_TRUE (
        waitUntil ([&] { return log().contains ("Main window created") || ! app.isRunning(); }, childProcessWaitMs));
    ASSERT_TRUE (app.isRunning()) << "ended by signal " << app.getTerminatingSignal() << "\n" << log();
    EXPECT_TRUE (log().contains ("The previous run crashed")) << log();

    ASSERT_TRUE (app.signal (SIGTERM));
    ASSERT_TRUE (app.waitForExit (childProcessWaitMs));
    // Checked apart from the exit code: 0 here means that no signal ended the process, SIGPIPE
    // included.
    EXPECT_EQ (app.getTerminatingSignal(), 0);
    EXPECT_EQ (app.getExitCode(), 0);
    EXPECT_TRUE (log().contains ("Shutdown complete")) << log();
}

TEST_F (KalvoNoDeviceProcessTest, TheWorkerSelfTestProvesTheBinaryStarts)
{
    // The self-test wins over worker mode when both are asked for.
    for (const auto& args : { juce::StringArray { "--scan-worker-selftest" },
                              juce::StringArray { "PluginScan", "--scan-worker-selftest" } })
    {
        TestChildProcess worker;
        ASSERT_TRUE (worker.start (kalvo (args), TestChildProcess::Output::standardOutput));
        // The output is read to its end before the wait for the exit: a child that fills the pipe
        // blocks until someone reads, and would then never exit.
        const auto output = worker.readAll (childProcessWaitMs);
        ASSERT_TRUE (worker.waitForExit (childProcessWaitMs));
        EXPECT_EQ (worker.getExitCode(), 0);
        EXPECT_TRUE (output.contains ("the worker binary starts and runs")) << output;
    }

    // The worker's messages go to a log file of their own, so this reads that file and not the
    // session log.
    EXPECT_TRUE (logs.getChildFile ("scan-worker.log")
                     .loadFileAsString()
                     .contains ("launch probe: this binary starts and runs"));
}

TEST_F (KalvoNoDeviceProcessTest, AWorkerThatCannotConnectEndsWithExitCodeOne)
{
    // Set before the start, because a child gets a copy of the environment at that moment. It
    // makes the worker give up before the handshake, so the failure does not depend on how long a
    // real connection attempt takes.
    ScopedEnvironmentVariable noConnect ("KALVO_SCAN_FAKE_NO_CONNECT", "1");
    TestChildProcess worker;
    ASSERT_TRUE (worker.start (kalvo ({ "--PluginScan:nopipe" })));
    ASSERT_TRUE (worker.waitForExit (childProcessWaitMs));
    EXPECT_EQ (worker.getExitCode(), 1);

    // Read after the exit, when the worker can write no more. The first line shows that the worker
    // mode was entered with the given argument, the second that it ended for the intended reason;
    // exit code 1 alone would not tell these from another failure.
    const auto workerLog = logs.getChildFile ("scan-worker.log").loadFileAsString();
    EXPECT_TRUE (workerLog.contains ("starting, command line: --PluginScan:nopipe")) << workerLog;
    EXPECT_TRUE (workerLog.contains ("KALVO_SCAN_FAKE_NO_CONNECT set; exiting before the handshake"));
}

// The exit code tells three outcomes apart: 0 when a type was found, 1 when the file exists but
// yields none, 2 when there is no such file or no path was given. A plug-in that crashes its
// worker counts as yielding none, and the diagnostic itself survives to print that.
TEST_F (KalvoNoDeviceProcessTest, TheScanDiagnosticPrintsWhatItFoundAndAnswersWithItsExitCode)
{
    const auto instrument = juce::File (KALVO_TEST_VST3_INSTRUMENT);
    const auto aborting = juce::File (KALVO_TEST_PLUGIN_DIR).getChildFile ("vst3").getChildFile ("KalvoTestAbort.vst3");
    const auto unknown = home.getChildFile ("notes.txt");
    unknown.replaceWithText ("not a plug-in");

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        // Matched as a part of the output, so an entry can stop where the text varies: the
        // instrument's line ends at "VST3-", before the rest of its identifier.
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
        // Adds the arguments to a failure's message, as the checks below are the same lines for
        // all the cases.
        SCOPED_TRACE (c.args.joinIntoString (" "));
        TestChildProcess diagnostic;
        ASSERT_TRUE (diagnostic.start (kalvo (c.args), TestChildProcess::Output::standardOutput));
        const auto output = diagnostic.readAll (childProcessWaitMs);
        ASSERT_TRUE (diagnostic.waitForExit (childProcessWaitMs));
        EXPECT_EQ (diagnostic.getExitCode(), c.exitCode);
        EXPECT_TRUE (output.startsWith ("Kalvo scan diagnostic: ")) << output;
        EXPECT_TRUE (output.contains (c.printed)) << output;
    }
}

TEST_F (KalvoNoDeviceProcessTest, TheScanWorkerAndTheScanDiagnosticLogTheirShutdown)
{
    struct Case
    {
        const char* mode;
        // A failed ASSERT in here returns from this function alone. The loop goes on to check the
        // log, so one broken case can report more than one failure.
        std::function<void()> runToItsEnd;
    };

    const Case cases[] = {
        { "scan diagnostic",
          [&]
          {
              TestChildProcess diagnostic;
              ASSERT_TRUE (
                  diagnostic.start (kalvo ({ "--scan-file", home.getChildFile ("none.vst3").getFullPathName() }),
                                    TestChildProcess::Output::standardOutput));
              diagnostic.readAll (childProcessWaitMs);
              ASSERT_TRUE (diagnostic.waitForExit (childProcessWaitMs));
              EXPECT_EQ (diagnostic.getExitCode(), 2);
          } },
        { "scan worker",
          [&]
          {
              // A scan's coordinator starts the worker; the worker ends once the coordinator goes.
              auto coordinator = std::make_unique<kalvo::ScanCoordinator> (getBinary ("Kalvo"), childProcessWaitMs);
              ASSERT_TRUE (coordinator->launch());
              // Waits for the worker's ready message before the coordinator goes, so that what is
              // tested is the end of a worker that was up and connected, not of one still
              // starting.
              ASSERT_TRUE (waitUntil ([&] { return coordinator->readyReceived.load(); }, childProcessWaitMs)) << log();
              coordinator.reset();
              // The coordinator started this process, so the test has no exit code to look at; the
              // log line is the sign that the worker ended in an orderly way.
              ASSERT_TRUE (logContains ("Shutdown complete")) << log();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        // Both cases look for the same two lines. Without an empty folder the diagnostic's
        // shutdown lines would let the worker's case pass.
        logs.deleteRecursively();
        c.runToItsEnd();

        const auto text = log();
        const auto shuttingDown = text.indexOf ("Shutting down Kalvo");
        EXPECT_GE (shuttingDown, 0) << text;
        EXPECT_GT (text.indexOf ("Shutdown complete"), shuttingDown) << text;
    }
}

TEST_F (KalvoNoDeviceProcessTest, TheScanHelperWindowRunsWithoutAudioAndQuitsOnRequest)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    TestChildProcess helper;
    ASSERT_TRUE (helper.start (kalvo ({ "--plugin-scan-helper" })));
    ASSERT_TRUE (logContains ("Plugin scan helper window created")) << log();
    EXPECT_TRUE (log().contains ("Initializing Kalvo application"));
    EXPECT_FALSE (log().contains ("Audio device")); // its engine opens no device
    // The absent lines mean something because the helper's window line, waited for above, is
    // already in the log: start-up has got past the point where a window is made.
    EXPECT_FALSE (log().contains ("Main window created"));

    ASSERT_TRUE (helper.signal (SIGTERM));
    ASSERT_TRUE (helper.waitForExit (childProcessWaitMs));
    EXPECT_EQ (helper.getExitCode(), 0);
    EXPECT_TRUE (log().contains ("Shutdown complete"));
}

TEST_F (KalvoProcessTest, UnwritableLogFolderIsReportedAndStartUpGoesOn)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    // A plain file stands where the log folder's parent should be, so the folder cannot be made
    // whatever rights the user has. A folder without write permission would not stop a test run as
    // root.
    const auto blocker = home.getChildFile ("not-a-folder");
    blocker.replaceWithText ("x");
    ScopedEnvironmentVariable badLogs ("KALVO_LOG_DIR", blocker.getChildFile ("Logs").getFullPathName());

    // The helper mode brings up every service; its window then keeps it running.
    TestChildProcess helper;
    ASSERT_TRUE (helper.start (kalvo ({ "--plugin-scan-helper" }), TestChildProcess::Output::standardError));
    // Standard error is piped because the usual evidence, the log, cannot exist here. Both
    // messages are expected: one says which file failed to open, the other that the session goes
    // unlogged.
    ASSERT_TRUE (helper.readUntil ("Session log cannot be written to", childProcessWaitMs)) << helper.getOutput();
    EXPECT_TRUE (helper.getOutput().contains ("[Logger] Failed to open log file: ")) << helper.getOutput();

    // Without a log to tell how far it got: until it watches for quit signals, one would end it at once.
    ASSERT_TRUE (waitUntil ([&] { return helper.catchesSignal (SIGTERM); }, childProcessWaitMs));
    ASSERT_TRUE (helper.isRunning());

    ASSERT_TRUE (helper.signal (SIGTERM));
    ASSERT_TRUE (helper.waitForExit (childProcessWaitMs));
    EXPECT_EQ (helper.getExitCode(), 0);
}

// The same report meets two starts: the scan helper has to leave it as it is, so that the main
// application, started after it, can still tell the user about it.
TEST_F (KalvoProcessTest, OnlyTheMainApplicationMarksACrashReportAsSeen)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    const auto report = crashes.getChildFile ("crash_77_1700000000.txt");
    const auto marked = crashes.getChildFile ("crash_77_1700000000.reported.txt");
    report.replaceWithText ("Kalvo 1.3.2\n");

    {
        TestChildProcess helper;
        ASSERT_TRUE (helper.start (kalvo ({ "--plugin-scan-helper" })));
        ASSERT_TRUE (logContains ("Plugin scan helper window created")) << log();
        quitAndExpectCleanShutdown (helper);
    }

    // Looked at after the helper has ended, so it can no longer rename the file. The log is then
    // removed, and what is read further down comes from the main application.
    EXPECT_TRUE (report.existsAsFile());
    EXPECT_FALSE (marked.exists());
    EXPECT_FALSE (log().contains ("The previous run crashed"));
    logs.deleteRecursively();

    TestChildProcess app;
    ASSERT_TRUE (app.start (kalvo()));
    ASSERT_TRUE (logContains ("The previous run crashed - report: " + report.getFullPathName())) << log();
    EXPECT_TRUE (marked.existsAsFile());
    ASSERT_TRUE (logContains ("Main window created")) << log();
    quitAndExpectCleanShutdown (app);
}

// The update check at start-up runs on a thread of the window's: a quit while it
// waits for the server waits for its time-out, then ends as any quit does. A thread
// left running would go on into the log and JUCE's statics while the process ends
// them (a finding for the sanitizers, and the check's line would never be written).
TEST_F (KalvoProcessTest, AQuitWhileTheUpdateCheckWaitsForTheServerEndsAfterIt)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    LocalHttpServer server;
    LocalHttpServer::Response silent;
    // The server takes the request but sends nothing back, which keeps the update check waiting
    // until its own time-out. A refused connection would end the check at once and leave nothing
    // for the quit to wait for.
    silent.neverAnswer = true;
    server.setResponse ("/version.json", silent);
    ScopedEnvironmentVariable manifest ("KALVO_UPDATE_MANIFEST_URL", server.urlFor ("/version.json"));

    TestChildProcess app;
    ASSERT_TRUE (app.start (kalvo()));
    ASSERT_TRUE (logContains ("Main window created")) << log();
    // The main window alone does not show that the check has begun. A request at the server does,
    // so the quit below falls within the wait for the answer.
    ASSERT_TRUE (waitUntil ([&] { return ! server.getRequests().empty(); }, childProcessWaitMs)) << log();
    quitAndExpectCleanShutdown (app);

    const auto text = log();
    const auto checkEnded = text.indexOf ("Update check failed: no response from " + server.urlFor ("/version.json"));
    EXPECT_GE (checkEnded, 0) << text;
    // The check's line has to come first: the thread was waited for before shutdown finished. If
    // "Shutdown complete" were missing, indexOf would give -1 and this would fail too.
    EXPECT_LT (checkEnded, text.indexOf ("Shutdown complete")) << text;
}
