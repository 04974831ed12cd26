/*
 * Shares a block's tasks between the render thread and a set of sleeping or spinning workers.
 * run() claims the pool, begins the schedule, publishes it in current, moves generation on and
 * wakes the first two workers, which wake the rest as a tree. All of them then loop on the
 * schedule's take() until the block is over, and the render thread alone waits for the last task
 * to finish. Configuration calls claim the same inUse flag, so the worker list changes only
 * between blocks. A worker marks the schedule it uses in hazard, which forget() watches before the
 * schedule may be destroyed.
 */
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
constexpr auto liveSpin = std::chrono::microseconds (50);
constexpr auto offlineSpin = std::chrono::microseconds (200);
/** How long a worker waits in a block for a task to become ready before it leaves the block. */
constexpr auto idleInBlock = std::chrono::microseconds (20);
/** Renders look at their thread's scheduling this often (in blocks), and at their first. */
constexpr int schedulingCheckBlocks = 128;

// The futex call works on a plain 32-bit word, so the atomic must be no larger for the casts
// below.
static_assert (sizeof (std::atomic<std::uint32_t>) == sizeof (std::uint32_t));
// nowNanoseconds() returns the clock's raw count, which is in nanoseconds only with this duration
// type.
static_assert (std::is_same_v<std::chrono::steady_clock::duration, std::chrono::nanoseconds>);

void futexWait (std::atomic<std::uint32_t>& word, std::uint32_t expected) noexcept
{
    // Returns at once when the word no longer equals expected, and may also return early on a
    // signal, so the caller checks its condition again in a loop.
    syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWake (std::atomic<std::uint32_t>& word) noexcept
{
    syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

std::int64_t nowNanoseconds() noexcept { return std::chrono::steady_clock::now().time_since_epoch().count(); }

// Policy in the upper half, priority in the lower: policy 1 with priority 80 gives 65616, and >>
// 16 and & 0xffff give 1 and 80 back.
int packScheduling (int policy, int priority) noexcept { return (policy << 16) | (priority & 0xffff); }
} // namespace

struct RenderThreadPool::Worker
{
    int number = 0; // 1 to the number of workers
    std::atomic<const RenderSchedule*> hazard { nullptr };
    std::atomic<bool> helping { false };
    alignas (64) std::atomic<std::uint32_t> wakeWord { 0 }; // a futex word: moves on to wake the worker
    std::atomic<bool> asleep { false };
    int appliedScheduling = packScheduling (SCHED_OTHER, 0);
    std::thread thread;

    void wake() noexcept
    {
        // The word moves before asleep is read, while the worker sets asleep before it reads the
        // word. With sequentially consistent order at least one side sees the other, so no wake-up
        // is lost, and a spinning worker costs no system call.
        wakeWord.fetch_add (1, std::memory_order_seq_cst);

        if (asleep.load (std::memory_order_seq_cst))
            futexWake (wakeWord);
    }
};

RenderThreadPool::RenderThreadPool (int n) : numThreads (juce::jlimit (1, maxThreads, n)) {}

RenderThreadPool::~RenderThreadPool() { stopWorkers(); }

int RenderThreadPool::getDefaultNumThreads()
{
    if (const char* value = std::getenv (threadCountVariable); value != nullptr && *value != 0)
    {
        // Text without a leading number gives 0 and falls through to the core count, as does 0
        // itself; 100 is cut to 64.
        const auto asked = std::atoi (value);

        if (asked >= 1)
            return juce::jmin (asked, maxThreads);
    }

    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    int cores = (int) std::thread::hardware_concurrency();

    if (sched_getaffinity (0, sizeof (allowed), &allowed) == 0)
        cores = CPU_COUNT (&allowed);

    // 8 allowed cores give 7 threads. One core, or an unknown count of 0, still gives 1.
    return juce::jlimit (1, maxThreads, cores - 1);
}

void RenderThreadPool::setNumThreads (int n)
{
    const juce::ScopedLock sl (configurationLock);
    n = juce::jlimit (1, maxThreads, n);

    if (n == numThreads.load())
        return;

    const bool wasRunning = ! workers.empty();
    // While the pool is held, run() returns false and renders go on without it, so the worker list
    // can be torn down and rebuilt.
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
    workers.reserve ((size_t) count);

    // Workers read this list during blocks only, and no block runs while it is made.
    for (int i = 0; i < count; ++i)
    {
        auto worker = std::make_unique<Worker>();
        worker->number = i + 1;
        auto* w = worker.get();
        workers.push_back (std::move (worker));
        // The raw pointer stays good when the list grows, since each Worker lives on the heap;
        // stopWorkers() joins the thread before it frees the Worker.
        w->thread = std::thread ([this, w] { runWorker (*w); });
    }

    numRunning.store ((int) workers.size(), std::memory_order_release);
}

void RenderThreadPool::stopWorkers()
{
    if (workers.empty())
        return;

    numRunning.store (0, std::memory_order_release);
    // Set before the wake-ups, so that a worker that wakes finds it and returns instead of going
    // back to sleep.
    stopping.store (true, std::memory_order_seq_cst);

    for (auto& w : workers)
        w->wake();

    // A second loop, so that all workers wind down at the same time while the first is joined.
    for (auto& w : workers)
        w->thread.join();

    workers.clear();
}

void RenderThreadPool::forget (const RenderSchedule& schedule) noexcept
{
    // Keeps the list from changing while it is walked. The schedule must no longer be handed to
    // run(), or a worker could mark it again.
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

    const auto perWorker = workPerWorker.load (std::memory_order_relaxed);
    const auto most = juce::jmin (helpers, schedule.getWidth() - 1);
    // With 40000 ns per worker, an estimate of 100000 wakes 2 workers and one of 30000 wakes none.
    // The width less one caps it, as the render thread takes a task too.
    const auto wanted =
        perWorker > 0 ? (int) juce::jmin ((std::int64_t) most, schedule.getWorkEstimate() / perWorker) : most;

    // The claim comes last, so the early returns above have nothing to release. When the flag was
    // already true, the exchange leaves it as it was.
    if (wanted <= 0 || inUse.exchange (true, std::memory_order_acquire))
        return false;

    updateWantedScheduling (realtime);
    spinTicks.store (std::chrono::nanoseconds (realtime ? liveSpin : offlineSpin).count(), std::memory_order_relaxed);
    const auto block = schedule.begin();
    wantedWorkers.store (wanted, std::memory_order_relaxed);
    // The order matters: begin() has reset the schedule and wantedWorkers is set before the
    // schedule becomes visible, and generation moves last, so a worker that sees the new number
    // finds the rest in place.
    current.store (&schedule, std::memory_order_seq_cst);
    generation.fetch_add (1, std::memory_order_seq_cst);
    wakeChildrenOf (0);

    spinwait::Backoff backoff;

    for (;;)
    {
        const auto task = schedule.take (block);

        if (task >= 0)
        {
            runTask (schedule, task, block);
            backoff.reset();
        }
        else if (schedule.isFinished())
        {
            break;
        }
        else
        {
            backoff.wait();
        }
    }

    // A worker that arrives from here on finds no schedule and goes back to waiting. The pool is
    // released only after this and the work note, so the next render cannot interleave with them.
    current.store (nullptr, std::memory_order_seq_cst);
    schedule.noteWork (schedule.takeBlockWork());
    inUse.store (false, std::memory_order_release);
    return true;
}

void RenderThreadPool::runTask (RenderSchedule& schedule, int task, std::uint32_t block) noexcept
{
    const auto start = nowNanoseconds();
    const auto madeReady = schedule.run (task, block);
    schedule.addWork (task, nowNanoseconds() - start);

    // This thread takes one of them next.
    if (madeReady > 1)
        wakeIdleWorkers (madeReady - 1);
}

void RenderThreadPool::wakeChildrenOf (int number) noexcept
{
    const auto wanted = wantedWorkers.load (std::memory_order_relaxed);

    // With 4 wanted, the render thread wakes 1 and 2, worker 1 wakes 3 and 4, and worker 2 none.
    // Numbers start at 1, hence the index child - 1.
    for (auto child : { 2 * number + 1, 2 * number + 2 })
        if (child <= wanted)
            workers[(size_t) child - 1]->wake();
}

void RenderThreadPool::wakeIdleWorkers (int count) noexcept
{
    const auto wanted = wantedWorkers.load (std::memory_order_relaxed);

    for (int i = 0; i < wanted && count > 0; ++i)
    {
        auto& w = *workers[(size_t) i];

        // Workers already helping are polling take() and find the new tasks without a wake-up.
        if (! w.helping.load (std::memory_order_acquire))
        {
            w.wake();
            --count;
        }
    }
}

void RenderThreadPool::help (RenderSchedule& schedule, std::uint32_t block) noexcept
{
    // 0 means not idle. The first clock reading without a task starts the count, a task clears it,
    // and a later reading more than 20 microseconds on ends the help.
    std::int64_t idleSince = 0;
    int rounds = 0;

    for (;;)
    {
        const auto task = schedule.take (block);

        if (task == RenderSchedule::blockOver)
            return;

        if (task >= 0)
        {
            runTask (schedule, task, block);
            idleSince = 0;
            continue;
        }

        spinwait::pause();

        // The clock is read every few dozen pauses only.
        if (++rounds % 32 != 0)
            continue;

        const auto now = nowNanoseconds();

        if (idleSince == 0)
            idleSince = now;
        else if (now - idleSince > std::chrono::nanoseconds (idleInBlock).count())
            return;
    }
}

void RenderThreadPool::updateWantedScheduling (bool realtime) noexcept
{
    // Two system calls, neither of which blocks: read now and then, and when renders of the other kind begin.
    if (realtime == lastRunWasRealtime && ++runsSinceSchedulingCheck < schedulingCheckBlocks)
        return;

    lastRunWasRealtime = realtime;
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
        // Takes the workers back to ordinary scheduling when an ordinary thread renders after a
        // real-time one.
        wantedScheduling.store (packScheduling (SCHED_OTHER, 0), std::memory_order_relaxed);
    }
}

void RenderThreadPool::runWorker (Worker& worker) noexcept
{
    // Linux limits a thread name to 16 bytes with its terminator; the longest here, with worker
    // number 63, fills them exactly.
    char name[16] {};
    std::snprintf (name, sizeof (name), "%s %d", workerThreadName, worker.number);
    pthread_setname_np (pthread_self(), name);

    // A worker that starts while a block is under way looks at it at once.
    auto seenBlock = generation.load (std::memory_order_acquire) - 1;
    auto seenWake = worker.wakeWord.load (std::memory_order_acquire);

    for (;;)
    {
        // Until a block it has not looked at begins, or someone wakes it: spinning a while, then asleep.
        auto spinStart = nowNanoseconds();
        int rounds = 0;

        while (generation.load (std::memory_order_acquire) == seenBlock
               && worker.wakeWord.load (std::memory_order_acquire) == seenWake
               && ! stopping.load (std::memory_order_acquire))
        {
            spinwait::pause();

            if (++rounds % 64 != 0 || nowNanoseconds() - spinStart < spinTicks.load (std::memory_order_relaxed))
                continue;

            // Announced before the word is checked again, the other half of the agreement with
            // wake(). If the word moves after the check, the futex call itself notices and
            // returns.
            worker.asleep.store (true, std::memory_order_seq_cst);

            if (worker.wakeWord.load (std::memory_order_seq_cst) == seenWake
                && ! stopping.load (std::memory_order_seq_cst))
                futexWait (worker.wakeWord, seenWake);

            worker.asleep.store (false, std::memory_order_seq_cst);
            spinStart = nowNanoseconds();
        }

        if (stopping.load (std::memory_order_acquire))
            return;

        // Noted before any work, so a block or wake-up that comes while this worker helps differs
        // from these values and ends the next wait at once.
        seenBlock = generation.load (std::memory_order_acquire);
        seenWake = worker.wakeWord.load (std::memory_order_acquire);

        if (worker.number > wantedWorkers.load (std::memory_order_acquire))
            continue;

        auto* schedule = current.load (std::memory_order_seq_cst);

        if (schedule == nullptr)
            continue;

        // Marked before it is used: forget() waits for the mark to go.
        worker.hazard.store (schedule, std::memory_order_seq_cst);

        // Read again after marking: if run() has cleared current meanwhile, the schedule may be
        // about to go and is left alone. If it still matches, forget() will see the mark.
        if (current.load (std::memory_order_seq_cst) == schedule)
        {
            wakeChildrenOf (worker.number);
            const auto wanted = wantedScheduling.load (std::memory_order_relaxed);

            if (wanted != worker.appliedScheduling)
            {
                sched_param param {};
                param.sched_priority = wanted & 0xffff;
                pthread_setschedparam (pthread_self(), wanted >> 16, &param);
                worker.appliedScheduling = wanted; // tried once: without the right to it, the worker stays as it is
            }

#if defined(__SSE2__)
            // MXCSR holds rounding and denormal handling, so matching it makes a task compute
            // alike on either thread. It is written only when it differs.
            if (const auto control = schedule->getFloatingPointControl(); control != _mm_getcsr())
                _mm_setcsr (control);
#endif

            worker.helping.store (true, std::memory_order_release);
            help (*schedule, schedule->getCurrentBlock());
            worker.helping.store (false, std::memory_order_release);
        }

        // Cleared after the last use of the schedule, which lets a waiting forget() return.
        worker.hazard.store (nullptr, std::memory_order_seq_cst);
    }
}

} // namespace kalvo::engine
