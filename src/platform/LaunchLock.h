#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** An exclusive lock on a file in the user's application folder, so that
    launches by other users, or by tests with a home of their own, never wait
    for each other. Two are used: the launch lock lets one launch at a time
    decide whether it is the running instance; the instance lock is held by
    the running instance for as long as it lives, so that a later launch knows
    it is alive even when it does not answer. Held until release() or the
    object goes; the system drops it when the process ends. Any one thread.
*/
class LaunchLock
{
public:
    /** The lock file of launches deciding, for this user. */
    static juce::File getDefaultLockFile();
    /** The lock file the running instance holds, for this user. */
    static juce::File getDefaultInstanceLockFile();

    /** Waits up to timeoutMs for the lock (0: one try), creating the file, owner-only, when it is missing.
        A symbolic link in the file's place is refused (see getFailure), never followed. */
    LaunchLock (const juce::File& lockFile, int timeoutMs);
    ~LaunchLock();

    bool isLocked() const noexcept { return fd >= 0; }
    /** True when another process holds the lock; false when it was taken, or when the file could not be opened. */
    bool isHeldElsewhere() const noexcept { return heldElsewhere; }
    /** Why the lock file could not be opened; empty otherwise. */
    const juce::String& getFailure() const noexcept { return failure; }
    void release();

private:
    int fd = -1;
    bool heldElsewhere = false;
    juce::String failure;

    JUCE_DECLARE_NON_COPYABLE (LaunchLock)
};

} // namespace kalvo
