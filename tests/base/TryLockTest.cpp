#include "base/TryLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kalvo
{
namespace
{

TEST (TryLock, ATryFailsWhileTheLockIsHeldAndSucceedsOnceItIsFree)
{
    TryLock lock;
    EXPECT_FALSE (lock.isLocked());

    {
        const TryLock::ScopedTry first (lock);
        ASSERT_TRUE (first.ownsLock());
        EXPECT_TRUE (lock.isLocked());

        const TryLock::ScopedTry second (lock);
        EXPECT_FALSE (second.ownsLock()) << "not recursive, and a failed try leaves the holder's lock alone";
        EXPECT_TRUE (lock.isLocked());
    }

    EXPECT_FALSE (lock.isLocked());
    EXPECT_TRUE (lock.tryLock());
    lock.unlock();
}

TEST (TryLock, AWaitingThreadAndATryingThreadNeverHoldItTogether)
{
    // The waiting side stands for the message thread that replaces the guarded
    // state, the trying side for the audio thread that skips a block instead.
    TryLock lock;
    std::atomic<int> holders { 0 };
    std::atomic<bool> overlapped { false }, done { false };
    std::atomic<int> entered { 0 };
    constexpr int rounds = 20000;

    std::thread trying (
        [&]
        {
            while (! done)
            {
                const TryLock::ScopedTry attempt (lock);

                if (! attempt.ownsLock())
                    continue;

                overlapped = overlapped || holders.fetch_add (1) != 0;
                ++entered;
                holders.fetch_sub (1);
            }
        });

    for (int i = 0; i < rounds; ++i)
    {
        lock.lock (20);
        overlapped = overlapped || holders.fetch_add (1) != 0;
        holders.fetch_sub (1);
        lock.unlock();
    }

    // Let the trying side in at least once after the waiting side is through.
    while (entered.load() == 0)
        std::this_thread::yield();

    done = true;
    trying.join();
    EXPECT_FALSE (overlapped);
    EXPECT_FALSE (lock.isLocked());
}

} // namespace
} // namespace kalvo
