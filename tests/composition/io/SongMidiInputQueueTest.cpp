/*
 * Exercises a fixed-size ring that carries MIDI messages from producers to one consumer, and a
 * scoped origin byte kept per thread. The consumer repeats one cycle: take() hands out the oldest
 * cell, the test reads it, and releaseTaken() frees it so that the next take() can move on. A
 * message that can't be stored is refused by push() and raises a lost flag, unless the queue is
 * disabled. The last test leaves the queue aside and checks how nested ScopedEventOrigin objects
 * set and restore the byte.
 */
#include "composition/io/ScopedEventOrigin.h"
#include "composition/io/SongMidiInputQueue.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace kalvo
{
namespace
{

struct EnabledQueue
{
    // The queue member is built by its initialiser before this body runs, although it is declared
    // below, so the pointer is already set here.
    EnabledQueue() { queue->setEnabled (true); }
    std::shared_ptr<SongMidiInputQueue> queue = std::make_shared<SongMidiInputQueue>();
};

TEST (SongMidiInputQueue, DeliversMessagesInOrderWithBeatAndFlushMark)
{
    EnabledQueue q;
    q.queue->push (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), 1.5, 0);
    q.queue->push (juce::MidiMessage::noteOff (3, 60), 2.25, 1);

    const auto* first = q.queue->take();
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->toMidiMessage().isNoteOn());
    EXPECT_EQ (first->toMidiMessage().getChannel(), 3);
    EXPECT_DOUBLE_EQ (first->beat, 1.5);
    EXPECT_EQ (first->flushMark, 0);
    // A queue that was enabled once stamps its messages with generation 1, not 0.
    EXPECT_EQ (first->generation, 1u);
    // The cell must be read before this call, because a later push may fill a released cell again.
    q.queue->releaseTaken();

    const auto* second = q.queue->take();
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (second->toMidiMessage().isNoteOff());
    EXPECT_EQ (second->flushMark, 1);
    q.queue->releaseTaken();

    EXPECT_EQ (q.queue->take(), nullptr);
    EXPECT_FALSE (q.queue->hasLost());
}

TEST (SongMidiInputQueue, TakenCellStaysUntilReleased)
{
    EnabledQueue q;
    q.queue->push (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 8.0, 0);

    const auto* cell = q.queue->take();
    ASSERT_NE (cell, nullptr);
    EXPECT_EQ (q.queue->take(), cell); // left for a later block
    q.queue->releaseTaken();
    EXPECT_EQ (q.queue->take(), nullptr);
}

TEST (SongMidiInputQueue, FullRingDropsTheNextMessageAndSetsLost)
{
    EnabledQueue q;
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);

    for (int i = 0; i < SongMidiInputQueue::numCells; ++i)
        q.queue->push (note, (double) i, 0);

    EXPECT_FALSE (q.queue->hasLost());
    q.queue->push (note, 9999.0, 0);
    // takeLost() reports the flag and clears it, while hasLost() only reads it.
    EXPECT_TRUE (q.queue->takeLost());
    EXPECT_FALSE (q.queue->hasLost());

    // Freeing one cell makes room for exactly one more message, which wraps to cell 0.
    ASSERT_NE (q.queue->take(), nullptr);
    q.queue->releaseTaken();
    q.queue->push (note, 5000.0, 0);
    EXPECT_FALSE (q.queue->hasLost());

    int taken = 0;
    double lastBeat = -1.0;

    while (const auto* cell = q.queue->take())
    {
        lastBeat = cell->beat;
        q.queue->releaseTaken();
        ++taken;
    }

    // One cell was freed and one refilled, so numCells - 1 + 1 messages come out, the refill last.
    EXPECT_EQ (taken, SongMidiInputQueue::numCells);
    EXPECT_DOUBLE_EQ (lastBeat, 5000.0);
}

TEST (SongMidiInputQueue, RejectsBadMessagesAndSetsLost)
{
    struct Case
    {
        int size;
        double beat;
    };
    const Case cases[] = {
        { SongMidiInputQueue::maxMessageBytes + 1, 0.0 },
        { 0, 0.0 },
        { 3, std::numeric_limits<double>::quiet_NaN() },
        { 3, std::numeric_limits<double>::infinity() },
    };

    for (const auto& c : cases)
    {
        // Each row gets a fresh queue, since a lost flag left over from one row would let the next
        // one pass by itself.
        EnabledQueue q;
        // At least one byte is allocated so that data() points at storage even for size 0.
        std::vector<uint8_t> bytes ((size_t) std::max (c.size, 1), 0x90);
        q.queue->push (bytes.data(), c.size, c.beat, 0);
        EXPECT_TRUE (q.queue->hasLost()) << "size " << c.size << " beat " << c.beat;
        EXPECT_EQ (q.queue->take(), nullptr);
    }
}

TEST (SongMidiInputQueue, AcceptsTheLargestMessage)
{
    EnabledQueue q;
    std::vector<uint8_t> sysex ((size_t) SongMidiInputQueue::maxMessageBytes, 0x01);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    q.queue->push (sysex.data(), (int) sysex.size(), 0.0, 0);

    const auto* cell = q.queue->take();
    ASSERT_NE (cell, nullptr);
    EXPECT_EQ (cell->size, SongMidiInputQueue::maxMessageBytes);
    EXPECT_EQ (cell->data[SongMidiInputQueue::maxMessageBytes - 1], 0xf7);
}

TEST (SongMidiInputQueue, DisabledQueueDropsSilently)
{
    // Built without EnabledQueue, so it stays disabled. A message dropped in this state doesn't
    // count as lost.
    SongMidiInputQueue queue;
    queue.push (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0, 0);
    EXPECT_EQ (queue.take(), nullptr);
    EXPECT_FALSE (queue.hasLost());
}

TEST (SongMidiInputQueue, AdvancingTheGenerationMarksEarlierMessagesStale)
{
    EnabledQueue q;
    q.queue->push (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0, 0);
    q.queue->advanceGeneration();
    q.queue->push (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 0.0, 0);

    const auto current = q.queue->getGeneration();
    std::vector<int> delivered;

    while (const auto* cell = q.queue->take())
    {
        // Stale cells are still handed out; it is the consumer that compares generations. It must
        // release a stale cell too, or take() would return that same cell forever.
        if (cell->generation == current)
            delivered.push_back (cell->toMidiMessage().getNoteNumber());

        q.queue->releaseTaken();
    }

    EXPECT_EQ (delivered, std::vector<int> { 62 });
}

TEST (SongMidiInputQueue, TwoProducersLoseNoMessageTheyPushed)
{
    // Two producers race while the consumer drains. Every message whose push
    // reported success must arrive exactly once, in its producer's order;
    // every refused one must have raised the lost flag.
    EnabledQueue q;
    constexpr int perProducer = 30000;
    std::atomic<int> running { 2 };
    // Indexed by MIDI channel: producers use 1 and 2, and slot 0 catches messages that come back
    // without a channel.
    std::vector<std::vector<int>> pushed (3);
    std::vector<std::vector<int>> received (3);
    std::atomic<bool> anyRefused { false };

    auto produce = [&] (int channel)
    {
        // Each producer appends only to its own list, so the lists need no lock. They are compared
        // after the joins.
        auto& mine = pushed[(size_t) channel];

        for (int i = 0; i < perProducer; ++i)
        {
            // The low 14 bits of i are spread over note and velocity, so a torn cell shows up as a
            // mismatch with its beat. For i = 20000 the note is 28 and the velocity 32, and 28 *
            // 128 + 32 = 3616 = 20000 & 0x3fff.
            const auto msg = juce::MidiMessage::noteOn (channel, (i >> 7) & 127, (juce::uint8) (i & 127));

            if (q.queue->push (msg, (double) i, 0))
                mine.push_back (i);
            else
                anyRefused = true;
        }

        --running;
    };

    std::thread a (produce, 1), b (produce, 2);
    bool corrupted = false;

    for (;;)
    {
        // Read before draining, not after: a producer counts down after its last push, so a zero
        // seen here means that the drain below finds all that is left.
        const bool lastPass = running.load() == 0;

        while (const auto* cell = q.queue->take())
        {
            const auto msg = cell->toMidiMessage();
            const int index = (int) cell->beat;

            if (((msg.getNoteNumber() << 7) | msg.getVelocity()) != (index & 0x3fff))
                corrupted = true;

            received[(size_t) juce::jlimit (0, 2, msg.getChannel())].push_back (index);
            q.queue->releaseTaken();
        }

        if (lastPass)
            break;
    }

    a.join();
    b.join();

    EXPECT_FALSE (corrupted);
    EXPECT_TRUE (received[0].empty());
    EXPECT_EQ (received[1], pushed[1]);
    EXPECT_EQ (received[2], pushed[2]);
    EXPECT_EQ ((int) pushed[1].size() + (int) pushed[2].size() < 2 * perProducer, anyRefused.load());

    if (anyRefused)
    {
        EXPECT_TRUE (q.queue->hasLost());
    }
}

TEST (ScopedEventOrigin, RestoresThePreviousByte)
{
    EXPECT_EQ (ScopedEventOrigin::current(), 0);
    {
        ScopedEventOrigin outer (1);
        EXPECT_EQ (ScopedEventOrigin::current(), 1);
        {
            ScopedEventOrigin inner (7);
            EXPECT_EQ (ScopedEventOrigin::current(), 7);
        }
        EXPECT_EQ (ScopedEventOrigin::current(), 1);

        uint8_t onOtherThread = 99;
        // The other thread sees 0 although this one is at 1, so the byte is per thread. Starting
        // from 99 proves that the thread wrote the result.
        std::thread ([&] { onOtherThread = ScopedEventOrigin::current(); }).join();
        EXPECT_EQ (onOtherThread, 0);
    }
    EXPECT_EQ (ScopedEventOrigin::current(), 0);
}

} // namespace
} // namespace kalvo
