/*
 * Follows note messages through the two stages of a LiveMidiQueue: push leaves them in a ring,
 * collect moves them to a held store of limited size, and takeDue hands the held ones to a
 * callback. A message counts as pending in either stage, so the tests check hasPending between the
 * steps.
 */
#include "engine/LiveMidiQueue.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kalvo::engine;

namespace
{
// Returns how many entries takeDue offered. The callback accepts each by returning true, and the
// tests rely on accepted entries being gone afterwards.
int takeAll (LiveMidiQueue& queue)
{
    int taken = 0;
    queue.takeDue (
        [&taken] (const LiveMidiQueue::Entry&)
        {
            ++taken;
            return true;
        });
    return taken;
}
} // namespace

TEST (LiveMidiQueue, AnIdleQueueHasNothingPendingUntilAMessageIsPushed)
{
    auto queue = std::make_unique<LiveMidiQueue>();
    EXPECT_FALSE (queue->hasPending());

    ASSERT_TRUE (queue->push (juce::MidiMessage::noteOn (1, 60, 0.5f), {}));
    EXPECT_TRUE (queue->hasPending());

    queue->collect();
    EXPECT_EQ (takeAll (*queue), 1);
    EXPECT_FALSE (queue->hasPending());
}

TEST (LiveMidiQueue, WhatTheFullHeldStoreLeftInTheRingIsCollectedLater)
{
    auto queue = std::make_unique<LiveMidiQueue>();
    constexpr int extra = 10;

    for (int i = 0; i < LiveMidiQueue::maxHeld; ++i)
        ASSERT_TRUE (queue->push (juce::MidiMessage::noteOn (1, 60, 0.5f), {}));

    // Fills the held store to exactly maxHeld, so the next ten messages can only wait in the ring.
    queue->collect();

    for (int i = 0; i < extra; ++i)
        ASSERT_TRUE (queue->push (juce::MidiMessage::noteOn (1, 62, 0.5f), {}));

    queue->collect(); // the held store has no room: the ten stay in the ring
    EXPECT_EQ (takeAll (*queue), LiveMidiQueue::maxHeld);

    // Nothing new was pushed, yet the rest still waits in the ring.
    EXPECT_TRUE (queue->hasPending());
    queue->collect();
    EXPECT_EQ (takeAll (*queue), extra);
    EXPECT_FALSE (queue->hasPending());
}

TEST (LiveMidiQueue, DiscardingAllLeavesNothingPending)
{
    auto queue = std::make_unique<LiveMidiQueue>();
    queue->push (juce::MidiMessage::noteOn (1, 60, 0.5f), {});
    queue->collect();
    queue->push (juce::MidiMessage::noteOn (1, 62, 0.5f), {});

    // One message is held and one is still in the ring here, so both stages have to be emptied.
    queue->discardAll();

    EXPECT_FALSE (queue->hasPending());
    queue->collect();
    EXPECT_EQ (takeAll (*queue), 0);
}
