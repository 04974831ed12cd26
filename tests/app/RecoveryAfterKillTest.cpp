#include "support/ChildProcessHelpers.h"
#include "support/TestChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace kalvo::test;

namespace
{
// The real application, killed as a crash would end it, then started again.
class RecoveryAfterKillTest : public ::testing::Test
{
protected:
    juce::TemporaryFile tempHome;
    juce::File home = tempHome.getFile();
    ScopedEnvironmentVariable homeVariable { "HOME", home.getFullPathName() };
    ScopedEnvironmentVariable configVariable { "XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName() };
    ScopedEnvironmentVariable crashVariable { "KALVO_CRASH_REPORT_DIR",
                                              home.getChildFile ("crashes").getFullPathName() };
    ScopedEnvironmentVariable intervalVariable { "KALVO_RECOVERY_INTERVAL_MS", "300" };
    juce::File recoveryFile = home.getChildFile (".config/Kalvo/recovery/untitled.klv.recovery");
    int runs = 0;

    void SetUp() override { home.createDirectory(); }
    void TearDown() override { home.deleteRecursively(); }

    struct Run
    {
        TestChildProcess process;
        juce::File logs;

        juce::String log() const { return readLogs (logs); }
        bool logContains (const juce::String& text) const
        {
            return waitUntil ([&] { return log().contains (text); }, childProcessWaitMs);
        }

        void kill()
        {
            ASSERT_TRUE (process.signal (SIGKILL));
            ASSERT_TRUE (process.waitForExit (childProcessWaitMs));
        }
    };

    std::unique_ptr<Run> start()
    {
        auto run = std::make_unique<Run>();
        run->logs = home.getChildFile ("logs" + juce::String (++runs));
        ScopedEnvironmentVariable logVariable ("KALVO_LOG_DIR", run->logs.getFullPathName());
        EXPECT_TRUE (run->process.start ({ getBinary ("Kalvo").getFullPathName() }));
        return run;
    }
};
} // namespace

TEST_F (RecoveryAfterKillTest, AKilledSessionIsOfferedAtTheNextStartAndItsGraphComesBack)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    const auto patch = home.getChildFile ("riff.klpatch");
    ASSERT_TRUE (patch.replaceWithText ("<KalvoPatch><Nodes><CompositionNode type=\"0\" id=\"" + juce::Uuid().toString()
                                        + "\" name=\"Crash Riff\" posX=\"300\" posY=\"200\"/></Nodes></KalvoPatch>"));

    {
        ScopedEnvironmentVariable edit ("KALVO_TEST_IMPORT_PATCH", patch.getFullPathName());
        auto first = start();
        ASSERT_TRUE (first->logContains ("Recovery file written: " + recoveryFile.getFullPathName())) << first->log();
        EXPECT_TRUE (recoveryFile.loadFileAsString().contains ("Crash Riff"));
        first->kill();
    }
    ASSERT_TRUE (recoveryFile.existsAsFile());

    // Asked without an answer preset: the offer is shown and the file stays.
    {
        auto second = start();
        ASSERT_TRUE (second->logContains ("Offering the recovery file " + recoveryFile.getFullPathName()))
            << second->log();
        second->kill();
    }
    ASSERT_TRUE (recoveryFile.existsAsFile());

    ScopedEnvironmentVariable answer ("KALVO_RECOVERY_ANSWER", "recover");
    auto third = start();
    ASSERT_TRUE (third->logContains ("Recovered untitled project from " + recoveryFile.getFullPathName()))
        << third->log();
    const auto text = third->log();
    const auto line = text.fromFirstOccurrenceOf ("Recovered untitled project", false, false)
                          .upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (line.contains ("Crash Riff")) << line;
    EXPECT_TRUE (line.contains ("Mixer")) << line;
    third->kill();
}
