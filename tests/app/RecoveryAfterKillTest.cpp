/*
 * Starts the real application several times over one private home, ends each run with SIGKILL so
 * that it cannot tidy up, and checks what the next start offers, recovers or discards. The home,
 * and with it the recovery file, carries over from run to run, while each run logs to a folder of
 * its own, so an awaited line can only come from that run. Environment variables steer the
 * children; they have to be set when a child starts and are scoped so that later runs do not
 * inherit them.
 */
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
    // The members below are built from one another in this order: the folder from the temporary
    // name, the variables and the recovery path from the folder.
    juce::TemporaryFile tempHome;
    juce::File home = tempHome.getFile();
    ScopedEnvironmentVariable homeVariable { "HOME", home.getFullPathName() };
    ScopedEnvironmentVariable configVariable { "XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName() };
    ScopedEnvironmentVariable crashVariable { "KALVO_CRASH_REPORT_DIR",
                                              home.getChildFile ("crashes").getFullPathName() };
    ScopedEnvironmentVariable intervalVariable { "KALVO_RECOVERY_INTERVAL_MS", "300" };
    // The recovery of work that has no project file yet. A project with a file has its recovery
    // elsewhere, which the second test reads from the log.
    juce::File recoveryFile = home.getChildFile (".config/Kalvo/recovery/untitled.klv.recovery");
    // Numbers the log folders: logs1 for the first start, logs2 for the next.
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

        // SIGKILL cannot be caught, so the application gets no chance to remove its files. The
        // wait makes sure that the process is gone before the next one starts on the same home. A
        // failed ASSERT leaves only this method, not the test.
        void kill()
        {
            ASSERT_TRUE (process.signal (SIGKILL));
            ASSERT_TRUE (process.waitForExit (childProcessWaitMs));
        }
    };

    std::unique_ptr<Run> start (const juce::StringArray& args = {})
    {
        auto run = std::make_unique<Run>();
        run->logs = home.getChildFile ("logs" + juce::String (++runs));
        // Needed only while the child is started: the child has its own copy of the environment,
        // so the variable may be restored when this method returns.
        ScopedEnvironmentVariable logVariable ("KALVO_LOG_DIR", run->logs.getFullPathName());
        juce::StringArray command { getBinary ("Kalvo").getFullPathName() };
        command.addArray (args);
        // ASSERT cannot be used in a method that returns a value; after a failed start the
        // caller's wait for a log line fails.
        EXPECT_TRUE (run->process.start (command));
        return run;
    }

    juce::File writePatch (const juce::String& nodeName)
    {
        // The name goes into the XML as it is, so it must hold no quotes, ampersands or angle
        // brackets.
        const auto patch = home.getChildFile ("riff.klpatch");
        EXPECT_TRUE (patch.replaceWithText ("<KalvoPatch><Nodes><CompositionNode type=\"0\" id=\""
                                            + juce::Uuid().toString() + "\" name=\"" + nodeName
                                            + "\" posX=\"300\" posY=\"200\"/></Nodes></KalvoPatch>"));
        return patch;
    }

    /** The nodes a "Recovered ..." line names. */
    static juce::String recoveredLine (const juce::String& log, const juce::String& start)
    {
        // The rest of the line after the start text, so the recovery file's path is part of it
        // too; empty when the start text is not in the log.
        return log.fromFirstOccurrenceOf (start, false, false).upToFirstOccurrenceOf ("\n", false, false);
    }
};
} // namespace

TEST_F (RecoveryAfterKillTest, AKilledSessionIsOfferedAtTheNextStartAndItsGraphComesBack)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    const auto patch = writePatch ("Crash Riff");

    {
        // Ends with this block, so the later runs import nothing, and a "Crash Riff" in the third
        // can only come from the recovery file.
        ScopedEnvironmentVariable edit ("KALVO_TEST_IMPORT_PATCH", patch.getFullPathName());
        auto first = start();
        // The kill must come after this line, or there might be no recovery file to find.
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
    // The second run was killed with its question open, and that must not have cost the file.
    ASSERT_TRUE (recoveryFile.existsAsFile());

    // Answers the offer in place of a click, so the third run goes on without a user.
    ScopedEnvironmentVariable answer ("KALVO_RECOVERY_ANSWER", "recover");
    auto third = start();
    ASSERT_TRUE (third->logContains ("Recovered untitled project from " + recoveryFile.getFullPathName()))
        << third->log();
    const auto line = recoveredLine (third->log(), "Recovered untitled project");
    EXPECT_TRUE (line.contains ("Crash Riff")) << line;
    // The patch holds only the one node, so this shows that the rest of the graph came back with
    // it.
    EXPECT_TRUE (line.contains ("Mixer")) << line;
    third->kill();
}

TEST_F (RecoveryAfterKillTest, AProjectOpenedAtLaunchIsOfferedItsOwnNewerRecoveryFirst)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    // As a desktop double-click opens it: the project's file on the command line.
    const auto song = home.getChildFile ("good.klv");
    ASSERT_TRUE (song.replaceWithText ("<KalvoProject schemaVersion=\"4\"><Nodes/></KalvoProject>"));
    const auto patch = writePatch ("Late Idea");
    const juce::String writtenLine ("Recovery file written: ");
    juce::File recovery;

    {
        ScopedEnvironmentVariable edit ("KALVO_TEST_IMPORT_PATCH", patch.getFullPathName());
        auto first = start ({ song.getFullPathName() });
        ASSERT_TRUE (first->logContains (writtenLine)) << first->log();
        // The path is taken from the log line, so the test does not depend on how a project's
        // recovery file is named.
        recovery = juce::File (
            first->log().fromFirstOccurrenceOf (writtenLine, false, false).upToFirstOccurrenceOf ("\n", false, false));
        EXPECT_TRUE (recovery.loadFileAsString().contains ("Late Idea"));
        first->kill();
    }
    ASSERT_TRUE (recovery.existsAsFile());

    // Asked first, before the file opens; nothing is lost while the question is open.
    {
        auto second = start ({ song.getFullPathName() });
        ASSERT_TRUE (second->logContains ("Offering the recovery file " + recovery.getFullPathName())) << second->log();
        // The offer is already in the log at this point, so a load before the question would show
        // here.
        EXPECT_FALSE (second->log().contains ("Loaded project: " + song.getFullPathName()));
        second->kill();
    }
    ASSERT_TRUE (recovery.existsAsFile());

    // Recovered: the file's newer changes are what is open, as unsaved changes of the file.
    {
        ScopedEnvironmentVariable answer ("KALVO_RECOVERY_ANSWER", "recover");
        auto third = start ({ song.getFullPathName() });
        ASSERT_TRUE (third->logContains ("Recovered good.klv from " + recovery.getFullPathName())) << third->log();
        // The saved project has no nodes, so the name proves that the newer changes are open and
        // not the file as saved.
        EXPECT_TRUE (recoveredLine (third->log(), "Recovered good.klv").contains ("Late Idea"));
        third->kill();
    }

    // Declined: the recovery goes and the file opens as it was saved.
    ScopedEnvironmentVariable answer ("KALVO_RECOVERY_ANSWER", "discard");
    auto fourth = start ({ song.getFullPathName() });
    ASSERT_TRUE (fourth->logContains ("Loaded project: " + song.getFullPathName())) << fourth->log();
    // One copy of the log serves both searches below, so the two positions can be compared.
    const auto text = fourth->log();
    const auto discarded = text.indexOf ("Discarding the recovery file " + recovery.getFullPathName());
    EXPECT_GE (discarded, 0) << text;
    // The order matters: the recovery is discarded first and the saved file loaded after it. A
    // missing discard line gives -1, which the check before this one catches.
    EXPECT_LT (discarded, text.indexOf ("Loaded project: " + song.getFullPathName())) << text;
    EXPECT_FALSE (recovery.exists());
    fourth->kill();
}
