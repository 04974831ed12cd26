/*
 * Writes the session log from a background thread, so callers of log() do not wait for the disk.
 * log() formats the line and puts it in a bounded queue; writerPass() swaps that queue for an
 * empty one, writes the batch to the file and copies warnings and errors to stderr. flush()
 * compares counts of lines queued and written to know when its lines are out. The bridge at the
 * end sends JUCE's own log messages the same way.
 */
#include "base/Logger.h"
#include "base/AppDataDirectory.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace kalvo
{

namespace
{
constexpr int flushTimeoutMs = 10000;
constexpr int stopTimeoutMs = 2000;
constexpr int retentionGraceSeconds = 60;
constexpr int streamBufferBytes = 16384;

// Every name is five characters wide, padded in front, because isWarnOrErrorLine() compares a
// field of exactly that width.
const char* levelName (int level) noexcept
{
    switch (level)
    {
        case logDebug: return "DEBUG";
        case logInfo: return " INFO";
        case logWarn: return " WARN";
        case logError: return "ERROR";
        default: return "?????";
    }
}

// Cuts after the last slash of either kind: "src/base/Logger.cpp" gives "Logger.cpp".
juce::String baseName (const char* path)
{
    if (path == nullptr)
        return {};

    const char* base = path;
    for (const char* p = path; *p != 0; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;

    return juce::String (base);
}

// The level field follows "HH:MM:SS.mmm ".
bool isWarnOrErrorLine (const juce::String& line)
{
    constexpr int levelOffset = 13;
    auto field = line.substring (levelOffset, levelOffset + 5);
    return field == " WARN" || field == "ERROR";
}
}

// Formats in two passes: the first only measures, the second writes into a buffer of that size. A
// null format, an encoding error or an empty outcome gives an empty string.
juce::String formatMessage (const char* format, ...)
{
    if (format == nullptr)
        return {};

    va_list args;
    va_start (args, format);
    // Measuring uses up a va_list, so it works on a copy and leaves args for the second pass.
    va_list copy;
    va_copy (copy, args);
    const int length = std::vsnprintf (nullptr, 0, format, copy);
    va_end (copy);

    juce::String result;
    if (length > 0)
    {
        // vsnprintf does not count the closing zero in its length, hence one more byte.
        juce::HeapBlock<char> buffer ((size_t) length + 1);
        if (std::vsnprintf (buffer.get(), (size_t) length + 1, format, args) >= 0)
            result = juce::String::fromUTF8 (buffer.get(), length);
    }
    va_end (args);
    return result;
}

//==============================================================================
Logger& Logger::instance()
{
    static Logger logger;
    return logger;
}

Logger::Logger() : juce::Thread ("KalvoLogWriter")
{
    // Both vectors get the full capacity, and swapping them or clearing one keeps it, so adding a
    // line under queueMutex does not reallocate the queue.
    pending.reserve (queueCapacity);
    writing.reserve (queueCapacity);

    auto folder = getLogDirectory();
    if (! folder.createDirectory())
        std::cerr << "[Logger] Failed to create log folder: " << folder.getFullPathName() << std::endl;

    const auto now = juce::Time::getCurrentTime();
    logFile =
        folder.getChildFile (makeLogFileName (now, juce::Random::getSystemRandom().nextInt (65536), (int) ::getpid()));
    openLogFile (true);
    applyRetention (folder, logFile, now);

    // The writer is not running yet; these lines wait in the queue for its first pass.
    log (logInfo, __FILE__, __LINE__, "=== Kalvo Session Started ===");
    log (logInfo, __FILE__, __LINE__, "Log file: " + logFile.getFullPathName());

    bool fileOpen = false;
    {
        std::lock_guard<std::mutex> lock (fileMutex);
        fileOpen = stream != nullptr;
    }
    if (! fileOpen)
        log (logWarn, __FILE__, __LINE__,
             "Session log cannot be written to " + folder.getFullPathName()
                 + "; warnings and errors go to stderr only");

    startThread (juce::Thread::Priority::low);
}

Logger::~Logger()
{
    log (logInfo, __FILE__, __LINE__, "=== Kalvo Session Ended ===");
    // The exit flag is set before the wake-up, so the woken writer sees it, drains the queue and
    // returns.
    signalThreadShouldExit();
    notify();
    stopThread (stopTimeoutMs);
    // Writes lines that were queued after the writer's last pass. The stream must still be open
    // here.
    drainPending();

    std::lock_guard<std::mutex> lock (fileMutex);
    stream.reset();
}

// A relative KALVO_LOG_DIR is ignored, and the application's own folder is used.
juce::File Logger::getLogDirectory()
{
    auto env = juce::SystemStats::getEnvironmentVariable ("KALVO_LOG_DIR", {});
    if (env.isNotEmpty() && juce::File::isAbsolutePath (env))
        return juce::File (env);

    return getAppDataDirectory().getChildFile ("Logs");
}

// The time comes first so that sorting by name is sorting by age, which applyRetention() relies
// on. The random value and process id keep apart sessions started in the same second: 10 and 4242
// end the name in "_000a_4242.log".
juce::String Logger::makeLogFileName (juce::Time startTime, int randomValue, int processId)
{
    return "kalvo_" + startTime.formatted ("%Y%m%d_%H%M%S") + "_"
           + juce::String::toHexString (randomValue & 0xffff).paddedLeft ('0', 4) + "_" + juce::String (processId)
           + ".log";
}

void Logger::applyRetention (const juce::File& folder, const juce::File& keep, juce::Time now)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "kalvo_*.log");
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });

    // A log written to within the last 60 seconds may belong to another running process, so it is
    // kept.
    const auto cutOff = now - juce::RelativeTime::seconds (retentionGraceSeconds);
    int index = 0;
    // Looks only at the oldest files beyond the limit: with 3 too many, the first 3 are
    // considered. One that is spared still counts, so no newer file is deleted in its place.
    while (files.size() - index > maxLogFiles)
    {
        const auto& file = files.getReference (index++);
        if (file != keep && file.getLastModificationTime() < cutOff)
            file.deleteFile();
    }
}

// Disabling closes the stream, and enabling again reopens the same file, where JUCE's
// FileOutputStream continues at the end. If opening fails, stream stays null and logging goes on
// without a file.
void Logger::openLogFile (bool enabled)
{
    std::lock_guard<std::mutex> lock (fileMutex);
    fileEnabled = enabled;

    if (! enabled)
    {
        stream.reset();
        return;
    }

    if (stream != nullptr)
        return;

    auto s = std::make_unique<juce::FileOutputStream> (logFile, streamBufferBytes);
    if (s->openedOk())
        stream = std::move (s);
    else
        std::cerr << "[Logger] Failed to open log file: " << logFile.getFullPathName() << std::endl;
}

juce::String Logger::formatLine (int level, const char* sourceFile, int line, const juce::String& text, juce::Time time)
{
    return time.formatted ("%H:%M:%S.") + juce::String (time.getMilliseconds()).paddedLeft ('0', 3) + " "
           + levelName (level) + " [" + baseName (sourceFile) + ":" + juce::String (line) + "] " + text;
}

// Stamps the time on the calling thread, so a line shows when it was logged, not when it was
// written. A full queue drops the new line and counts it, rather than making the caller wait.
void Logger::log (int level, const char* sourceFile, int line, const juce::String& text)
{
    if (level < minimumLevel)
        return;

    auto formatted = formatLine (level, sourceFile, line, text, juce::Time::getCurrentTime());

    bool queued = false, first = false;
    {
        std::lock_guard<std::mutex> lock (queueMutex);
        if (pending.size() < (size_t) queueCapacity)
        {
            first = pending.empty();
            pending.push_back (std::move (formatted));
            ++linesQueued;
            queued = true;
        }
        else
        {
            ++linesDropped;
        }
    }

    // The writer sleeps until a line is queued: the first of a batch wakes it, as does every warning.
    if (queued && (first || level >= logWarn))
        notify();
}

void Logger::writerPass()
{
    // Lets one pass run at a time, since both the writer thread and a caller of flush() or the
    // destructor can get here, and they share the writing vector.
    std::lock_guard<std::mutex> passLock (passMutex);
    {
        std::lock_guard<std::mutex> lock (queueMutex);
        if (pending.empty())
            return;
        // The queue is locked only for this swap, so log() is not held up while the batch is
        // written.
        std::swap (pending, writing);
    }

    const auto batchSize = writing.size();
    {
        std::lock_guard<std::mutex> lock (fileMutex);
        const bool toFile = fileEnabled && stream != nullptr;

        for (auto& line : writing)
        {
            if (toFile)
            {
                stream->writeText (line, false, false, nullptr);
                stream->writeByte ('\n');
            }
            if (isWarnOrErrorLine (line))
                std::cerr << line << std::endl;
        }

        if (toFile)
            stream->flush();

        writing.clear();

        const auto dropped = linesDropped.exchange (0);
        if (dropped != 0 && stream != nullptr)
        {
            stream->writeText ("[Logger] " + juce::String ((juce::int64) dropped) + " lines dropped (queue full)\n",
                               false, false, nullptr);
            stream->flush();
        }
    }

    // Added only after the file was flushed, so flush() does not return early. Lines count even
    // when there is no file; otherwise flush() would wait until its deadline.
    linesWritten += batchSize;
}

void Logger::drainPending() { writerPass(); }

void Logger::run()
{
    for (;;)
    {
        if (threadShouldExit())
        {
            drainPending();
            return;
        }

        writerPass();
        // Sleeps without a time limit. A notify() that comes between the pass and this call is
        // kept by the thread's event, so the wait then returns at once.
        wait (-1);
    }
}

// Waits for the lines queued before the call; later ones do not prolong it. It gives up after 10
// seconds, and if the writer is not running it writes the queue on the calling thread.
void Logger::flush()
{
    const auto target = linesQueued.load();
    notify();

    // By the clock, not by a count of sleeps: on a loaded machine the writer may wait its turn for seconds.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) flushTimeoutMs;
    while (linesWritten.load() < target && isThreadRunning() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);

    if (! isThreadRunning())
        writerPass();
}

void Logger::stopWriterForTesting()
{
    signalThreadShouldExit();
    notify();
    stopThread (stopTimeoutMs);
}

//==============================================================================
namespace
{
class JuceLoggerBridge : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override
    {
        kalvo::Logger::instance().log (logInfo, "juce", 0, message);
    }
};

std::mutex bridgeMutex;
int bridgeInstallCount = 0;

// JUCE does not take ownership of the current logger, so the bridge is a static object that
// outlives its installation.
JuceLoggerBridge& bridge()
{
    static JuceLoggerBridge instance;
    return instance;
}
}

// Calls are counted, so several users in one process can each install and remove: only the first
// install sets the logger and only the last removal clears it.
void installJuceLoggerBridge()
{
    std::lock_guard<std::mutex> lock (bridgeMutex);
    if (bridgeInstallCount++ == 0)
        juce::Logger::setCurrentLogger (&bridge());
}

void removeJuceLoggerBridge()
{
    std::lock_guard<std::mutex> lock (bridgeMutex);
    // A removal without a matching install is ignored and cannot push the count below zero.
    if (bridgeInstallCount > 0 && --bridgeInstallCount == 0)
        juce::Logger::setCurrentLogger (nullptr);
}

} // namespace kalvo
