#include "engine/graph/RenderThreadPool.h"

#include "engine/graph/SpinWait.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <sched.h>
#include <thread>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace kalvo::engine
{

namespace
{
/** How long a worker spins for the next block before it sleeps: live blocks come a period apart,
    offline blocks one after the other with only the render thread's own work between them. */
constexpr auto liveSpin = std::chrono::microseconds (100);
constexpr auto offlineSpin = std::chrono::microseconds (2000);
/** Live renders look at their thread's scheduling this often (in blocks), and at their first. */
constexpr int schedulingCheckBlocks = 128;

static_assert (sizeof (std::atomic<std::uint32_t>) == sizeof (std::uint32_t));

void futexWait (std::atomic<std::uint32_t>& word, std::uint32_t expected) noexcept
{
    syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWake (std::atomic<std::uint32_t>& word, int count) noexcept
{
    syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

std::int64_t nowTicks() noexcept { return std::chrono::steady_clock::now().time_since_epoch().count(); }

template <typename Duration>
std::int64_t ticksOf (Duration d) noexcept
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration> (d).count();
}

int packScheduling (int policy, int priority) noexcept { return (policy << 16) | (priority & 0xffff); }
} // namespace

struct RenderThreadPool::Worker
{
    int number = 0;
    std::atomic<const RenderSchedule*> hazard { nullptr };
    int appliedScheduling = packScheduling (SCHED_OTHER, 0);
    std::thread thread;
};

RenderThreadPool::RenderThreadPool (int n) : numThreads (juce::jlimit (1, maxThreads, n)) {}

RenderThreadPool::~RenderThreadPool() { stopWorkers(); }

int RenderThreadPool::getDefaultNumThreads()
{
    if (const char* value = std::getenv (threadCountVariable); value != nullptr && *value != 0)
    {
        const auto asked = std::atoi (value);

        if (asked >= 1)
            return juce::jmin (asked, maxThreads);
    }

    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    int cores = (int) std::thread::hardware_concurrency();

    if (sched_getaffinity (0, sizeof (allowed), &allowed) == 0)
        cores = CPU_COUNT (&allowed);

    return juce::jlimit (1, maxThreads, cores - 1);
}

void RenderThreadPool::setNumThreads (int n)
{
    const juce::ScopedLock sl (configurationLock);
    n = juce::jlimit (1, maxThreads, n);

    if (n == numThreads.load())
        return;

    const bool wasRunning = ! workers.empty();
    acquireForConfiguration();
    stopWorkers();
    numThreads.store (n);

    if (wasRunning)
        startWorkers (n - 1);

    inUse.store (false, std::memory_order_release);
}

void RenderThreadPool::prepare()
{
    const juce::ScopedLock sl (configurationLock);

    if (workers.empty() && numThreads.load() > 1)
    {
        acquireForConfiguration();
        startWorkers (numThreads.load() - 1);
        inUse.store (false, std::memory_order_release);
    }
}

void RenderThreadPool::acquireForConfiguration() noexcept
{
    // A render holds the pool for one block at most.
    while (inUse.exchange (true, std::memory_order_acquire))
        std::this_thread::sleep_for (std::chrono::microseconds (200));
}

void RenderThreadPool::startWorkers (int count)
{
    stopping.store (false);

    for (int i = 0; i < count; ++i)
    {
        auto worker = std::make_unique<Worker>();
        worker->number = i + 1;
        auto* w = worker.get();
        worker->thread = std::thread ([this, w] { runWorker (*w); });
        workers.push_back (std::move (worker));
    }

    numRunning.store ((int) workers.size(), std::memory_order_release);
}

void RenderThreadPool::stopWorkers()
{
    if (workers.empty())
        return;

    numRunning.store (0, std::memory_order_release);
    stopping.store (true, std::memory_order_seq_cst);
    generation.fetch_add (1, std::memory_order_seq_cst);
    futexWake (generation, INT_MAX);

    for (auto& w : workers)
        w->thread.join();

    workers.clear();
}

void RenderThreadPool::forget (const RenderSchedule& schedule) noexcept
{
    const juce::ScopedLock sl (configurationLock);

    for (auto& w : workers)
        while (w->hazard.load (std::memory_order_seq_cst) == &schedule)
            std::this_thread::yield();
}

//==============================================================================
bool RenderThreadPool::run (RenderSchedule& schedule, bool realtime) noexcept
{
    const auto helpers = numRunning.load (std::memory_order_acquire);

    if (helpers == 0 || ! schedule.isValid() || schedule.getWidth() < 2)
        return false;

    if (inUse.exchange (true, std::memory_order_acquire))
        return false;

    updateWantedScheduling (realtime);
    spinTicks.store (ticksOf (realtime ? liveSpin : offlineSpin), std::memory_order_relaxed);
    schedule.begin();

    current.store (&schedule, std::memory_order_seq_cst);
    generation.fetch_add (1, std::memory_order_seq_cst);

    // Only as many as the graph can keep busy; a worker that still spins joins by itself.
    if (sleepers.load (std::memory_order_seq_cst) > 0)
        futexWake (generation, juce::jmin (helpers, schedule.getWidth() - 1));

    schedule.runToEnd();

    current.store (nullptr, std::memory_order_seq_cst);
    inUse.store (false, std::memory_order_release);
    return true;
}

void RenderThreadPool::updateWantedScheduling (bool realtime) noexcept
{
    if (! realtime)
    {
        wantedScheduling.store (packScheduling (SCHED_OTHER, 0), std::memory_order_relaxed);
        lastRunWasRealtime = false;
        return;
    }

    // Two system calls, neither of which blocks: read now and then, not every block.
    if (lastRunWasRealtime && ++runsSinceSchedulingCheck < schedulingCheckBlocks)
        return;

    lastRunWasRealtime = true;
    runsSinceSchedulingCheck = 0;
    const auto policy = sched_getscheduler (0);
    sched_param param {};

    if (policy == SCHED_FIFO || policy == SCHED_RR)
    {
        sched_getparam (0, &param);
        wantedScheduling.store (packScheduling (policy, param.sched_priority), std::memory_order_relaxed);
    }
    else
    {
        wantedScheduling.store (packScheduling (SCHED_OTHER, 0), std::memory_order_relaxed);
    }
}

void RenderThreadPool::waitForNextBlock (std::uint32_t seen) noexcept
{
    auto spinStart = nowTicks();
    int rounds = 0;

    // A worker that started late may have seen the stop's own step as its first: it checks the flag too.
    while (generation.load (std::memory_order_acquire) == seen && ! stopping.load (std::memory_order_acquire))
    {
        spinwait::pause();

        // The clock is read every few dozen pauses only.
        if (++rounds % 64 != 0 || nowTicks() - spinStart < spinTicks.load (std::memory_order_relaxed))
            continue;

        sleepers.fetch_add (1, std::memory_order_seq_cst);

        if (generation.load (std::memory_order_seq_cst) == seen && ! stopping.load (std::memory_order_seq_cst))
            futexWait (generation, seen);

        sleepers.fetch_sub (1, std::memory_order_seq_cst);
        spinStart = nowTicks();
    }
}

void RenderThreadPool::runWorker (Worker& worker) noexcept
{
    char name[16] {};
    std::snprintf (name, sizeof (name), "%s %d", workerThreadName, worker.number);
    pthread_setname_np (pthread_self(), name);

    // A worker that starts while a block is under way joins it at once.
    auto seen = generation.load (std::memory_order_acquire) - 1;

    for (;;)
    {
        waitForNextBlock (seen);

        if (stopping.load (std::memory_order_acquire))
            return;

        seen = generation.load (std::memory_order_acquire);
        auto* schedule = current.load (std::memory_order_seq_cst);

        if (schedule == nullptr)
            continue;

        // Marked before it is used: forget() waits for the mark to go.
        worker.hazard.store (schedule, std::memory_order_seq_cst);

        if (current.load (std::memory_order_seq_cst) == schedule)
        {
            const auto wanted = wantedScheduling.load (std::memory_order_relaxed);

            if (wanted != worker.appliedScheduling)
            {
                sched_param param {};
                param.sched_priority = wanted & 0xffff;
                pthread_setschedparam (pthread_self(), wanted >> 16, &param);
                worker.appliedScheduling = wanted; // tried once: without the right to it, the worker stays as it is
            }

#if defined(__SSE2__)
            if (const auto control = schedule->getFloatingPointControl(); control != _mm_getcsr())
                _mm_setcsr (control);
#endif

            schedule->help();
        }

        worker.hazard.store (nullptr, std::memory_order_seq_cst);
    }
}

} // namespace kalvo::engine
