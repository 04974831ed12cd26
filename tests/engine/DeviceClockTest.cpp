#include "engine/DeviceClock.h"

#include <gtest/gtest.h>

#include <vector>

using kalvo::engine::DeviceClock;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480; // 10 ms
constexpr double blockMs = 10.0;
} // namespace

TEST (DeviceClock, BlocksStartAtTheTimeOfTheSamplesBeforeThemHoweverTheCallbacksRun)
{
    DeviceClock clock;
    // Callbacks late, early and bunched up, as a loaded machine runs them.
    const std::vector<double> callbackWallMs { 1000.0, 1013.0, 1019.5, 1030.2, 1034.0, 1052.0, 1060.0 };
    std::vector<double> starts;

    for (auto wall : callbackWallMs)
        starts.push_back (clock.beginBlock (wall, block, rate));

    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_DOUBLE_EQ (starts[i] - starts.front(), (double) i * blockMs) << "block " << i;
}

TEST (DeviceClock, BetweenCallbacksTimeFollowsTheWallClockUpToTheNextBlock)
{
    DeviceClock clock;
    const auto start = clock.beginBlock (1000.0, block, rate);

    EXPECT_DOUBLE_EQ (clock.nowMs (1000.0), start);
    EXPECT_DOUBLE_EQ (clock.nowMs (1004.0), start + 4.0);
    EXPECT_DOUBLE_EQ (clock.nowMs (1015.0), start + blockMs); // the next callback is late: the time waits for it

    // That late callback's block is taken to start when it was due, so the time runs on from there.
    const auto next = clock.beginBlock (1016.0, block, rate);
    EXPECT_DOUBLE_EQ (next, start + blockMs);
    EXPECT_DOUBLE_EQ (clock.nowMs (1017.0), next + 7.0);
}

TEST (DeviceClock, TimeNeverStepsBackThroughStallsStopsAndRestarts)
{
    DeviceClock clock;
    double last = clock.nowMs (1000.0);
    double wall = 1000.0;

    const auto read = [&] (double at)
    {
        const auto now = clock.nowMs (at);
        EXPECT_GE (now, last) << "at wall " << at;
        last = now;
    };

    for (int i = 0; i < 20; ++i, wall += (i % 3 == 0 ? 14.0 : 8.0))
    {
        clock.beginBlock (wall, block, rate);

        for (double t = wall; t < wall + 15.0; t += 1.0)
            read (t);
    }

    // A stall longer than stallMs: the time runs with the wall clock, and the device picks it up.
    read (wall + DeviceClock::stallMs + 40.0);
    const auto resumed = clock.beginBlock (wall + DeviceClock::stallMs + 41.0, block, rate);
    EXPECT_GE (resumed, last);
    last = resumed;
    read (wall + DeviceClock::stallMs + 45.0);

    // Stopped, the time runs with the wall clock; a device at a new rate starts from there.
    clock.deviceStopped (wall + 200.0);
    read (wall + 200.0);
    read (wall + 300.0);
    EXPECT_NEAR (clock.nowMs (wall + 300.0) - clock.nowMs (wall + 200.0), 100.0, 1.0e-9);
    const auto restarted = clock.beginBlock (wall + 301.0, 256, 44100.0);
    EXPECT_GE (restarted, last);
}
