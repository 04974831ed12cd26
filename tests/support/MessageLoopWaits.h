#pragma once

#include "support/ChildProcessHelpers.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace kalvo::test
{

/** Runs the message loop until the condition holds or the limit passes; whether it held.
    The condition is asked once a turn, so it may consume what it reads (a meter's peak). */
template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMs = conditionWaitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
}

/** Runs every message posted so far (a marker posted last comes round), within the
    generous limit: before checking that something did not happen. */
inline void flushMessages()
{
    auto reached = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([reached] { *reached = true; });
    ASSERT_TRUE (pumpUntil ([reached] { return *reached; })) << "the message loop did not come round";
}

/** Runs the message loop until a timer of that interval started now has fired turns times:
    every timer of that interval or shorter that was running already (or a chain of calls
    that far apart) has had as many turns by then. Before checking that such a timer did nothing. */
inline void waitForTimerTurn (int intervalMs, int turns = 1)
{
    struct Counting : public juce::Timer
    {
        void timerCallback() override
        {
            if (++fired == wanted)
                stopTimer();
        }
        int fired = 0, wanted = 1;
    } timer;
    timer.wanted = turns;
    timer.startTimer (intervalMs);
    ASSERT_TRUE (pumpUntil ([&] { return timer.fired >= turns; })) << "no timer turn came";
}

} // namespace kalvo::test
