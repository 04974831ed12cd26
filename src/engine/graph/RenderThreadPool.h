#pragma once

#include "engine/graph/RenderSchedule.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kalvo::engine
{

/** The engine's render threads: workers that help the thread rendering a
    block (the audio thread, or the thread of an offline render) run the
    tasks of its graph's schedule.

    The render thread starts on the tasks itself at once and wakes the
    workers the block's work can keep busy (by the most work a block of the
    graph has taken: a graph of a few light tracks renders on its own thread);
    each woken worker wakes two more, so the render thread makes at most two
    system calls. A worker that finds nothing ready for a little while leaves
    the block, and is woken again when a finished task makes several ready at
    once; between blocks it spins for a little while (longer offline, where
    blocks follow each other at once), then sleeps on a futex of its own. So a
    block never waits for a worker to wake, a worker the system has
    descheduled holds no more than the one task it took, and idle workers give
    their cores away. Neither side takes a lock or allocates during a block.
    Workers take on the render thread's floating-point mode every block, and
    its real-time scheduling while it has one.

    One render uses the pool at a time; another that finds it in use renders
    on its own thread, with the same samples. Created and configured on the
    message thread; the workers start when a graph that can use them is built.
*/
class RenderThreadPool
{
public:
    /** numThreads: the threads that render a block, the render thread among them (1: it alone). */
    explicit RenderThreadPool (int numThreads = getDefaultNumThreads());
    ~RenderThreadPool();

    /** The variable that sets the number of threads (1 to maxThreads) for tests and benchmarks. */
    static constexpr const char* threadCountVariable = "KALVO_RENDER_THREADS";
    static constexpr int maxThreads = 64;
    /** Workers are named this, with their number after it. */
    static constexpr const char* workerThreadName = "kalvo render";
    /** A block is given one worker for each this much work (the time its tasks take, added up). */
    static constexpr std::int64_t defaultWorkPerWorkerNanoseconds = 40000;

    /** The variable's value when it is set, else one less than the cores this process may run on (at least 1). */
    static int getDefaultNumThreads();

    int getNumThreads() const noexcept { return numThreads.load (std::memory_order_relaxed); }

    /** Message thread: changes the number of threads, waiting for a block that uses the pool to end. */
    void setNumThreads (int);

    /** Message thread: how much work a block needs for each worker it wakes; 0 gives every block that can
        use them all the workers (tests that must see the threads at work). */
    void setWorkPerWorker (std::int64_t nanoseconds) noexcept
    {
        workPerWorker.store (juce::jmax ((std::int64_t) 0, nanoseconds));
    }

    /** Message thread: starts the workers unless they run (a graph that can use them calls it when it is built). */
    void prepare();

    /** Render thread: runs every task of the schedule for one block, with the workers. False, having run
        nothing, when the pool has one thread, is in use by another render, or the schedule's work is too
        little to share. Live renders (realtime) keep the workers spinning for less time between blocks. */
    bool run (RenderSchedule&, bool realtime) noexcept;

    /** Message thread: waits until no worker looks at the schedule any more, before it is destroyed. */
    void forget (const RenderSchedule&) noexcept;

private:
    struct Worker;

    std::atomic<int> numThreads;
    juce::CriticalSection configurationLock; // message-thread calls among themselves
    std::vector<std::unique_ptr<Worker>> workers;

    alignas (64) std::atomic<bool> inUse { false };
    alignas (64) std::atomic<std::uint32_t> generation { 0 }; // moves on for each block
    std::atomic<RenderSchedule*> current { nullptr };
    std::atomic<int> wantedWorkers { 0 }; // workers 1 to this many help with the current block
    std::atomic<int> numRunning { 0 };
    std::atomic<bool> stopping { false };
    std::atomic<std::int64_t> spinTicks { 0 };
    std::atomic<std::int64_t> workPerWorker { defaultWorkPerWorkerNanoseconds };
    /** The render thread's scheduling (policy << 16 | priority) for the workers to take on. */
    std::atomic<int> wantedScheduling { 0 };
    int runsSinceSchedulingCheck = 1 << 30; // render thread
    bool lastRunWasRealtime = true; // render thread; the first run of either kind looks

    void startWorkers (int count);
    void stopWorkers();
    void runWorker (Worker&) noexcept;
    /** Runs tasks of the block until it has none left to take, or none has been ready for a while. */
    void help (RenderSchedule&, std::uint32_t block) noexcept;
    /** Runs a task, counts its time and, when it made more than one ready, wakes idle workers for them. */
    void runTask (RenderSchedule&, int task, std::uint32_t block) noexcept;
    /** Wakes workers 2n + 1 and 2n + 2 (n = 0: the render thread) if they are wanted. */
    void wakeChildrenOf (int number) noexcept;
    void wakeIdleWorkers (int count) noexcept;
    void updateWantedScheduling (bool realtime) noexcept;
    void acquireForConfiguration() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderThreadPool)
};

} // namespace kalvo::engine
