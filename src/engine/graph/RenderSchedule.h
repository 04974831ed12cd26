#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kalvo::engine
{

/** The order in which one graph's render tasks may run on several threads:
    each task once all the tasks it depends on have finished, any number side
    by side.

    Built on the message thread from each task's dependencies. Each block the
    render thread calls begin(); then the threads that render the block take
    the tasks that are ready, run them and finish them, without a lock or an
    allocation (RenderThreadPool runs the threads). A thread that comes late to
    a block, or lingers after taking its last task, may still look at the
    schedule while the next block begins: what it reads carries the block's
    number, so it sees that its block is over.

    The schedule also keeps the most work (the time its tasks took, added up)
    that one block has needed, so that a graph is given no more threads than
    its work can keep busy, and hands the tasks that start a block out in the
    order of what they cost last, the costliest first, so that no long task
    starts last and holds the block up alone.
*/
class RenderSchedule
{
public:
    using TaskFunction = void (*) (void* context, int task) noexcept;

    static constexpr int noneReady = -1, blockOver = -2;

    RenderSchedule() = default;
    /** dependsOn[t]: the tasks that must finish before task t starts. */
    RenderSchedule (const std::vector<std::vector<int>>& dependsOn, TaskFunction, void* context);

    int getNumTasks() const noexcept { return numTasks; }
    /** False when the dependencies go round in a loop: then no task could ever start. */
    bool isValid() const noexcept { return valid; }
    /** The most tasks that one level of the graph (tasks as deep in it) holds: how many threads it can keep busy. */
    int getWidth() const noexcept { return width; }

    //==============================================================================
    /** Render thread, before other threads are told: makes every task due again; returns the block's number. */
    std::uint32_t begin() noexcept;

    /** The number of the block begun last (any thread: it reads what begin() published). */
    std::uint32_t getCurrentBlock() const noexcept
    {
        return (std::uint32_t) (takeCursor.load (std::memory_order_acquire) >> 32);
    }

    /** A ready task of that block, noneReady while none is, or blockOver once all are taken or the block has gone. */
    int take (std::uint32_t block) noexcept;

    /** Runs a task taken from the block and marks it finished; returns how many tasks that made ready. */
    int run (int task, std::uint32_t block) noexcept;

    /** Render thread: whether every task of the block begun last has finished. */
    bool isFinished() const noexcept { return unfinished.load (std::memory_order_acquire) == 0; }

    /** The MXCSR of the render thread at begin(), for the other threads to take on (0 where there is none). */
    std::uint32_t getFloatingPointControl() const noexcept { return floatControl.load (std::memory_order_relaxed); }

    //==============================================================================
    /** Render thread: the most work that a block has taken, in nanoseconds; unknown (huge) for the first blocks. */
    std::int64_t getWorkEstimate() const noexcept;
    /** Render thread: notes the work of a block (the time it took on one thread, or its tasks' times added up). */
    void noteWork (std::int64_t nanoseconds) noexcept;
    /** Any thread: adds a task's time to this block's work; later blocks hand the costliest first tasks out first. */
    void addWork (int task, std::int64_t nanoseconds) noexcept
    {
        blockWork.fetch_add (nanoseconds, std::memory_order_relaxed);
        lastCost[(size_t) task].store (nanoseconds, std::memory_order_relaxed);
    }
    /** Render thread: this block's work so far, taken (the count starts again). */
    std::int64_t takeBlockWork() noexcept { return blockWork.exchange (0, std::memory_order_relaxed); }

private:
    int numTasks = 0, width = 0;
    bool valid = false;
    TaskFunction function = nullptr;
    void* context = nullptr;
    std::vector<int> initialPending, roots, successorStart, successors;
    std::unique_ptr<std::atomic<int>[]> pending;
    std::unique_ptr<std::atomic<std::uint64_t>[]> ready; // block number << 32 | task, in the order they became ready
    std::unique_ptr<std::atomic<std::int64_t>[]> lastCost; // nanoseconds each task took when it last ran
    std::uint32_t blockNumber = 0; // render thread

    // Render thread: the work estimate.
    std::int64_t mostWork = 0;
    int blocksMeasured = 0;

    // Each written by every thread: a cache line each.
    alignas (64) std::atomic<std::uint64_t> takeCursor { 0 }; // block number << 32 | next entry of ready to take
    alignas (64) std::atomic<std::uint32_t> readyCount { 0 };
    alignas (64) std::atomic<int> unfinished { 0 };
    alignas (64) std::atomic<std::int64_t> blockWork { 0 };
    std::atomic<std::uint32_t> floatControl { 0 };
};

} // namespace kalvo::engine
