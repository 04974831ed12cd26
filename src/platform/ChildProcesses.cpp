/*
 * Finds this process's children through /proc and waits for them by polling waitpid. A caller can
 * take list() before and after a library call, get the new ids from startedBetween(), and later
 * hand one to endAndReap(), which kills a child that outstays its grace time.
 */
#include "platform/ChildProcesses.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kalvo::ChildProcesses
{

namespace
{
constexpr int pollIntervalMs = 10;
constexpr size_t maxProcFileBytes = 64 * 1024;

/** The text of a file under /proc, which says its size is 0 whatever it holds. */
juce::String readProcFile (const juce::String& path)
{
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return {};

    juce::MemoryOutputStream text;
    char buffer[4096];

    // The size is tested before each read, so the text can pass the cap by less than one buffer.
    // An interrupted read is tried again; another error keeps what was read so far.
    for (ssize_t got; text.getDataSize() < maxProcFileBytes && (got = ::read (fd, buffer, sizeof (buffer))) != 0;)
    {
        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            break;

        text.write (buffer, (size_t) got);
    }

    ::close (fd);
    return text.toString();
}
constexpr int killedExitWaitMs = 5000;

/** Waits without blocking until the child is reaped or the time is up; its status
    when reaped, -1 when it is no child to wait for (any more). */
bool waitFor (int processId, int timeoutMs, int& status)
{
    // A timeout of 0 or less still gives one waitpid, since the time is looked at after it.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    for (;;)
    {
        const auto result = ::waitpid ((pid_t) processId, &status, WNOHANG);

        if (result == processId)
            return true;

        // No such child, for instance because other code reaped it. The wait counts as over, so
        // endAndReap() sends no signal to an id that may be in use again; -1 tells
        // describeStatus().
        if (result < 0 && errno != EINTR)
        {
            status = -1;
            return true;
        }

        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (pollIntervalMs);
    }
}

juce::String describeStatus (int status)
{
    if (status == -1)
        return "was already waited for";

    if (WIFEXITED (status))
        return "ended with exit code " + juce::String (WEXITSTATUS (status));

    if (WIFSIGNALED (status))
        return "ended by signal " + juce::String (WTERMSIG (status));

    return "ended";
}
} // namespace

std::vector<int> list()
{
    std::vector<int> ids;

    // Each thread lists the children it started.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        juce::StringArray tokens;
        tokens.addTokens (readProcFile (task.getChildFile ("children").getFullPathName()), " \n", {});

        for (const auto& token : tokens)
            if (const auto id = token.getIntValue(); id > 0)
                ids.push_back (id);
    }

    // Sorting puts equal ids side by side, which unique() needs to drop them.
    std::sort (ids.begin(), ids.end());
    ids.erase (std::unique (ids.begin(), ids.end()), ids.end());
    return ids;
}

std::vector<int> startedBetween (const std::vector<int>& before, const std::vector<int>& after)
{
    std::vector<int> started;

    for (const auto id : after)
        if (std::find (before.begin(), before.end(), id) == before.end())
            started.push_back (id);

    return started;
}

bool isZombie (int processId)
{
    // "pid (name) state ...": the state follows the last parenthesis.
    const auto stat = readProcFile ("/proc/" + juce::String (processId) + "/stat");
    // A process that no longer exists gives an empty text and so false.
    return stat.fromLastOccurrenceOf (")", false, false).trimStart().startsWithChar ('Z');
}

juce::String endAndReap (int processId, int graceMs)
{
    int status = 0;

    if (waitFor (processId, graceMs, status))
        return describeStatus (status);

    ::kill ((pid_t) processId, SIGKILL);

    // SIGKILL takes effect asynchronously, so a second wait is needed to reap the child.
    if (waitFor (processId, killedExitWaitMs, status))
        return "did not end within " + juce::String (graceMs) + " ms and was killed";

    return "did not end even when killed";
}

} // namespace kalvo::ChildProcesses
