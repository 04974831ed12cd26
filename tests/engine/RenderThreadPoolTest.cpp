/*
 * Runs small task graphs on RenderThreadPool and checks their order, their concurrency, the modes
 * of the threads and what happens when the pool declines. The checks sit inside the tasks:
 * CheckedTasks compares block numbers to see that dependencies came first, and Rendezvous holds
 * two tasks until both have started, which takes two threads. A test prepares a pool, wraps its
 * tasks in a RenderSchedule that refers to them by raw pointer, and calls run(), where false
 * leaves the block to the caller.
 */
#include "engine/graph/RenderThreadPool.h"
#include "support/AllocationCounter.h"
#include "support/EngineTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <numeric>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <thread>

#include <xmmintrin.h>

using namespace kalvo::engine;

namespace
{
/** Tasks that check, as they run, that every task they depend on has finished in this block. */
struct CheckedTasks
{
    // dependsOn is declared before the vectors sized from it, so it is already filled when they
    // ask for its size. Keep that order of members.
    explicit CheckedTasks (std::vector<std::vector<int>> d)
        : dependsOn (std::move (d)), finishedIn (dependsOn.size()), runs (dependsOn.size())
    {
        for (auto& f : finishedIn)
            f.store (0);

        for (auto& r : runs)
            r.store (0);
    }

    static void run (void* context, int task) noexcept { static_cast<CheckedTasks*> (context)->runTask (task); }

    void runTask (int task) noexcept
    {
        // A dependency counts as finished only if it carries the current block number: in block 5,
        // a 4 left from the block before is too old. The acquire load pairs with the release store
        // at the end of the task.
        for (auto from : dependsOn[(size_t) task])
            if (finishedIn[(size_t) from].load (std::memory_order_acquire) != block)
                outOfOrder.fetch_add (1);

        // A little work, so that other threads find tasks to take meanwhile.
        for (int i = 0; i < 20 * (task % 5 + 1); ++i)
            _mm_pause();

        runs[(size_t) task].fetch_add (1);
        finishedIn[(size_t) task].store (block, std::memory_order_release);
    }

    std::vector<std::vector<int>> dependsOn;
    std::vector<std::atomic<int>> finishedIn, runs;
    std::atomic<int> outOfOrder { 0 };
    // Plain int, since it changes only between blocks, on the thread that calls run(). Callers
    // count from 1, because finishedIn starts at 0 and in block 0 each dependency would look
    // finished.
    int block = 0;
};

// Numbers the tasks chain by chain and adds a last one that waits for the end of each chain. With
// 8 chains of 6 there are 49 tasks, and task 48 depends on 5, 11 and so on up to 47. Dependencies
// have lower numbers than their task, so plain task order is valid too.
std::vector<std::vector<int>> chainsIntoOne (int chains, int length)
{
    std::vector<std::vector<int>> deps ((size_t) (chains * length + 1));

    for (int c = 0; c < chains; ++c)
        for (int i = 1; i < length; ++i)
            deps[(size_t) (c * length + i)] = { c * length + i - 1 };

    for (int c = 0; c < chains; ++c)
        deps.back().push_back (c * length + length - 1);

    return deps;
}

// Drawing only from earlier tasks rules out loops, and renaming the tasks by a permutation keeps
// it so. A dependency can be listed twice: task 1 can only draw task 0, up to three times.
std::vector<std::vector<int>> randomGraph (int numTasks, unsigned seed)
{
    std::mt19937 random (seed);
    std::vector<std::vector<int>> deps ((size_t) numTasks);

    // Each task reads up to three of the tasks before it, and the dependencies are listed in shuffled task order.
    for (int t = 1; t < numTasks; ++t)
        for (int k = (int) (random() % 4); k > 0; --k)
            deps[(size_t) t].push_back ((int) (random() % (unsigned) t));

    std::vector<int> order ((size_t) numTasks);
    std::iota (order.begin(), order.end(), 0);
    std::shuffle (order.begin(), order.end(), random);
    std::vector<std::vector<int>> shuffled ((size_t) numTasks);

    for (int t = 0; t < numTasks; ++t)
        for (auto d : deps[(size_t) t])
            shuffled[(size_t) order[(size_t) t]].push_back (order[(size_t) d]);

    return shuffled;
}

/** Two tasks that each wait, for a generous while, until the other has started too. */
struct Rendezvous
{
    static void run (void* context, int task) noexcept { static_cast<Rendezvous*> (context)->arrive (task); }

    void arrive (int task) noexcept
    {
        arrived.fetch_add (1);
        const auto start = juce::Time::getMillisecondCounterHiRes();

        // If the tasks run in turn, the first times out with met false, but the second finds both
        // arrivals and sets met true. Tests therefore need both flags. Nothing resets arrived, so
        // one object serves one run.
        while (arrived.load() < 2 && juce::Time::getMillisecondCounterHiRes() - start < kalvo::test::conditionWaitMs)
            std::this_thread::yield();

        met[task] = arrived.load() >= 2;
        threads[task] = pthread_self();
        // The float control word and the scheduling policy belong to a thread, so they have to be
        // read inside the task.
        floatControl[task] = _mm_getcsr();
        policy[task] = sched_getscheduler (0);

        if (onMeeting)
            onMeeting();
    }

    std::atomic<int> arrived { 0 };
    bool met[2] {};
    pthread_t threads[2] {};
    unsigned floatControl[2] {};
    int policy[2] {};
    std::function<void()> onMeeting;
};
} // namespace

TEST (RenderThreadPool, EveryTaskRunsOnceAfterTheTasksItDependsOn)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<int>> dependsOn;
    };

    const Case cases[] = {
        { "eight chains into one task", chainsIntoOne (8, 6) },
        { "sixty-four tasks into one", chainsIntoOne (64, 1) },
        { "a random graph of 300 tasks", randomGraph (300, 7) },
    };

    for (const auto& c : cases)
        for (int threads : { 2, 4, 8 })
        {
            // The inner brackets build a std::string first; without them this would add two char
            // pointers, which does not compile.
            SCOPED_TRACE (c.name + (", " + std::to_string (threads) + " threads"));
            RenderThreadPool pool (threads);
            pool.setWorkPerWorker (0);
            pool.prepare();
            CheckedTasks tasks (c.dependsOn);
            RenderSchedule schedule (tasks.dependsOn, &CheckedTasks::run, &tasks);
            ASSERT_TRUE (schedule.isValid());
            constexpr int blocks = 300;

            for (tasks.block = 1; tasks.block <= blocks; ++tasks.block)
                ASSERT_TRUE (pool.run (schedule, tasks.block % 2 == 0));

            EXPECT_EQ (tasks.outOfOrder.load(), 0);

            // The order check cannot see a task that was skipped or run twice in a block, but the
            // count can.
            for (size_t t = 0; t < tasks.runs.size(); ++t)
                ASSERT_EQ (tasks.runs[t].load(), blocks) << "task " << t;

            // The schedule and its tasks are destroyed before the pool, so the pool has to let go
            // of them here.
            pool.forget (schedule);
        }
}

TEST (RenderThreadPool, ALoopOfDependenciesIsNoSchedule)
{
    // Task 0 waits for 2, 2 waits for 1, and 1 waits for 0. Task 3 is free to run, yet the
    // schedule as a whole is invalid.
    RenderSchedule schedule (
        { { 2 }, { 0 }, { 1 }, {} }, [] (void*, int) noexcept {}, nullptr);
    EXPECT_FALSE (schedule.isValid());

    RenderThreadPool pool (4);
    pool.prepare();
    EXPECT_FALSE (pool.run (schedule, false)) << "the caller renders alone, in its own order";
}

TEST (RenderThreadPool, ReadyTasksRunSideBySideAndWorkersTakeOnTheRenderThreadsModes)
{
    RenderThreadPool pool (2);
    pool.setWorkPerWorker (0);
    pool.prepare();
    Rendezvous rendezvous;
    RenderSchedule schedule ({ {}, {} }, &Rendezvous::run, &rendezvous);

    // The render thread flushes denormals to zero, and runs at a real-time priority when it may.
    const auto oldControl = _mm_getcsr();
    // ORed in, so the thread's other float modes stay as they were. This comes after prepare(), so
    // the pool can pick the modes up only from run() on.
    _mm_setcsr (oldControl | 0x8040);
    sched_param oldParam {}, rt {};
    int oldPolicy = SCHED_OTHER;
    pthread_getschedparam (pthread_self(), &oldPolicy, &oldParam);
    rt.sched_priority = 1;
    // Setting SCHED_FIFO may be refused for lack of privilege; the policy checks below are then
    // left out.
    const bool realtime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &rt) == 0;

    const bool ran = pool.run (schedule, true);

    // Restored before the assertions, since a failing ASSERT_TRUE leaves the test at once and
    // later tests would inherit the modes.
    pthread_setschedparam (pthread_self(), oldPolicy, &oldParam);
    _mm_setcsr (oldControl);
    pool.forget (schedule);

    ASSERT_TRUE (ran);
    EXPECT_TRUE (rendezvous.met[0] && rendezvous.met[1]) << "both tasks were under way at once";
    EXPECT_FALSE (pthread_equal (rendezvous.threads[0], rendezvous.threads[1]));
    EXPECT_EQ (rendezvous.floatControl[0], oldControl | 0x8040);
    EXPECT_EQ (rendezvous.floatControl[1], oldControl | 0x8040);

    if (realtime)
    {
        EXPECT_EQ (rendezvous.policy[0], SCHED_FIFO);
        EXPECT_EQ (rendezvous.policy[1], SCHED_FIFO);
    }
}

TEST (RenderThreadPool, OneThreadLeavesTheRenderToTheCaller)
{
    RenderThreadPool pool (1);
    pool.prepare();
    Rendezvous rendezvous;
    RenderSchedule schedule ({ {}, {} }, &Rendezvous::run, &rendezvous);
    EXPECT_FALSE (pool.run (schedule, false));
    // The pool must decline before it starts a task, or the caller's own render would run that
    // task a second time.
    EXPECT_EQ (rendezvous.arrived.load(), 0);
}

TEST (RenderThreadPool, TheCountChangesWhileBlocksRender)
{
    RenderThreadPool pool (4);
    pool.setWorkPerWorker (0);
    pool.prepare();
    CheckedTasks tasks (chainsIntoOne (16, 2));
    RenderSchedule schedule (tasks.dependsOn, &CheckedTasks::run, &tasks);
    std::atomic<bool> done { false };
    // Counted apart from tasks.block, a plain int that the main thread must not read while the
    // renderer changes it.
    std::atomic<int> blocks { 0 };

    std::thread renderer (
        [&]
        {
            while (! done.load())
            {
                ++tasks.block;

                // A block the pool cannot take is rendered by the caller alone, in task order.
                if (! pool.run (schedule, true))
                    for (int t = 0; t < schedule.getNumTasks(); ++t)
                        CheckedTasks::run (&tasks, t);

                blocks.fetch_add (1);
            }
        });

    for (int n : { 1, 8, 2, 5, 1, 3 })
    {
        const auto before = blocks.load();
        pool.setNumThreads (n);
        EXPECT_EQ (pool.getNumThreads(), n);
        // At least 21 more blocks must finish after each change, so a pool that stalls at the new
        // count fails here.
        EXPECT_TRUE (test::waitFor ([&] { return blocks.load() > before + 20; }));
    }

    done.store (true);
    renderer.join();
    pool.forget (schedule);
    EXPECT_EQ (tasks.outOfOrder.load(), 0);
}

TEST (RenderThreadPool, TheDefaultCountLeavesOneCoreAndTheVariableSetsIt)
{
    const char* saved = std::getenv (RenderThreadPool::threadCountVariable);
    // Copied, because setenv and unsetenv may invalidate the pointer from getenv. Later, saved
    // only tells whether the variable was set.
    const std::string savedValue = saved != nullptr ? saved : "";
    cpu_set_t allowed;
    sched_getaffinity (0, sizeof (allowed), &allowed);
    // Counts the CPUs this process may run on, less one, but at least one: 8 give 7, and 1 gives
    // 1.
    const auto fromCores = std::max (1, CPU_COUNT (&allowed) - 1);

    const struct
    {
        const char* value;
        int expected;
    } cases[] = { { nullptr, fromCores },
                  { "1", 1 },
                  { "3", 3 },
                  { "0", fromCores },
                  { "many", fromCores },
                  { "1000", RenderThreadPool::maxThreads } };

    for (const auto& c : cases)
    {
        if (c.value != nullptr)
            setenv (RenderThreadPool::threadCountVariable, c.value, 1);
        else
            unsetenv (RenderThreadPool::threadCountVariable);

        EXPECT_EQ (RenderThreadPool::getDefaultNumThreads(), c.expected) << (c.value != nullptr ? c.value : "unset");
    }

    if (saved != nullptr)
        setenv (RenderThreadPool::threadCountVariable, savedValue.c_str(), 1);
    else
        unsetenv (RenderThreadPool::threadCountVariable);
}

// The allocation checks know the render workers by their thread name: what a task run
// on a worker allocates is counted, what one on the (unmarked) render thread does is not.
TEST (RenderThreadPool, WhatAWorkerAllocatesIsCountedByTheAllocationChecks)
{
    using kalvo::test::AllocationCounter;

    RenderThreadPool pool (2);
    pool.setWorkPerWorker (0);
    pool.prepare();
    Rendezvous rendezvous;
    rendezvous.onMeeting = []
    {
        // Called as functions, the allocation and the free cannot be left out by the compiler.
        void* volatile block = ::operator new (64);
        ::operator delete (block);
    };
    RenderSchedule schedule ({ {}, {} }, &Rendezvous::run, &rendezvous);

    // Both tasks call onMeeting, one on each thread, so two allocations happen and only the
    // worker's is expected. The counter is armed just around run(), which keeps the setup and the
    // assertions out of the count.
    AllocationCounter::reset();
    AllocationCounter::arm (true);
    const bool ran = pool.run (schedule, false);
    AllocationCounter::arm (false);
    pool.forget (schedule);

    ASSERT_TRUE (ran);
    ASSERT_TRUE (rendezvous.met[0] && rendezvous.met[1]) << "a worker ran one of the two tasks";
    EXPECT_EQ (AllocationCounter::getAllocations(), 1);
    EXPECT_EQ (AllocationCounter::getFrees(), 1);
}
