#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <vector>

namespace kalvo
{

/** Log levels, written as "DEBUG", " INFO", " WARN" and "ERROR". */
enum LogLevel : int
{
    logDebug = 0,
    logInfo = 1,
    logWarn = 2,
    logError = 3
};

/** printf-style formatting; empty when the result is empty or formatting fails. */
juce::String formatMessage (const char* format, ...);

/** The process-wide session log.

    Any thread may call log(): a caller only formats its line and appends it
    to a bounded queue; a writer thread drains the queue to this session's file
    and echoes WARN and ERROR lines to stderr. A full queue drops lines and the
    next pass reports how many.
*/
class Logger : private juce::Thread
{
public:
    static constexpr int queueCapacity = 4096;

    /** The logger, created on first use; it lives until static destruction. */
    static Logger& instance();

    ~Logger() override;

    void log (int level, const char* sourceFile, int line, const juce::String& text);
    bool isEnabled (int level) const noexcept { return level >= minimumLevel; }

    /** Waits (up to about 2 s) until every line queued so far is written. */
    void flush();

    /** The log folder: an absolute KALVO_LOG_DIR, else "Logs" in the application folder. */
    static juce::File getLogDirectory();

    juce::File getLogFile() const { return logFile; }

    /** Opens (true) or closes (false) the session file. */
    void openLogFile (bool enabled);

    /** Builds one log line as it appears in the file (without the line feed). */
    static juce::String formatLine (int level, const char* sourceFile, int line, const juce::String& text,
                                    juce::Time time);

    /** The name of a new session's log file. */
    static juce::String makeLogFileName (juce::Time startTime, int randomValue, int processId);

    /** Deletes old "kalvo_*.log" files so that at most maxLogFiles remain;
        keeps the given file and any file modified within the last minute. */
    static void applyRetention (const juce::File& folder, const juce::File& keep, juce::Time now);

    static constexpr int maxLogFiles = 10;

    /** Runs one writer pass on the caller's thread. */
    void drainPending();

    /** Stops the writer thread after it has written what is queued. For tests. */
    void stopWriterForTesting();

    uint64_t getLinesWritten() const noexcept { return linesWritten.load(); }

private:
    Logger();
    void run() override;
    void writerPass();

    const int minimumLevel = logInfo;
    juce::File logFile;

    // Serialises whole writer passes (the writer thread against drainPending);
    // never held by a caller of log().
    std::mutex passMutex;

    std::mutex queueMutex;
    std::vector<juce::String> pending, writing;

    std::mutex fileMutex;
    std::unique_ptr<juce::FileOutputStream> stream;
    bool fileEnabled = true;

    std::atomic<uint64_t> linesQueued { 0 }, linesWritten { 0 }, linesDropped { 0 };

    JUCE_DECLARE_NON_COPYABLE (Logger)
};

/** Routes JUCE's own log output into the session log, at INFO from "juce", line 0. */
void installJuceLoggerBridge();
void removeJuceLoggerBridge();

} // namespace kalvo

/** Logs a printf-style message when the level is enabled; formats nothing otherwise. */
#define KALVO_LOG(level, ...)                                                                   \
    do                                                                                          \
    {                                                                                           \
        auto& kalvoLogger_ = ::kalvo::Logger::instance();                                       \
        if (kalvoLogger_.isEnabled (level))                                                     \
            kalvoLogger_.log (level, __FILE__, __LINE__, ::kalvo::formatMessage (__VA_ARGS__)); \
    } while (false)

#define KALVO_LOG_DEBUG(...) KALVO_LOG (::kalvo::logDebug, __VA_ARGS__)
#define KALVO_LOG_INFO(...) KALVO_LOG (::kalvo::logInfo, __VA_ARGS__)
#define KALVO_LOG_WARN(...) KALVO_LOG (::kalvo::logWarn, __VA_ARGS__)
#define KALVO_LOG_ERROR(...) KALVO_LOG (::kalvo::logError, __VA_ARGS__)
