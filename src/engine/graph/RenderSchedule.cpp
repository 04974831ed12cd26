/*
 * Turns dependency lists into a flat successor table and hands out ready tasks through one atomic
 * cursor. The constructor builds the table, measures the graph and detects loops; begin() refills
 * the counters and puts the roots at the front of the ready array. Threads then alternate take(),
 * which claims the next entry, and run(), which calls the task and appends the successors it has
 * freed. Cursor and entries carry the block number in their upper 32 bits, so leftovers of the
 * previous block do not match. One block must finish before begin() starts the next, since it
 * rewrites the shared counters.
 */
#include "engine/graph/RenderSchedule.h"

#include "engine/graph/SpinWait.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace kalvo::engine
{

RenderSchedule::RenderSchedule (const std::vector<std::vector<int>>& dependsOn, TaskFunction f, void* c)
    : numTasks ((int) dependsOn.size()), function (f), context (c)
{
    std::vector<std::vector<int>> successorsOf ((size_t) numTasks);
    initialPending.assign ((size_t) numTasks, 0);

    for (int task = 0; task < numTasks; ++task)
    {
        auto deps = dependsOn[(size_t) task];
        std::sort (deps.begin(), deps.end());
        // unique() drops equal neighbours only, hence the sort. {2, 0, 2} becomes {0, 2}, so a
        // repeated dependency counts once.
        deps.erase (std::unique (deps.begin(), deps.end()), deps.end());

        for (auto from : deps)
            if (from >= 0 && from < numTasks && from != task)
            {
                successorsOf[(size_t) from].push_back (task);
                ++initialPending[(size_t) task];
            }

        if (initialPending[(size_t) task] == 0)
            roots.push_back (task);
    }

    successorStart.push_back (0);

    for (const auto& list : successorsOf)
    {
        // Task t's successors lie from successorStart[t] up to successorStart[t + 1]. The lists
        // {1, 2}, {}, {} give successors {1, 2} and starts {0, 2, 2, 2}.
        successors.insert (successors.end(), list.begin(), list.end());
        successorStart.push_back ((int) successors.size());
    }

    // Each task's depth (the longest chain of tasks before it), level by level from the roots.
    std::vector<int> depth ((size_t) numTasks, 0), waiting = initialPending, perDepth ((size_t) numTasks + 1, 0);
    std::vector<int> order (roots);

    for (size_t i = 0; i < order.size(); ++i)
    {
        const auto task = order[i];
        width = std::max (width, ++perDepth[(size_t) depth[(size_t) task]]);

        for (auto s = successorStart[(size_t) task]; s < successorStart[(size_t) task + 1]; ++s)
        {
            const auto next = successors[(size_t) s];
            depth[(size_t) next] = std::max (depth[(size_t) next], depth[(size_t) task] + 1);

            // A task joins the order after its last dependency, when its depth is final. Tasks in
            // a loop, or behind one, never reach 0, which leaves the order short and valid false.
            if (--waiting[(size_t) next] == 0)
                order.push_back (next);
        }
    }

    valid = (int) order.size() == numTasks;

    pending = std::make_unique<std::atomic<int>[]> ((size_t) numTasks);
    ready = std::make_unique<std::atomic<std::uint64_t>[]> ((size_t) numTasks);
    lastCost = std::make_unique<std::atomic<std::int64_t>[]> ((size_t) numTasks);

    for (int i = 0; i < numTasks; ++i)
    {
        ready[(size_t) i].store (0);
        lastCost[(size_t) i].store (0);
    }
}

std::uint32_t RenderSchedule::begin() noexcept
{
    // Number 0 is that of the entries no block has written yet.
    if (++blockNumber == 0)
        blockNumber = 1;

    const auto tag = (std::uint64_t) blockNumber << 32;

    // Now and then, not every block: sorting in place allocates nothing, but costs.
    constexpr std::uint32_t reorderEveryBlocks = 32;

    if (blockNumber % reorderEveryBlocks == 0)
        std::sort (roots.begin(), roots.end(),
                   [this] (int a, int b)
                   {
                       return lastCost[(size_t) a].load (std::memory_order_relaxed)
                              > lastCost[(size_t) b].load (std::memory_order_relaxed);
                   });

    for (int i = 0; i < numTasks; ++i)
        pending[(size_t) i].store (initialPending[(size_t) i], std::memory_order_relaxed);

    for (size_t i = 0; i < roots.size(); ++i)
        ready[i].store (tag | (std::uint32_t) roots[i], std::memory_order_relaxed);

    readyCount.store ((std::uint32_t) roots.size(), std::memory_order_relaxed);
    unfinished.store (numTasks, std::memory_order_relaxed);

#if defined(__SSE2__)
    floatControl.store (_mm_getcsr(), std::memory_order_relaxed);
#endif

    // Publishes everything above to whoever reads this block's number.
    takeCursor.store (tag, std::memory_order_release);
    return blockNumber;
}

int RenderSchedule::take (std::uint32_t block) noexcept
{
    auto cursor = takeCursor.load (std::memory_order_acquire);

    for (;;)
    {
        const auto index = (std::uint32_t) cursor;

        // The index stops at numTasks, because the exchange below needs it under readyCount; so
        // cursor + 1 cannot carry into the block number.
        if ((std::uint32_t) (cursor >> 32) != block || index >= (std::uint32_t) numTasks)
            return blockOver;

        if (index >= readyCount.load (std::memory_order_acquire))
            return noneReady;

        // Fails when another thread took the entry, or when the block has gone meanwhile.
        if (takeCursor.compare_exchange_weak (cursor, cursor + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            break;
    }

    // An entry is counted just before it is written: its writer is a step away.
    const auto index = (std::uint32_t) cursor;

    for (;;)
    {
        const auto entry = ready[index].load (std::memory_order_acquire);

        // An older number means the slot is counted but not yet written. In block 5 the entry 5 <<
        // 32 | 7 matches and gives task 7.
        if ((std::uint32_t) (entry >> 32) == block)
            return (int) (std::uint32_t) entry;

        spinwait::pause();
    }
}

int RenderSchedule::run (int task, std::uint32_t block) noexcept
{
    function (context, task);

    const auto tag = (std::uint64_t) block << 32;
    int madeReady = 0;

    for (auto i = successorStart[(size_t) task]; i < successorStart[(size_t) task + 1]; ++i)
    {
        const auto next = successors[(size_t) i];

        // fetch_sub returns the value before it: with two dependencies the first to finish sees 2
        // and the second 1, so one thread alone queues the successor. The acquire-release order
        // lets that successor see what both tasks wrote.
        if (pending[(size_t) next].fetch_sub (1, std::memory_order_acq_rel) == 1)
        {
            const auto slot = readyCount.fetch_add (1, std::memory_order_acq_rel);
            ready[slot].store (tag | (std::uint32_t) next, std::memory_order_release);
            ++madeReady;
        }
    }

    // Comes after the queueing: at 0 the render thread may call begin(), and pending, ready and
    // readyCount then belong to the next block.
    unfinished.fetch_sub (1, std::memory_order_acq_rel);
    return madeReady;
}

std::int64_t RenderSchedule::getWorkEstimate() const noexcept
{
    // The first blocks of a graph (voices starting, caches filling) are not yet its measure.
    constexpr int blocksBeforeMeasuring = 8;
    // After 7 measured blocks the answer is still huge, which lets the pool use as many workers as
    // the width allows; from the 8th on it is the real maximum.
    return blocksMeasured < blocksBeforeMeasuring ? INT64_MAX / 2 : mostWork;
}

void RenderSchedule::noteWork (std::int64_t nanoseconds) noexcept
{
    if (blocksMeasured < INT32_MAX)
        ++blocksMeasured;

    mostWork = std::max (mostWork, nanoseconds);
}

} // namespace kalvo::engine
