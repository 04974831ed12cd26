#pragma once

#include "support/ChildProcessHelpers.h"
#include "support/TestChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace kalvo::test
{

/** The real application with a private home, log folder and crash folder. What the
    processes a test starts write on standard error is kept; a test that fails prints
    it, and the application's log, after its failures. */
class KalvoProcessTest : public ::testing::Test
{
protected:
    juce::TemporaryFile tempHome;
    juce::File home = tempHome.getFile();
    juce::File logs = home.getChildFile ("logs");
    juce::File crashes = home.getChildFile ("crashes");
    ScopedEnvironmentVariable homeVariable { "HOME", home.getFullPathName() };
    ScopedEnvironmentVariable configVariable { "XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName() };
    ScopedEnvironmentVariable logVariable { "KALVO_LOG_DIR", logs.getFullPathName() };
    ScopedEnvironmentVariable crashVariable { "KALVO_CRASH_REPORT_DIR", crashes.getFullPathName() };
    TestChildProcess::StandardErrorFiles standardErrors { home.getChildFile ("standard-error") };

    void SetUp() override { crashes.createDirectory(); }

    void TearDown() override
    {
        if (HasFailure())
            std::printf ("%s--- the application's log:\n%s\n", standardErrors.describe().toRawUTF8(),
                         log().toRawUTF8());
        home.deleteRecursively();
    }

    juce::String log() const { return readLogs (logs); }

    bool logContains (const juce::String& text, int timeoutMs = childProcessWaitMs) const
    {
        return waitUntil ([&] { return log().contains (text); }, timeoutMs);
    }

    static juce::StringArray kalvo (const juce::StringArray& args = {})
    {
        juce::StringArray command { getBinary ("Kalvo").getFullPathName() };
        command.addArray (args);
        return command;
    }

    /** The log file's name ends with the process id. */
    int runningProcessId() const
    {
        auto files = logs.findChildFiles (juce::File::findFiles, false, "kalvo_*.log");
        return files.isEmpty()
                   ? 0
                   : files[0].getFileNameWithoutExtension().fromLastOccurrenceOf ("_", false, false).getIntValue();
    }

    /** Shows that the running application still answers: a second launch hands it a
        project, which it takes on its message thread (it may then ask about unsaved
        changes, so it is ended hard afterwards, as a crash would end it). */
    void expectAnswersThenEnd (TestChildProcess& app)
    {
        const int pid = runningProcessId();
        ASSERT_GT (pid, 0);
        const auto probe = home.getChildFile ("probe.klv");
        ASSERT_TRUE (probe.replaceWithText ("<KalvoProject schemaVersion=\"4\"><Nodes/></KalvoProject>"));

        TestChildProcess second;
        ASSERT_TRUE (second.start (kalvo ({ probe.getFullPathName() })));
        ASSERT_TRUE (second.waitForExit (childProcessWaitMs));
        EXPECT_TRUE (logContains ("Opening project from command line: " + probe.getFullPathName())) << log();

        ASSERT_EQ (pid, app.getProcessId());
        ASSERT_TRUE (app.signal (SIGKILL));
        ASSERT_TRUE (app.waitForExit (childProcessWaitMs));
    }

    /** Asks the running application to quit as the system would, and expects it to end well. */
    void quitAndExpectCleanShutdown (TestChildProcess& app)
    {
        ASSERT_EQ (runningProcessId(), app.getProcessId());
        ASSERT_TRUE (app.signal (SIGTERM));
        ASSERT_TRUE (app.waitForExit (childProcessWaitMs));
        EXPECT_EQ (app.getTerminatingSignal(), 0);
        EXPECT_EQ (app.getExitCode(), 0);
        EXPECT_TRUE (log().contains ("Shutdown complete")) << log();
    }
};

/** The real application in a mode that opens no audio device (the scan worker, its
    self-test, the scan diagnostic and the scan helper window): these tests need not
    take turns on the JACK server (the suites tests/CMakeLists.txt labels "jack"). */
class KalvoNoDeviceProcessTest : public KalvoProcessTest
{
};

} // namespace kalvo::test
