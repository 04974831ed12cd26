#include "base/ThreeSlotExchange.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

using kalvo::ThreeSlotExchange;

namespace
{
/** A record large enough to tear: every word holds the same sequence number. */
struct Record
{
    std::array<std::uint64_t, 64> words {};
};
} // namespace

TEST (ThreeSlotExchange, TheReaderSeesOnlyWholeRecordsNewerAndNewerEndingWithTheLast)
{
    ThreeSlotExchange<Record> exchange;
    constexpr std::uint64_t count = 200000, minimumReads = 1000;
    std::atomic<bool> done { false };
    std::atomic<std::uint64_t> reads { 0 }, lastWritten { 0 };

    // The writer goes on until the reader has had its share, however the threads are scheduled.
    std::thread writer (
        [&]
        {
            Record r;
            std::uint64_t n = 0;

            while (n < count || reads.load() < minimumReads)
            {
                r.words.fill (++n);
                exchange.write (r);
            }

            lastWritten.store (n);
            done.store (true);
        });

    Record seen;
    std::uint64_t last = 0;
    bool torn = false, backwards = false;

    for (;;)
    {
        const auto finished = done.load();

        if (exchange.read (seen))
        {
            ++reads;
            for (auto w : seen.words)
                torn = torn || w != seen.words[0];
            backwards = backwards || seen.words[0] <= last;
            last = seen.words[0];
        }

        if (finished && ! exchange.read (seen))
            break;
    }

    writer.join();
    EXPECT_FALSE (torn);
    EXPECT_FALSE (backwards);
    EXPECT_EQ (last, lastWritten.load()); // the newest record is never lost
    EXPECT_GE (reads.load(), minimumReads);
}

TEST (ThreeSlotExchange, NothingNewReadsNothing)
{
    ThreeSlotExchange<int> exchange (7);
    int v = 0;
    EXPECT_FALSE (exchange.read (v));
    exchange.write (1);
    exchange.write (2);
    EXPECT_TRUE (exchange.read (v));
    EXPECT_EQ (v, 2);
    EXPECT_FALSE (exchange.read (v));
    EXPECT_EQ (v, 2);
}
