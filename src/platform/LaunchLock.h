#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** Lets one launch at a time decide whether it is the running instance: an
    exclusive lock on a file in the user's application folder, so that launches
    by other users, or by tests with a home of their own, never wait for each
    other. Held until release() or the object goes; the system drops it when
    the process ends. Any one thread.
*/
class LaunchLock
{
public:
    /** The lock file used for this user's launches. */
    static juce::File getDefaultLockFile();

    /** Waits up to timeoutMs for the lock (creating the file, owner-only, when it is missing). */
    LaunchLock (const juce::File& lockFile, int timeoutMs);
    ~LaunchLock();

    bool isLocked() const noexcept { return fd >= 0; }
    void release();

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (LaunchLock)
};

} // namespace kalvo
