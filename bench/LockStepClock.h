#pragma once

// The project's clock stepped on a thread of its own, as the application's clock
// thread runs it, but only when the render asks and always finished before the
// render goes on: its work stays off the render's core, and every block gets the
// notes it would get with both in one thread.

#include "BenchSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace kalvo::bench
{

class LockStepClock
{
public:
    /** advance runs on the new thread, pinned to core; with a negative core, on any core but the render's. */
    LockStepClock (std::function<void (double)> advanceClock, int core, int renderCore)
        : advance (std::move (advanceClock)), thread ([this, core, renderCore] { run (core, renderCore); })
    {
    }

    ~LockStepClock()
    {
        quit.store (true, std::memory_order_release);
        requested.fetch_add (1, std::memory_order_release);
        requested.notify_one();
        thread.join();
    }

    /** Has the clock thread advance to editSeconds and waits for it; returns that step's CPU time on the clock thread. */
    double advanceTo (double editSeconds)
    {
        target = editSeconds;
        const auto step = requested.fetch_add (1, std::memory_order_release) + 1;
        requested.notify_one();

        // Spins rather than sleeps: a sleeping render would hand its core, and its caches, to other work.
        while (done.load (std::memory_order_acquire) != step)
            __builtin_ia32_pause();

        return stepSeconds;
    }

    /** A core of the process's affinity mask other than renderCore, or -1 if it has none. */
    static int otherAllowedCore (const cpu_set_t& allowed, int renderCore) noexcept
    {
        for (int core = 0; core < CPU_SETSIZE; ++core)
            if (core != renderCore && CPU_ISSET (core, &allowed))
                return core;

        return -1;
    }

private:
    void run (int core, int renderCore)
    {
        cpu_set_t set;
        CPU_ZERO (&set);

        if (core >= 0)
        {
            CPU_SET (core, &set);
        }
        else
        {
            for (int c = 0; c < std::min ((int) std::thread::hardware_concurrency(), CPU_SETSIZE); ++c)
                if (c != renderCore)
                    CPU_SET (c, &set);
        }

        if (CPU_COUNT (&set) > 0)
            pthread_setaffinity_np (pthread_self(), sizeof (set), &set);

        for (std::uint64_t handled = 0;;)
        {
            for (auto seen = requested.load (std::memory_order_acquire); seen == handled;
                 seen = requested.load (std::memory_order_acquire))
                requested.wait (seen, std::memory_order_acquire);

            if (quit.load (std::memory_order_acquire))
                return;

            ++handled;
            const auto t0 = threadCpuSeconds();
            advance (target);
            stepSeconds = threadCpuSeconds() - t0;
            done.store (handled, std::memory_order_release);
        }
    }

    std::function<void (double)> advance;
    double target = 0.0, stepSeconds = 0.0; // handed over by requested and done
    std::atomic<std::uint64_t> requested { 0 }, done { 0 };
    std::atomic<bool> quit { false };
    std::thread thread;
};

} // namespace kalvo::bench
