/*
 * Checks a fixed-size ring that several threads may push to while one thread reads. push() hands
 * the caller a cell to fill in place and returns false when the ring is full; front() looks at the
 * oldest cell and pop() frees it. The first test goes through full, wrapped and empty on one
 * thread, the second has four producers compete for 256 cells.
 */
#include "base/BoundedMultiProducerRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kalvo
{
namespace
{

struct Value
{
    int producer = -1, index = -1;
};

TEST (BoundedMultiProducerRing, RefusesWhenFullAndTakesAgainOnceACellIsFreed)
{
    BoundedMultiProducerRing<Value, 4> ring;

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (ring.push ([i] (Value& v) { v.index = i; }));

    // All four cells can be used, and the refused push must leave no trace: 99 never appears among
    // the values read below.
    EXPECT_FALSE (ring.push ([] (Value& v) { v.index = 99; }));

    ASSERT_NE (ring.front(), nullptr);
    EXPECT_EQ (ring.front()->index, 0);
    EXPECT_EQ (ring.front()->index, 0) << "front() leaves the cell queued";
    ring.pop();

    EXPECT_TRUE (ring.push ([] (Value& v) { v.index = 4; }));

    for (int expected = 1; expected <= 4; ++expected)
    {
        ASSERT_NE (ring.front(), nullptr);
        EXPECT_EQ (ring.front()->index, expected);
        ring.pop();
    }

    EXPECT_EQ (ring.front(), nullptr);
    ring.pop(); // popping an empty ring does nothing
    // The positions count accepted pushes and pops, not cell indices: five values went through
    // four cells, and neither the refused push nor the pop on an empty ring counted.
    EXPECT_EQ (ring.getWritePosition(), 5u);
    EXPECT_EQ (ring.getReadPosition(), 5u);
}

TEST (BoundedMultiProducerRing, ManyProducersLoseNothingTheyWereToldWasQueued)
{
    constexpr int producers = 4, perProducer = 20000;
    BoundedMultiProducerRing<Value, 256> ring;
    std::atomic<int> pushed { 0 };
    std::atomic<bool> producing { true };

    std::vector<int> nextIndex (producers, 0);
    std::vector<std::thread> threads;

    for (int p = 0; p < producers; ++p)
        threads.emplace_back (
            [&, p]
            {
                // The loop header has no increment: i moves on only after a successful push, so a
                // refused value is tried again.
                for (int i = 0; i < perProducer;)
                    if (ring.push (
                            [&] (Value& v)
                            {
                                v.producer = p;
                                v.index = i;
                            }))
                    {
                        ++i;
                        ++pushed;
                    }
            });

    // Joining happens on a thread of its own because this one has to keep reading. The producers
    // push 80000 values through 256 cells and would wait for ever on a full ring.
    std::thread watcher (
        [&]
        {
            for (auto& t : threads)
                t.join();
            producing = false;
        });

    int received = 0;
    bool inOrder = true;

    // The flag is read before front(). Once it is false all pushes are complete, so an empty ring
    // then means that nothing more will come.
    while (producing || ring.front() != nullptr)
    {
        if (auto* v = ring.front())
        {
            // Different producers may interleave freely; only the order within one producer is
            // checked. The cell is read before pop(), which hands it back to the producers.
            inOrder = inOrder && v->index == nextIndex[(size_t) v->producer];
            nextIndex[(size_t) v->producer] = v->index + 1;
            ring.pop();
            ++received;
        }
    }

    watcher.join();
    EXPECT_EQ (received, pushed.load());
    EXPECT_EQ (received, producers * perProducer);
    EXPECT_TRUE (inOrder) << "each producer's cells arrive in the order it pushed them";
}

} // namespace
} // namespace kalvo
