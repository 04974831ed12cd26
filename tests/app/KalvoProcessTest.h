#pragma once

#include "support/ChildProcessHelpers.h"

#include <gtest/gtest.h>

#include <csignal>

namespace kalvo::test
{

/** The real application with a private home, log folder and crash folder. */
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

    void SetUp() override { crashes.createDirectory(); }
    void TearDown() override { home.deleteRecursively(); }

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
    void expectAnswersThenEnd (juce::ChildProcess& app)
    {
        const int pid = runningProcessId();
        ASSERT_GT (pid, 0);
        const auto probe = home.getChildFile ("probe.klv");
        ASSERT_TRUE (probe.replaceWithText ("<KalvoProject schemaVersion=\"4\"><Nodes/></KalvoProject>"));

        juce::ChildProcess second;
        ASSERT_TRUE (second.start (kalvo ({ probe.getFullPathName() }), 0));
        ASSERT_TRUE (second.waitForProcessToFinish (childProcessWaitMs));
        EXPECT_TRUE (logContains ("Opening project from command line: " + probe.getFullPathName())) << log();

        ASSERT_EQ (::kill (pid, SIGKILL), 0);
        ASSERT_TRUE (app.waitForProcessToFinish (childProcessWaitMs));
    }

    /** Asks the running application to quit as the system would, and expects it to end well. */
    void quitAndExpectCleanShutdown (juce::ChildProcess& app)
    {
        const int pid = runningProcessId();
        ASSERT_GT (pid, 0);
        ASSERT_EQ (::kill (pid, SIGTERM), 0);
        ASSERT_TRUE (app.waitForProcessToFinish (childProcessWaitMs));
        EXPECT_EQ (app.getExitCode(), 0u);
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
