/*
 * Tests the logger's formatting, file names and clean-up as static functions, and its queue, flush
 * and JUCE bridge through the one shared instance. Lines go into a queue that a writer thread
 * empties into the session file, so the tests flush or drain before they read it. As that file
 * collects the lines of the whole process, they search it for texts of their own instead of
 * comparing all of it.
 */
#include "base/Logger.h"

#include <gtest/gtest.h>

#include <thread>

using kalvo::Logger;

namespace
{
juce::String sessionLogText()
{
    // Without the flush, lines still in the queue would be missing from the text.
    Logger::instance().flush();
    return Logger::instance().getLogFile().loadFileAsString();
}

juce::File makeOldLog (const juce::File& folder, const juce::String& name, int ageSeconds)
{
    auto f = folder.getChildFile (name);
    f.replaceWithText ("x");
    // Must follow the write, which sets the time to now.
    f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (ageSeconds));
    return f;
}
}

TEST (Logger, LineShowsTimeWithMillisecondsPaddedLevelBaseNameAndLine)
{
    // Months count from 0, so this is 2 January. The last argument makes it local time, which
    // gives 09:05:03 in whatever zone the test runs.
    const juce::Time time (2024, 0, 2, 9, 5, 3, 7, true);

    struct Case
    {
        int level;
        const char* file;
        int line;
        const char* expected;
    };
    // Levels are padded to five characters, and the unknown level 7 shows as question marks. The
    // base name starts after the last slash or backslash, so Windows paths are cut as well.
    const Case cases[] = {
        { kalvo::logDebug, "/src/core/Logger.cpp", 12, "09:05:03.007 DEBUG [Logger.cpp:12] hello" },
        { kalvo::logInfo, "src/a/B.cpp", 1, "09:05:03.007  INFO [B.cpp:1] hello" },
        { kalvo::logWarn, "C:\\src\\a\\B.cpp", 1, "09:05:03.007  WARN [B.cpp:1] hello" },
        { kalvo::logError, "B.cpp", -4, "09:05:03.007 ERROR [B.cpp:-4] hello" },
        { 7, "juce", 0, "09:05:03.007 ????? [juce:0] hello" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Logger::formatLine (c.level, c.file, c.line, "hello", time), c.expected);
}

TEST (Logger, FileNameHoldsStartTimeFourHexDigitsAndProcessId)
{
    const juce::Time start (2024, 10, 30, 23, 59, 58, 0, true);
    // Month 10 is November, hence 1130 in the name; 0xa is padded to four digits.
    EXPECT_EQ (Logger::makeLogFileName (start, 0xa, 4321), "kalvo_20241130_235958_000a_4321.log");
    EXPECT_EQ (Logger::makeLogFileName (start, 0xbeef, 7), "kalvo_20241130_235958_beef_7.log");
}

TEST (Logger, RetentionKeepsTheTenNewestByNameAndRecentlyWrittenLogs)
{
    struct Case
    {
        int oldestAgeSeconds;
        int expectedLeft;
        bool oldestSurvives;
    };
    // Twelve old logs plus this session's: three go, unless the oldest was written
    // moments ago (another running instance), which is kept and still takes its turn.
    const Case cases[] = { { 3600, 10, false }, { 5, 11, true } };

    // Of 13 matching logs ten may stay, so 0, 1 and 2 go. If 0 was written 5 seconds ago it is
    // spared but uses up its turn: only 1 and 2 go, and 11 are left.
    for (const auto& c : cases)
    {
        juce::TemporaryFile tempFolder;
        const auto folder = tempFolder.getFile();
        ASSERT_TRUE (folder.createDirectory());

        // Padding makes the order of names follow i. In the second case log 0 has the newest time
        // of the twelve but still counts as the oldest, because the name decides.
        auto nameOf = [] (int i) { return "kalvo_20200101_" + juce::String (i).paddedLeft ('0', 6) + "_0000_1.log"; };
        makeOldLog (folder, nameOf (0), c.oldestAgeSeconds);
        for (int i = 1; i < 12; ++i)
            makeOldLog (folder, nameOf (i), 3600);
        // Just as old, but its name does not fit the pattern of session logs, so it must survive.
        const auto unrelated = makeOldLog (folder, "notes.log", 3600);
        const auto current = folder.getChildFile ("kalvo_20300101_000000_abcd_2.log");
        current.replaceWithText ("current");

        Logger::applyRetention (folder, current, juce::Time::getCurrentTime());

        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "kalvo_*.log").size(), c.expectedLeft);
        EXPECT_TRUE (current.existsAsFile());
        EXPECT_TRUE (unrelated.existsAsFile());
        EXPECT_EQ (folder.getChildFile (nameOf (0)).existsAsFile(), c.oldestSurvives);
        EXPECT_FALSE (folder.getChildFile (nameOf (1)).existsAsFile());
        EXPECT_TRUE (folder.getChildFile (nameOf (4)).existsAsFile());
        folder.deleteRecursively();
    }
}

TEST (Logger, FlushAfterManyThreadsLoseNoLine)
{
    constexpr int threads = 4, linesPerThread = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back (
            [t]
            {
                for (int i = 0; i < linesPerThread; ++i)
                    KALVO_LOG_INFO ("flush-check %d %d", t, i);
            });
    for (auto& w : workers)
        w.join();

    const auto text = sessionLogText();
    int found = 0;
    // The line break at the end keeps "flush-check 1 5" from being found inside "flush-check 1
    // 50".
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < linesPerThread; ++i)
            found += text.contains ("flush-check " + juce::String (t) + " " + juce::String (i) + "\n") ? 1 : 0;
    EXPECT_EQ (found, threads * linesPerThread);
    EXPECT_FALSE (text.containsChar (0));
}

TEST (Logger, DebugIsNeverWrittenAndWarningsAlsoReachStderr)
{
    testing::internal::CaptureStderr();
    KALVO_LOG_DEBUG ("debug-line-%d", 1);
    KALVO_LOG_INFO ("info-line-%d", 1);
    KALVO_LOG_WARN ("warn-line-%d", 1);
    // Fetched before the capture ends, so the flush is done by then and the check does not depend
    // on which thread writes to stderr.
    const auto text = sessionLogText();
    const juce::String err (testing::internal::GetCapturedStderr());

    EXPECT_FALSE (text.contains ("debug-line-1"));
    EXPECT_TRUE (text.contains (" INFO [LoggerTest.cpp:"));
    EXPECT_TRUE (text.contains ("info-line-1"));
    EXPECT_TRUE (text.contains ("warn-line-1"));
    EXPECT_TRUE (err.contains (" WARN [LoggerTest.cpp:"));
    EXPECT_TRUE (err.contains ("warn-line-1"));
    EXPECT_FALSE (err.contains ("info-line-1"));
}

TEST (Logger, JuceOutputArrivesUntilTheLastBridgeIsRemoved)
{
    // Installs are counted: after two installs and one removal the bridge still stands, and the
    // second removal leaves JUCE without a logger.
    kalvo::installJuceLoggerBridge();
    kalvo::installJuceLoggerBridge();
    kalvo::removeJuceLoggerBridge();
    juce::Logger::writeToLog ("from-juce-1");
    EXPECT_TRUE (sessionLogText().contains (" INFO [juce:0] from-juce-1"));

    kalvo::removeJuceLoggerBridge();
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
}

TEST (Logger, SessionFileLiesInTheConfiguredLogFolder)
{
    const auto file = Logger::instance().getLogFile();
    EXPECT_EQ (file.getParentDirectory(), Logger::getLogDirectory());
    EXPECT_TRUE (file.getFileName().startsWith ("kalvo_"));
    EXPECT_TRUE (sessionLogText().contains ("=== Kalvo Session Started ==="));
}

// Stops the writer thread for the rest of this process; flush() then writes itself.
TEST (Logger, FullQueueDropsLinesAndTheNextPassReportsThem)
{
    auto& logger = Logger::instance();
    // With the writer running, the queue would be emptied while the loop fills it and might never
    // be full.
    logger.stopWriterForTesting();
    // Clears what earlier tests left behind, so exactly queueCapacity lines fit and the next one
    // is dropped.
    logger.drainPending();

    for (int i = 0; i < Logger::queueCapacity; ++i)
        logger.log (kalvo::logInfo, __FILE__, __LINE__, "fill " + juce::String (i));
    logger.log (kalvo::logInfo, __FILE__, __LINE__, "overflow");

    logger.drainPending();
    const auto text = logger.getLogFile().loadFileAsString();
    // The report must directly follow the last line that fitted. It gives only a count, as the
    // text of the dropped line is gone.
    EXPECT_TRUE (text.contains ("] fill " + juce::String (Logger::queueCapacity - 1)
                                + "\n[Logger] 1 lines dropped (queue full)\n"));
    EXPECT_FALSE (text.contains ("overflow"));

    KALVO_LOG_INFO ("after-writer-stopped");
    EXPECT_TRUE (sessionLogText().contains ("after-writer-stopped"));
}
