/*
 * Checks SingleProducerFifo, which hands out index ranges while the caller keeps the items in a
 * vector of its own. Each pass asks prepareToWrite or prepareToRead for up to two regions, touches
 * the storage only inside them and then reports the count through finishedWrite or finishedRead.
 * One test pins down the full, empty and wrapping cases on a single thread, the other runs a
 * producer against a consumer. The items are consecutive integers, so a lost, repeated or
 * misplaced one shows.
 */
#include "base/SingleProducerFifo.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kalvo
{
namespace
{

TEST (SingleProducerFifo, WritesOnlyWhatFitsAndWrapsIntoTwoRegions)
{
    struct Case
    {
        int capacity, firstWrite, firstRead, secondWrite;
        int expectedSecondWritten, expectedSize1;
    };
    // After firstWrite items in and firstRead out, secondWrite asks for more.
    const Case cases[] = {
        { 1, 1, 0, 1, 0, 0 }, // full: nothing more fits
        { 1, 1, 1, 1, 1, 1 }, // one cell, used again
        { 4, 3, 2, 4, 3, 2 }, // wraps: two cells before the end, one at the start
        { 8, 8, 8, 3, 3, 1 }, // empty again: the next write wraps after the last cell
        { 8, 5, 0, 9, 3, 3 }, // a write beyond the free space is cut to it
    };

    // In the wrapping case, capacity 4 means 5 cells. Writing 3 fills cells 0 to 2, and reading 2
    // leaves one item, so 3 of the 4 asked for fit: cells 3 and 4, then cell 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "capacity " << c.capacity << ", write " << c.firstWrite << ", read "
                                         << c.firstRead << ", write " << c.secondWrite);
        SingleProducerFifo fifo (c.capacity);
        ASSERT_EQ (fifo.getCapacity(), c.capacity);
        ASSERT_EQ (fifo.getStorageSize(), c.capacity + 1);
        std::vector<int> storage ((size_t) fifo.getStorageSize(), -1);
        int next = 0, expected = 0;

        auto write = [&] (int count)
        {
            const auto r = fifo.prepareToWrite (count);
            for (int i = 0; i < r.size1; ++i)
                storage[(size_t) (r.start1 + i)] = next++;
            for (int i = 0; i < r.size2; ++i)
                storage[(size_t) (r.start2 + i)] = next++;
            // Reports what was granted, not count, which may be more than fitted.
            fifo.finishedWrite (r.total());
            return r;
        };
        auto read = [&] (int count)
        {
            const auto r = fifo.prepareToRead (count);
            for (int i = 0; i < r.size1; ++i)
                EXPECT_EQ (storage[(size_t) (r.start1 + i)], expected++);
            for (int i = 0; i < r.size2; ++i)
                EXPECT_EQ (storage[(size_t) (r.start2 + i)], expected++);
            fifo.finishedRead (r.total());
            return r.total();
        };

        write (c.firstWrite);
        EXPECT_EQ (read (c.firstRead), c.firstRead);
        const auto second = write (c.secondWrite);
        EXPECT_EQ (second.total(), c.expectedSecondWritten);
        EXPECT_EQ (second.size1, c.expectedSize1);
        EXPECT_EQ (fifo.getNumReady() + fifo.getFreeSpace(), c.capacity);
        // Asking for the full capacity drains the fifo: the wrapping case has 3 - 2 + 3 = 4 items
        // left.
        EXPECT_EQ (read (c.capacity), c.firstWrite - c.firstRead + c.expectedSecondWritten);
        EXPECT_EQ (expected, next) << "every item written is read once, in order";
        // With nothing to read, first() gives -1 and not an index.
        EXPECT_EQ (fifo.prepareToRead (1).first(), -1);
    }
}

TEST (SingleProducerFifo, TwoThreadsPassEveryItemOnceAndInOrder)
{
    constexpr int total = 300000;
    SingleProducerFifo fifo (61); // a size that does not divide the blocks
    // Plain ints without a lock: only the fifo's regions keep the two threads off the same cell.
    std::vector<int> storage ((size_t) fifo.getStorageSize());
    bool failed = false; // the consumer's (this thread's) own

    std::thread producer (
        [&]
        {
            // Blocks grow from 1 to 17 here and from 1 to 23 in the reader, so the two drift
            // apart. The min keeps the last block from passing total.
            for (int next = 0, block = 1; next < total; block = block % 17 + 1)
            {
                const auto r = fifo.prepareToWrite (std::min (block, total - next));
                for (int i = 0; i < r.size1; ++i)
                    storage[(size_t) (r.start1 + i)] = next++;
                for (int i = 0; i < r.size2; ++i)
                    storage[(size_t) (r.start2 + i)] = next++;
                fifo.finishedWrite (r.total());
                if (r.total() == 0)
                    std::this_thread::yield();
            }
        });

    int expected = 0;

    for (int block = 1; expected < total; block = block % 23 + 1)
    {
        const auto r = fifo.prepareToRead (block);
        // The comparison stands before the || so that expected advances even after a failure; the
        // other way round, the loop would never reach total.
        for (int i = 0; i < r.size1; ++i)
            failed = storage[(size_t) (r.start1 + i)] != expected++ || failed;
        for (int i = 0; i < r.size2; ++i)
            failed = storage[(size_t) (r.start2 + i)] != expected++ || failed;
        fifo.finishedRead (r.total());
        if (r.total() == 0)
            std::this_thread::yield();
    }

    producer.join();
    EXPECT_FALSE (failed) << "an item arrived out of order, twice or not at all (near " << expected << ")";
    EXPECT_EQ (expected, total);
    EXPECT_EQ (fifo.getNumReady(), 0);
}

} // namespace
} // namespace kalvo
