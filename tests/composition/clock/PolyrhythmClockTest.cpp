/*
 * Drives the clock by hand on a millisecond counter that the tests move, so the size, order and
 * content of its steps can be checked without waiting for real time. Most tests put nodes on lane
 * 0, start the clock, let time elapse and compare the recorded ticks, after-ticks and advances. At
 * 120 bpm one millisecond is 0.002 beats, which is behind most of the expected positions. A stop
 * at the end position arrives through the message loop, so it shows only once that loop has run.
 * The last test leaves the callbacks to the clock's own timer.
 */
#include "TestNode.h"
#include "support/AllocationCounter.h"
#include "support/ChildProcessHelpers.h"
#include "support/MessageLoopWaits.h"

#include "composition/clock/PolyrhythmClock.h"
#include "composition/nodes/ClockDemand.h"

#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace kalvo;
using kalvo::test::TestNode;

namespace
{
/** A clock on a hand-moved millisecond counter, driven by the test. */
struct ClockFixture : public ::testing::Test
{
    // Declared before the clock, whose time source reads it: members are initialised in this
    // order, so the counter already holds 1000 while the clock is being constructed.
    juce::int64 nowMs = 1000;
    PolyrhythmClock clock { 120.0, [this] { return nowMs; }, PolyrhythmClock::TimerMode::manual };

    // The second value is the length of the step, not the time since the start: a 20 ms callback
    // records 0.008, 0.008 and 0.004.
    std::vector<std::pair<double, double>> ticks; // (beat, seconds)
    std::vector<double> afterTicks;

    void SetUp() override
    {
        clock.onTick = [this] (double beat, double seconds) { ticks.emplace_back (beat, seconds); };
        clock.onAfterTick = [this] (double beat) { afterTicks.push_back (beat); };
    }

    // Moves the time first and then calls back on the calling thread, so every resulting step is
    // over when this returns. One call may give several steps or none: 20 ms gives three, 0 ms
    // gives none.
    void elapse (juce::int64 ms)
    {
        nowMs += ms;
        clock.hiResTimerCallback();
    }

    /** The clock posts its stop to the message thread: run what it posted. */
    static void runMessageLoop() { test::flushMessages(); }
};
}

TEST_F (ClockFixture, LateCallbackIsSplitIntoStepsOfAtMostEightMs)
{
    TestNode node;
    std::vector<double> advances;
    node.onAdvance = [&] (double beats) { advances.push_back (beats); };
    clock.assignNodeToLane (&node, 0);
    clock.start();

    elapse (20);

    // 20 ms splits into 8 + 8 + 4. At 0.002 beats per millisecond the steps are 0.016, 0.016 and
    // 0.008 beats long, so the ticks, which report the position after each step, stand at 0.016,
    // 0.032 and 0.040.
    ASSERT_EQ (ticks.size(), 3u);
    const double beats[] = { 0.016, 0.032, 0.040 };
    const double seconds[] = { 0.008, 0.008, 0.004 };

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR (ticks[i].first, beats[i], 1e-12);
        EXPECT_NEAR (ticks[i].second, seconds[i], 1e-12);
    }

    ASSERT_EQ (advances.size(), 3u);
    EXPECT_NEAR (advances[0], 0.016, 1e-12);
    EXPECT_NEAR (advances[2], 0.008, 1e-12);
    EXPECT_EQ (afterTicks.size(), 3u);
    EXPECT_NEAR (clock.getElapsedSeconds(), 0.02, 1e-12);
}

TEST_F (ClockFixture, NoTimeOrTimeGoingBackDoesNothing)
{
    clock.start();
    elapse (0);
    elapse (-5);
    EXPECT_TRUE (ticks.empty());
    EXPECT_TRUE (afterTicks.empty());
    EXPECT_EQ (clock.getPosition(), 0.0);
}

TEST_F (ClockFixture, StoppedClockIgnoresCallbacks)
{
    elapse (50);
    EXPECT_TRUE (afterTicks.empty());
}

TEST_F (ClockFixture, TimeJumpIsCaughtUpOnlyUpToTheCap)
{
    TestNode node;
    clock.assignNodeToLane (&node, 0);
    clock.start();

    // Only maxCatchUpMs of the hour is played and the rest is dropped, not owed: the 8 ms callback
    // at the end adds just its own 0.016 beats.
    elapse (60 * 60 * 1000); // an hour-long stall

    const auto cappedBeats = 120.0 / 60000.0 * PolyrhythmClock::maxCatchUpMs;
    EXPECT_NEAR (clock.getPosition(), cappedBeats, 1e-9);
    // Division rounded up, because a shorter last step counts as a step too. With steps of 8 ms,
    // 20 ms would give (20 + 7) / 8 = 3.
    EXPECT_EQ ((int) afterTicks.size(),
               (PolyrhythmClock::maxCatchUpMs + PolyrhythmClock::maxStepMs - 1) / PolyrhythmClock::maxStepMs);
    EXPECT_NEAR (node.advancedBeats, cappedBeats, 1e-9);

    // Afterwards the clock runs on normally from the new time.
    elapse (8);
    EXPECT_NEAR (clock.getPosition(), cappedBeats + 0.016, 1e-9);
}

TEST_F (ClockFixture, TempoIsClampedAndNaNKeepsIt)
{
    EXPECT_EQ (clock.setBpm (10.0), 20.0);
    EXPECT_EQ (clock.getBpm(), 20.0);
    EXPECT_EQ (clock.setBpm (2000.0), 999.0);
    // NaN has no order against the limits, so clamping cannot settle it. The tempo in force stays,
    // and the return value reports it.
    EXPECT_EQ (clock.setBpm (std::numeric_limits<double>::quiet_NaN()), 999.0);
    EXPECT_EQ (clock.getBpm(), 999.0);
}

TEST_F (ClockFixture, EndPositionStopsWithoutAdvancingNodes)
{
    TestNode node;
    clock.assignNodeToLane (&node, 0);
    clock.endPosition = 16.0;
    clock.setPosition (15.99);
    clock.start();

    elapse (8);

    // The step would end at 15.99 + 0.016 = 16.006, past the end. The tick handler still gets that
    // unclamped beat, but the position is set to exactly 16.0 and neither the node nor the
    // after-tick handler is called.
    ASSERT_EQ (ticks.size(), 1u);
    EXPECT_NEAR (ticks[0].first, 16.006, 1e-9);
    EXPECT_EQ (clock.getPosition(), 16.0);
    EXPECT_EQ (node.advanceCount, 0);
    EXPECT_TRUE (afterTicks.empty());
    EXPECT_TRUE (clock.isRunning()); // the stop runs on the message thread

    // Callbacks can still come in between reaching the end and the posted stop. They must leave
    // the position and the nodes alone.
    elapse (8);
    EXPECT_EQ (clock.getPosition(), 16.0);
    EXPECT_EQ (node.advanceCount, 0);

    runMessageLoop();
    EXPECT_FALSE (clock.isRunning());
}

TEST_F (ClockFixture, EndStopPostedBeforeARestartLeavesTheNewRunPlaying)
{
    clock.endPosition = 1.0;
    clock.setPosition (0.99);
    clock.start();
    elapse (8);

    // The end was passed at 0.99 + 0.016 = 1.006, so a stop is waiting in the message queue. It
    // belongs to the run that ends here, and must have no effect when it is delivered during the
    // next one.
    clock.stop();
    clock.startFrom (0.0);
    runMessageLoop();
    EXPECT_TRUE (clock.isRunning());
}

TEST (PolyrhythmClock, PostedStopAfterDestructionDoesNothing)
{
    juce::int64 nowMs = 0;
    auto reachEndOnce = [&] (PolyrhythmClock& clock)
    {
        clock.endPosition = 1.0;
        clock.setPosition (0.999);
        clock.start();
        nowMs += 8;
        clock.hiResTimerCallback();
    };

    // The second clock lives where the first one did, in the same run of its own: a stop
    // posted by the first that reached its storage anyway would stop the second.
    std::optional<PolyrhythmClock> clock;
    clock.emplace (
        120.0, [&] { return nowMs; }, PolyrhythmClock::TimerMode::manual);
    reachEndOnce (*clock);
    // Destroys the clock while its stop is still waiting to be delivered.
    clock.reset();

    clock.emplace (
        120.0, [&] { return nowMs; }, PolyrhythmClock::TimerMode::manual);
    // This clock has not reached an end of its own, so only the first one's message could stop it.
    clock->start();
    test::flushMessages();
    EXPECT_TRUE (clock->isRunning());

    // Its own end still stops it.
    reachEndOnce (*clock);
    test::flushMessages();
    EXPECT_FALSE (clock->isRunning());
}

TEST_F (ClockFixture, CountInCallsOnlyTheAfterTickHandlerUntilZero)
{
    TestNode node;
    clock.assignNodeToLane (&node, 0);
    clock.startFrom (-2.0);
    EXPECT_EQ (clock.getElapsedSeconds(), 0.0);

    int steps = 0;

    // The limit on steps ends the loop even if the clock never gets past zero; the check on the
    // count then fails.
    while (ticks.empty() && steps < 1000)
    {
        elapse (8);
        ++steps;

        if (ticks.empty())
        {
            EXPECT_LT (clock.getPosition(), 0.0);
            EXPECT_EQ (node.advanceCount, 0);
            EXPECT_EQ (clock.getElapsedSeconds(), 0.0);
        }
    }

    // 2 / 0.016 is 125, but the rounding of repeated additions can move the crossing of zero by
    // one step.
    EXPECT_NEAR (steps, 125, 1); // 2 beats at 0.016 beats per step
    EXPECT_EQ ((int) afterTicks.size(), steps);
    EXPECT_GE (ticks[0].first, 0.0);
    EXPECT_EQ (node.advanceCount, 1);
    EXPECT_NEAR (node.advancedBeats, 0.016, 1e-12); // the whole delta of that step
}

TEST_F (ClockFixture, RatioLaneAdvancesItsNodesAtItsRatio)
{
    const auto lane = clock.addLane ("Triplets", 3, 2, 0.0);
    TestNode node;
    clock.assignNodeToLane (&node, lane);
    // Assigning a node also gives it the ratio of its lane.
    EXPECT_EQ (node.ratioNum, 3);
    EXPECT_EQ (node.ratioDen, 2);

    clock.start();
    elapse (8);
    // 0.016 beats of the master times 3/2 is 0.024.
    EXPECT_NEAR (node.advancedBeats, 0.024, 1e-12);
    EXPECT_NEAR (clock.getLane (lane).phase, 0.024, 1e-12);
}

TEST_F (ClockFixture, SeeksSetPhasesFromThePosition)
{
    const auto lane = clock.addLane ("Offset", 3, 2, 0.25);

    clock.setPosition (-4.0);
    EXPECT_EQ (clock.getPosition(), -4.0);
    EXPECT_EQ (clock.getElapsedSeconds(), 0.0);
    // Before zero the phase rests at the lane's offset: the formula would give 3/2 × -4 + 0.25 =
    // -5.75, but 0.25 is expected. The positions and offsets in this test are exact binary
    // fractions, so plain equality holds.
    EXPECT_EQ (clock.getLane (lane).phase, 0.25);
    EXPECT_EQ (clock.getLane (0).phase, 0.0);

    clock.setPosition (2.5); // 3/2 × 2.5 + 0.25 = 4.0
    EXPECT_EQ (clock.getLane (lane).phase, 0.0);
    // 2.5 beats at half a second each.
    EXPECT_EQ (clock.getElapsedSeconds(), 1.25);

    clock.nudge (0.5); // 0 + 0.75
    EXPECT_EQ (clock.getPosition(), 3.0);
    EXPECT_EQ (clock.getLane (lane).phase, 0.75);

    clock.resetPosition();
    EXPECT_EQ (clock.getPosition(), 0.0);
    EXPECT_EQ (clock.getLane (lane).phase, 0.25);
}

TEST_F (ClockFixture, PendingNudgesAddUpAndApplyAtTheNextStep)
{
    EXPECT_EQ (clock.addPendingNudge (0.0), 0.0);
    EXPECT_EQ (clock.addPendingNudge (0.5), 0.5);
    EXPECT_EQ (clock.addPendingNudge (0.5), 1.0);

    clock.start();
    elapse (8);
    // The nudges add no tick of their own: the single tick stands at the pending 1.0 plus the
    // step's 0.016.
    ASSERT_EQ (ticks.size(), 1u);
    EXPECT_NEAR (ticks[0].first, 1.016, 1e-12);

    elapse (8);
    EXPECT_NEAR (clock.getPosition(), 1.032, 1e-12); // applied once
}

TEST_F (ClockFixture, NodeOnAnInvalidLaneIsNoLongerAdvanced)
{
    TestNode node;
    clock.assignNodeToLane (&node, 0);
    // Only lane 0 exists here. Assigning to a lane that does not exist still takes the node off
    // the one it was on.
    clock.assignNodeToLane (&node, 1);
    EXPECT_TRUE (clock.getLane (0).nodes.empty());

    clock.start();
    elapse (8);
    EXPECT_EQ (node.advanceCount, 0);
}

TEST_F (ClockFixture, NodeRemovedDuringAStepIsNotAdvanced)
{
    TestNode first;
    auto second = std::make_unique<TestNode>();
    auto* secondPtr = second.get();
    // Kept outside the node, which is destroyed before the count is checked.
    int secondAdvances = 0;
    secondPtr->onAdvance = [&] (double) { ++secondAdvances; };

    first.onAdvance = [&] (double)
    {
        // What the project does on the message thread between two node advances.
        clock.removeNode (secondPtr);
        // The node is freed only after the clock has let go of it. The step that called this is
        // still under way, so a clock that walked on through an old list of nodes would call into
        // freed memory.
        second.reset();
    };

    clock.assignNodeToLane (&first, 0);
    clock.assignNodeToLane (secondPtr, 0);
    clock.start();
    elapse (8);

    EXPECT_EQ (first.advanceCount, 1);
    EXPECT_EQ (secondAdvances, 0);
    EXPECT_EQ (second, nullptr);
    EXPECT_EQ (afterTicks.size(), 1u);
}

namespace
{
/** Whether the thread sleeps in the kernel (a thread waiting for a lock held elsewhere does). */
bool threadIsSleeping (pid_t threadId)
{
    // The state letter follows the thread's name, which stands in parentheses and may itself hold
    // spaces or a closing one, hence the last occurrence: "7 (a) b) S 1" yields S. If the thread
    // is gone the text is empty and the answer is false.
    const auto stat = juce::File ("/proc/self/task/" + juce::String (threadId) + "/stat").loadFileAsString();
    return stat.fromLastOccurrenceOf (")", false, false).trimStart().startsWithChar ('S');
}
} // namespace

TEST_F (ClockFixture, AnEditWaitsForTheNodeBeingAdvancedNotForTheRestOfTheStep)
{
    TestNode nodes[4];
    std::vector<int> order; // under the graph lock: the nodes advanced, and -1 for the edit
    std::atomic<bool> firstAdvancing { false };
    std::atomic<pid_t> editor { 0 };

    for (int i = 0; i < 4; ++i)
    {
        nodes[i].onAdvance = [&, i] (double) { order.push_back (i); };
        clock.assignNodeToLane (&nodes[i], 0);
    }

    // The first node's advance goes on until the message thread is waiting for the graph lock.
    nodes[0].onAdvance = [&] (double)
    {
        order.push_back (0);
        // Set while the clock thread already holds the graph lock, so the edit below cannot get in
        // ahead of the first node.
        firstAdvancing = true;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) test::conditionWaitMs;
        // An id of 0 means that the editing thread has not made itself known yet. The deadline
        // keeps a thread that never sleeps from hanging the test.
        while ((editor.load() == 0 || ! threadIsSleeping (editor.load()))
               && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
    };

    clock.start();
    std::thread clockThread ([this] { elapse (8); });

    while (! firstAdvancing.load())
        std::this_thread::yield();

    // An edit on the message thread: the third node goes.
    editor = (pid_t)::gettid();
    {
        const juce::ScopedLock sl (clock.getLaneLock());
        order.push_back (-1);
        clock.removeNode (&nodes[2]);
    }

    clockThread.join();
    // The edit gets the lock right after node 0, and node 2, removed by it, is not advanced in the
    // rest of the step. A clock that kept the lock for the whole step would give 0, 1, 2, 3, -1.
    EXPECT_EQ (order, (std::vector<int> { 0, -1, 1, 3 }));
}

TEST_F (ClockFixture, LaneAddedDuringAStepEndsThatStepsAdvances)
{
    TestNode first, second;
    first.onAdvance = [&] (double)
    {
        clock.addLane ("Late", 1, 2, 0.0);
        first.onAdvance = nullptr;
    };
    clock.assignNodeToLane (&first, 0);
    clock.assignNodeToLane (&second, 0);
    clock.start();

    elapse (8);
    // The change of lanes cuts the remaining advances of this step short, yet its after-tick
    // handler still runs.
    EXPECT_EQ (second.advanceCount, 0);
    EXPECT_EQ (afterTicks.size(), 1u);

    elapse (8);
    // One and not two: the advance missed in the step before is not made up for.
    EXPECT_EQ (second.advanceCount, 1);
}

TEST_F (ClockFixture, AdvancesRunUnderTheGraphLock)
{
    TestNode node;
    bool lockedDuringAdvance = false;
    node.onAdvance = [&] (double)
    {
        // Another thread must not get the graph lock while a node advances.
        std::atomic<bool> got { true };
        // The try has to come from another thread, because the lock is re-entrant and the
        // advancing thread, which holds it, would get it again.
        std::thread probe (
            [&]
            {
                got = clock.getLaneLock().tryEnter();
                if (got)
                    clock.getLaneLock().exit();
            });
        probe.join();
        lockedDuringAdvance = ! got;
    };

    clock.assignNodeToLane (&node, 0);
    clock.start();
    elapse (1);
    EXPECT_TRUE (lockedDuringAdvance);
}

TEST_F (ClockFixture, StepsAllocateNothingOutsideTheHandlersAndNodes)
{
    using kalvo::test::AllocationCounter;

    // Handlers and nodes run under the graph lock, where allocating is allowed:
    // their own work is not counted, the clock's around it is.
    struct NotCounted
    {
        NotCounted() { AllocationCounter::setCountingOnThisThread (false); }
        // Turns counting on whatever it was before, so it is already on after the steps that run
        // ahead of the measurement.
        ~NotCounted() { AllocationCounter::setCountingOnThisThread (true); }
    };

    // Replaces the fixture's handlers, whose growing vectors would otherwise be counted.
    clock.onTick = [this] (double beat, double seconds)
    {
        const NotCounted n;
        ticks.emplace_back (beat, seconds);
    };
    clock.onAfterTick = [this] (double beat)
    {
        const NotCounted n;
        afterTicks.push_back (beat);
    };

    TestNode master, ratio;
    std::vector<double> advances;
    const auto onAdvance = [&] (double beats)
    {
        const NotCounted n;
        advances.push_back (beats);
    };
    master.onAdvance = onAdvance;
    ratio.onAdvance = onAdvance;
    clock.assignNodeToLane (&master, 0);
    clock.assignNodeToLane (&ratio, clock.addLane ("Triplet", 3, 2, 0.0));
    clock.start();
    // Steps taken before the measurement, so that whatever the clock sets up on its first ones
    // stays out of the count.
    elapse (20);

    AllocationCounter::reset();
    AllocationCounter::setCountingOnThisThread (true);
    AllocationCounter::arm (true);

    for (int i = 0; i < 10; ++i)
        elapse (PolyrhythmClock::maxCatchUpMs);

    AllocationCounter::arm (false);
    AllocationCounter::setCountingOnThisThread (false);

    // Shows that the nodes really were advanced: a clock that did nothing would also have
    // allocated nothing.
    EXPECT_GT (advances.size(), 200u);
    EXPECT_EQ (AllocationCounter::getAllocations(), 0);
    EXPECT_EQ (AllocationCounter::getFrees(), 0);
}

TEST_F (ClockFixture, NodesThatWantNoStepsAreLeftOutUntilTheDemandMoves)
{
    TestNode first, idle, last;
    std::vector<const TestNode*> advanced;

    for (auto* node : { &first, &idle, &last })
    {
        node->onAdvance = [&advanced, node] (double) { advanced.push_back (node); };
        clock.assignNodeToLane (node, 0);
    }

    idle.wantsSteps = false;
    clock.start();

    // Each row: what happens before a 1 ms step, and the nodes that step advances, in order.
    enum Change
    {
        nothing,
        wantAgain,
        wantAgainAndTellTheClock,
        stopWanting,
        wantAgainDuringTheFirstAdvance,
        giveAParameterAnOffset
    };

    struct Step
    {
        Change change;
        std::vector<const TestNode*> expected;
    };

    // The clock goes by the last answer it got from a node, and it asks after an advance. A node
    // that stops wanting steps is therefore advanced once more, and one that is passed over is not
    // asked again until the demand moves. Rows 1 to 3 show this: idle is left out, stays out
    // although it wants steps again, and returns once the clock is told.
    const std::vector<Step> steps = {
        { nothing, { &first, &idle, &last } }, // a new lane asks every node
        { nothing, { &first, &last } },
        { wantAgain, { &first, &last } }, // nobody told the clock
        { wantAgainAndTellTheClock, { &first, &idle, &last } },
        { nothing, { &first, &idle, &last } },
        { stopWanting, { &first, &idle, &last } }, // asked after its advance
        { nothing, { &first, &last } },
        { wantAgainDuringTheFirstAdvance, { &first, &idle, &last } }, // within the same step
        { stopWanting, { &first, &idle, &last } }, // the step after a change asks every node again
        { giveAParameterAnOffset, { &first, &idle, &last } },
        { nothing, { &first, &last } },
    };

    // On no lane at all: its row shows that giving a parameter an offset moves the demand by
    // itself, so idle is advanced once more although it still wants no steps.
    TestNode modulated;
    modulated.addParameter ("depth", "Depth", 0.0f, 1.0f, 0.0f);

    for (size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE ("step " + std::to_string (i));

        switch (steps[i].change)
        {
            case nothing: break;
            case wantAgain: idle.wantsSteps = true; break;
            case wantAgainAndTellTheClock:
                idle.wantsSteps = true;
                ClockDemand::changed();
                break;
            case stopWanting: idle.wantsSteps = false; break;
            case wantAgainDuringTheFirstAdvance:
                first.onAdvance = [&] (double)
                {
                    advanced.push_back (&first);
                    idle.wantsSteps = true;
                    // idle stands behind first on the lane, so the running step has yet to reach
                    // it and must take the new answer into account.
                    ClockDemand::changed();
                    first.onAdvance = [&] (double) { advanced.push_back (&first); };
                };
                break;
            case giveAParameterAnOffset: modulated.setParameterModulation ("depth", 0.25f); break;
        }

        advanced.clear();
        elapse (1);
        EXPECT_EQ (advanced, steps[i].expected);
    }
}

TEST_F (ClockFixture, OnlyTheLiveNodesAStepHandsOutNextArePrefetched)
{
    TestNode a, b, idle, c;
    auto removed = std::make_unique<TestNode>();
    juce::StringArray events;

    const std::vector<std::pair<TestNode*, const char*>> named = {
        { &a, "a" }, { &b, "b" }, { &idle, "idle" }, { &c, "c" }, { removed.get(), "removed" }
    };

    for (auto [node, name] : named)
    {
        node->onAdvance = [&events, name] (double) { events.add (juce::String (name) + " advances"); };
        node->onPrefetch = [&events, name] (CompositionNode::ClockPrefetch what) {
            events.add (juce::String (name)
                        + (what == CompositionNode::ClockPrefetch::members ? " members" : " referenced"));
        };
        clock.assignNodeToLane (node, 0);
    }

    // Idle nodes that make the lane too long for a core's cache, where the clock prefetches.
    std::vector<std::unique_ptr<TestNode>> padding;

    while (padding.size() < 1024)
    {
        padding.push_back (std::make_unique<TestNode>());
        // After the first step these are passed over like idle. They make the lane long without
        // adding to the events, as they have no callbacks.
        padding.back()->wantsSteps = false;
        clock.assignNodeToLane (padding.back().get(), 0);
    }

    idle.wantsSteps = false;
    clock.start();
    elapse (1); // every node is handed out once: idle answers no
    events.clear();

    // The idle node is passed over; the one taken off the lane mid-step is not touched again.
    b.onAdvance = [&] (double)
    {
        events.add ("b advances");
        clock.removeNode (removed.get());
        removed.reset();
    };
    elapse (1);

    // Before a node advances, the clock prefetches the members of the live node two places ahead
    // and what the next one references. Ahead of a these are c and b, with idle skipped; ahead of
    // b they are removed and c. Then b takes removed off the lane, so no "removed referenced"
    // comes before c advances.
    EXPECT_EQ (events.joinIntoString (", "),
               "c members, b referenced, a advances, removed members, c referenced, b advances, c advances");
}

TEST_F (ClockFixture, ClearLaneNodesEmptiesEveryLane)
{
    TestNode a, b;
    const auto lane = clock.addLane ("Half", 1, 2, 0.0);
    clock.assignNodeToLane (&a, 0);
    clock.assignNodeToLane (&b, lane);
    clock.clearLaneNodes();

    EXPECT_TRUE (clock.getLane (0).nodes.empty());
    // Lane 0 is checked through its node list and this one through its snapshot, so clearing has
    // to reach both.
    EXPECT_TRUE (clock.getLane (lane).snapshot->empty());
}

TEST (PolyrhythmClock, TimerThreadAdvancesNodesUntilStopped)
{
    PolyrhythmClock clock (120.0);
    TestNode node;
    std::promise<void> advanced;
    std::atomic<bool> signalled { false };

    node.onAdvance = [&] (double)
    {
        // A promise may be fulfilled only once and throws the second time, while the timer goes on
        // advancing the node. exchange returns the old value, so only the first advance gets
        // through.
        if (! signalled.exchange (true))
            advanced.set_value();
    };

    clock.assignNodeToLane (&node, 0);
    clock.start();
    EXPECT_EQ (advanced.get_future().wait_for (std::chrono::milliseconds (kalvo::test::conditionWaitMs)),
               std::future_status::ready);
    // Has to come before the locals go: the clock is declared first and so destroyed last, after
    // the node and the promise that its callbacks use.
    clock.stop();

    EXPECT_FALSE (clock.isRunning());
    EXPECT_GT (clock.getPosition(), 0.0);
}
