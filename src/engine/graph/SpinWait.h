#pragma once

// Waiting on an atomic without a lock: the render threads spin while the
// wait is likely to be short, and give the core away when it is not.

#include <sched.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kalvo::engine::spinwait
{

/** Tells the core that this is a spin loop (saves power, frees the core's twin). */
inline void pause() noexcept
{
#if defined(__SSE2__)
    _mm_pause();
#endif
}

/** Spins first; after a while offers the core to another thread of its priority at each wait
    (a thread a spinner waits for may be queued behind it on the same core). */
class Backoff
{
public:
    void reset() noexcept { rounds = 0; }

    void wait() noexcept
    {
        if (rounds < spinRounds)
        {
            ++rounds;
            pause();
        }
        else
        {
            sched_yield();
        }
    }

private:
    /** About 20 to 100 microseconds of pauses, by the processor. */
    static constexpr int spinRounds = 2000;
    int rounds = 0;
};

} // namespace kalvo::engine::spinwait
