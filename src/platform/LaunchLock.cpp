#include "platform/LaunchLock.h"

#include "base/AppDataDirectory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kalvo
{

namespace
{
constexpr int retryIntervalMs = 10;
constexpr const char* lockFileName = "launch.lock";
}

juce::File LaunchLock::getDefaultLockFile() { return getAppDataDirectory().getChildFile (lockFileName); }

LaunchLock::LaunchLock (const juce::File& lockFile, int timeoutMs)
{
    lockFile.getParentDirectory().createDirectory();
    fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

    if (fd < 0)
        return;

    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        if ((errno != EWOULDBLOCK && errno != EINTR) || juce::Time::getMillisecondCounterHiRes() > end)
        {
            release();
            return;
        }

        juce::Thread::sleep (retryIntervalMs);
    }
}

LaunchLock::~LaunchLock() { release(); }

void LaunchLock::release()
{
    if (fd < 0)
        return;

    ::close (fd); // closing drops the lock
    fd = -1;
}

} // namespace kalvo
