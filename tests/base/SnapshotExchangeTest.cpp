/*
 * Checks how long a snapshot lives on its way from a publisher to a reader through
 * SnapshotExchange, first step by step on one thread and then with two threads racing. The reader
 * works on a raw pointer from acquire, so the exchange must keep that snapshot alive until the
 * reader acquires again or releases.
 */
#include "base/SnapshotExchange.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace kalvo
{
namespace
{

/** A snapshot that shows being read after it was freed: every word holds its
    sequence number, and the destructor overwrites them. */
struct Snapshot
{
    explicit Snapshot (std::uint64_t n) { words.fill (n); }
    ~Snapshot() { words.fill (~0ull); }

    bool isWhole() const noexcept
    {
        for (auto w : words)
            if (w != words[0])
                return false;
        // Equal words are not enough, since a destroyed snapshot is uniform too.
        return words[0] != ~0ull;
    }

    std::array<std::uint64_t, 32> words {};
};

TEST (SnapshotExchange, WhatTheReaderHoldsLivesUntilItMovesOn)
{
    SnapshotExchange<Snapshot> exchange;
    EXPECT_EQ (exchange.acquire(), nullptr);
    EXPECT_EQ (exchange.getLatest(), nullptr);

    auto first = std::make_shared<const Snapshot> (1);
    // Watches without owning; with first moved away below, only the exchange keeps the snapshot
    // alive.
    std::weak_ptr<const Snapshot> firstWatch = first;
    EXPECT_TRUE (exchange.publish (std::move (first)));
    const auto* held = exchange.acquire();
    ASSERT_NE (held, nullptr);
    EXPECT_EQ (held->words[0], 1u);

    EXPECT_FALSE (exchange.publish (std::make_shared<const Snapshot> (2))) << "the first is still read";
    EXPECT_FALSE (firstWatch.expired());
    // The one the reader still has and the newest.
    EXPECT_EQ (exchange.getNumHeld(), 2);
    EXPECT_EQ (exchange.getLatest()->words[0], 2u);
    EXPECT_FALSE (exchange.releaseRetired());

    EXPECT_EQ (exchange.acquire()->words[0], 2u);
    EXPECT_TRUE (exchange.releaseRetired());
    EXPECT_TRUE (firstWatch.expired()) << "released once the reader moved past it";
    EXPECT_EQ (exchange.getNumHeld(), 1);

    // The reader lets go first, or snapshot 2 would still be held after the null is published.
    exchange.release();
    EXPECT_TRUE (exchange.publish (nullptr));
    EXPECT_EQ (exchange.getNumHeld(), 0);
    EXPECT_EQ (exchange.acquire(), nullptr);
}

TEST (SnapshotExchange, AReaderRacingThePublisherOnlySeesWholeSnapshotsNewerAndNewer)
{
    SnapshotExchange<Snapshot> exchange;
    // Published before the thread starts, because the loop counts a null from acquire as a
    // failure.
    exchange.publish (std::make_shared<const Snapshot> (0));
    constexpr std::uint64_t minimumReads = 20000;
    std::atomic<bool> done { false };
    std::atomic<std::uint64_t> reads { 0 };

    // The publisher goes on until the reader has had its share, however the threads are scheduled.
    std::thread publisher (
        [&]
        {
            for (std::uint64_t n = 1; reads.load() < minimumReads; ++n)
                exchange.publish (std::make_shared<const Snapshot> (n));

            done = true;
        });

    std::uint64_t last = 0;
    bool whole = true, ordered = true;

    while (! done)
    {
        const auto* s = exchange.acquire();
        whole = whole && s != nullptr && s->isWhole();
        // Equal is allowed: the reader may come round twice between two publishes.
        ordered = ordered && s != nullptr && s->words[0] >= last;
        last = s != nullptr ? s->words[0] : last;
        exchange.release();
        ++reads;
    }

    publisher.join();
    EXPECT_TRUE (whole) << "a snapshot was read after it was freed";
    EXPECT_TRUE (ordered);
    EXPECT_TRUE (exchange.releaseRetired());
    // Only the latest snapshot remains.
    EXPECT_EQ (exchange.getNumHeld(), 1);
}

} // namespace
} // namespace kalvo
