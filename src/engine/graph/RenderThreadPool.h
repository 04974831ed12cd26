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

    Between blocks a worker spins for a little while (longer offline, where
    blocks follow each other at once) and then sleeps on a futex; the render
    thread wakes the sleepers with one system call and starts on the tasks
    itself at once, so a block never waits for a worker to wake, and a worker
    the system has descheduled holds no more than the task it took. Neither
    side takes a lock or allocates during a block. Workers take on the render
    thread's floating-point mode every block, and its real-time scheduling
    while it has one.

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

    /** The variable's value when it is set, else one less than the cores this process may run on (at least 1). */
    static int getDefaultNumThreads();

    int getNumThreads() const noexcept { return numThreads.load (std::memory_order_relaxed); }

    /** Message thread: changes the number of threads, waiting for a block that uses the pool to end. */
    void setNumThreads (int);

    /** Message thread: starts the workers unless they run (a graph that can use them calls it when it is built). */
    void prepare();

    /** Render thread: runs every task of the schedule for one block, with the workers. False, having run
        nothing, when the pool has one thread or is in use by another render. Live renders (realtime)
        keep the workers spinning for less time between blocks. */
    bool run (RenderSchedule&, bool realtime) noexcept;

    /** Message thread: waits until no worker looks at the schedule any more, before it is destroyed. */
    void forget (const RenderSchedule&) noexcept;

private:
    struct Worker;

    std::atomic<int> numThreads;
    juce::CriticalSection configurationLock; // message-thread calls among themselves
    std::vector<std::unique_ptr<Worker>> workers;

    alignas (64) std::atomic<bool> inUse { false };
    alignas (64) std::atomic<std::uint32_t> generation { 0 }; // a futex word: moves on for each block
    std::atomic<RenderSchedule*> current { nullptr };
    std::atomic<int> sleepers { 0 };
    std::atomic<int> numRunning { 0 };
    std::atomic<bool> stopping { false };
    std::atomic<std::int64_t> spinTicks { 0 };
    /** The render thread's scheduling (policy << 16 | priority) for the workers to take on. */
    std::atomic<int> wantedScheduling { 0 };
    int runsSinceSchedulingCheck = 0; // render thread
    bool lastRunWasRealtime = false; // render thread

    void startWorkers (int count);
    void stopWorkers();
    void runWorker (Worker&) noexcept;
    void waitForNextBlock (std::uint32_t seen) noexcept;
    void updateWantedScheduling (bool realtime) noexcept;
    void acquireForConfiguration() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderThreadPool)
};

} // namespace kalvo::engine
