#pragma once

#include <atomic>
#include <thread>

namespace kalvo
{

/** A lock that a real-time thread only ever tries, for state that a slower
    thread replaces now and then (an engine being prepared, a click being
    rebuilt): the real-time side skips its work for a block instead of waiting.

    Threads: tryLock never waits, so the audio thread may call it; lock spins
    (yielding after spinsBeforeYield attempts) and is for threads that may wait,
    never the audio thread. Whoever locked it unlocks it. Not recursive;
    nothing allocates.
*/
class TryLock
{
public:
    TryLock() = default;

    /** Any thread: takes the lock when it is free; never waits. */
    bool tryLock() noexcept
    {
        int expected = 0;
        return state.compare_exchange_strong (expected, 1, std::memory_order_acquire);
    }

    /** A thread that may wait: takes the lock, spinning while another thread holds it. */
    void lock (int spinsBeforeYield = 0) noexcept
    {
        for (int attempt = 0;; ++attempt)
        {
            int expected = 0;

            if (state.compare_exchange_weak (expected, 1, std::memory_order_acquire))
                return;

            if (attempt >= spinsBeforeYield)
                std::this_thread::yield();
        }
    }

    /** The holder only. */
    void unlock() noexcept { state.store (0, std::memory_order_release); }

    bool isLocked() const noexcept { return state.load (std::memory_order_acquire) != 0; }

    /** Tries the lock for its lifetime: test ownsLock() before touching what it guards. */
    class ScopedTry
    {
    public:
        explicit ScopedTry (TryLock& l) noexcept : lock (l), owns (l.tryLock()) {}
        ~ScopedTry()
        {
            if (owns)
                lock.unlock();
        }

        bool ownsLock() const noexcept { return owns; }

        ScopedTry (const ScopedTry&) = delete;
        ScopedTry& operator= (const ScopedTry&) = delete;

    private:
        TryLock& lock;
        const bool owns;
    };

    TryLock (const TryLock&) = delete;
    TryLock& operator= (const TryLock&) = delete;

private:
    std::atomic<int> state { 0 };
};

} // namespace kalvo
