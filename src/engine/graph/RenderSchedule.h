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

    Built on the message thread from each task's dependencies. Each block the render thread calls begin(), then it and
    the workers that help take the tasks that are ready and finish them; tasks
    are handed out once each, without a lock or an allocation. A worker that
    comes late to a block (it took no task in it) may still look at the
    schedule while the next block begins: what it reads carries the block's
    number, so it sees that its block is over and leaves.
*/
class RenderSchedule
{
public:
    using TaskFunction = void (*) (void* context, int task) noexcept;

    RenderSchedule() = default;
    /** dependsOn[t]: the tasks that must finish before task t starts. */
    RenderSchedule (const std::vector<std::vector<int>>& dependsOn, TaskFunction, void* context);

    int getNumTasks() const noexcept { return numTasks; }
    /** False when the dependencies go round in a loop: then no task could ever start. */
    bool isValid() const noexcept { return valid; }
    /** The most tasks that one level of the graph (tasks as deep in it) holds: how many threads it can keep busy. */
    int getWidth() const noexcept { return width; }

    //==============================================================================
    /** Render thread, before the workers are told: makes every task due again. */
    void begin() noexcept;

    /** Render thread: runs tasks until every task of the block has finished. */
    void runToEnd() noexcept;

    /** Worker: runs tasks until every task of the block has been taken (by any thread). */
    void help() noexcept;

    /** The MXCSR of the render thread at begin(), for the workers to take on (0 where there is none). */
    std::uint32_t getFloatingPointControl() const noexcept { return floatControl.load (std::memory_order_relaxed); }

private:
    static constexpr int noneReady = -1, blockOver = -2;

    int numTasks = 0, width = 0;
    bool valid = false;
    TaskFunction function = nullptr;
    void* context = nullptr;
    std::vector<int> initialPending, roots, successorStart, successors;
    std::unique_ptr<std::atomic<int>[]> pending;
    std::unique_ptr<std::atomic<std::uint64_t>[]> ready; // block number << 32 | task, in the order they became ready
    std::uint32_t blockNumber = 0; // render thread

    // Each written by every thread: a cache line each.
    alignas (64) std::atomic<std::uint64_t> takeCursor { 0 }; // block number << 32 | next entry of ready to take
    alignas (64) std::atomic<std::uint32_t> readyCount { 0 };
    alignas (64) std::atomic<int> unfinished { 0 };
    alignas (64) std::atomic<std::uint32_t> floatControl { 0 };

    /** A ready task of that block, noneReady while none is, or blockOver once all are taken or the block has gone. */
    int take (std::uint32_t block) noexcept;
    void finish (int task, std::uint32_t block) noexcept;
    void run (int task, std::uint32_t block) noexcept;
};

} // namespace kalvo::engine
