/*
 * Takes an exclusive flock on a file, polling until a deadline, and keeps the descriptor open for
 * as long as the lock is held. The descriptor doubles as the state: -1 means not locked, whichever
 * way that came about.
 */
#include "platform/LaunchLock.h"

#include "base/AppDataDirectory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kalvo
{

namespace
{
constexpr int retryIntervalMs = 10;
constexpr const char* lockFileName = "launch.lock";
constexpr const char* instanceLockFileName = "instance.lock";
}

juce::File LaunchLock::getDefaultLockFile() { return getAppDataDirectory().getChildFile (lockFileName); }

juce::File LaunchLock::getDefaultInstanceLockFile()
{
    return getAppDataDirectory().getChildFile (instanceLockFileName);
}

LaunchLock::LaunchLock (const juce::File& lockFile, int timeoutMs)
{
    lockFile.getParentDirectory().createDirectory();
    // A link in its place is never followed: it could make the file anywhere the user can write.
    fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);

    if (fd < 0)
    {
        failure = errno == ELOOP ? juce::String ("it is a symbolic link, which is not followed")
                                 : juce::String (std::strerror (errno));
        return;
    }

    // With a timeout of 0 the deadline has passed by the first failed try, so there is no sleep
    // and no second attempt.
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        // Saved at once, because the clock call and the close in release() may change errno.
        const auto error = errno;
        if ((error != EWOULDBLOCK && error != EINTR) || juce::Time::getMillisecondCounterHiRes() >= end)
        {
            release();
            if (error == EWOULDBLOCK || error == EINTR)
                heldElsewhere = true;
            else
                failure = std::strerror (error);
            return;
        }

        juce::Thread::sleep (retryIntervalMs);
    }
}

LaunchLock::~LaunchLock() { release(); }

// Can be called repeatedly, as the destructor does after an explicit release. The lock file itself
// stays on disk. O_CLOEXEC matters here: a started program that inherited the descriptor would
// keep the lock alive past this close.
void LaunchLock::release()
{
    if (fd < 0)
        return;

    ::close (fd); // closing drops the lock
    fd = -1;
}

} // namespace kalvo
