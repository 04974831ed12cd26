#include "support/AllocationCounter.h"

#include "engine/MidiMessageArray.h"

#include <gtest/gtest.h>

#include <random>

namespace kalvo::engine
{
namespace
{

/** Messages at the given times; each carries its position as its controller value
    (modulo 128) and its source id, so the order of equal times can be told. */
MidiMessageArray arrayOf (const std::vector<double>& times, int capacity)
{
    MidiMessageArray array (capacity);

    for (size_t i = 0; i < times.size(); ++i)
        array.addMidiMessage (juce::MidiMessage::controllerEvent (1, 1, (int) (i % 128)), times[i],
                              (MidiMessageArray::MPESourceID) i);

    return array;
}

std::vector<double> timesIn (std::mt19937& random, int count, int distinctTimes)
{
    std::uniform_int_distribution<int> pick (0, distinctTimes - 1);
    std::vector<double> times;

    for (int i = 0; i < count; ++i)
        times.push_back (pick (random) * 0.001);

    return times;
}

// Sorting orders by time and keeps equal times in the order they were added, for
// the shapes a block takes: in order, a player's run ahead of the track's own run,
// reversed, shuffled with many ties; and without a scratch (a copied array).
TEST (MidiMessageArraySort, OrdersByTimeAndKeepsEqualTimesInTheirOrder)
{
    std::mt19937 random (7);
    std::vector<double> twoRuns;

    for (int i = 0; i < 3000; ++i)
        twoRuns.push_back ((i % 1500) * 0.0005);

    std::vector<double> reversed;

    for (int i = 0; i < 2000; ++i)
        reversed.push_back ((2000 - i) * 0.001);

    struct Case
    {
        const char* name;
        std::vector<double> times;
        bool copied;
    };

    const Case cases[] = {
        { "empty", {}, false },
        { "one", { 0.5 }, false },
        { "in order", { 0.0, 0.0, 0.1, 0.2, 0.2 }, false },
        { "two ordered runs", twoRuns, false },
        { "reversed", reversed, false },
        { "shuffled with ties", timesIn (random, 16384, 40), false },
        { "shuffled, copied array", timesIn (random, 3000, 25), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto original = arrayOf (c.times, std::max (16384, (int) c.times.size()));
        MidiMessageArray copy = original;
        auto& array = c.copied ? copy : original;
        ASSERT_EQ (array.size(), (int) c.times.size());
        array.sortByTimestamp();

        std::vector<std::pair<double, size_t>> expected;

        for (size_t i = 0; i < c.times.size(); ++i)
            expected.push_back ({ c.times[i], i });

        std::stable_sort (expected.begin(), expected.end(), [] (auto& a, auto& b) { return a.first < b.first; });

        for (int i = 0; i < array.size(); ++i)
        {
            ASSERT_EQ (array[i].getTimeStamp(), expected[(size_t) i].first) << "at " << i;
            ASSERT_EQ (array[i].mpeSourceID, (MidiMessageArray::MPESourceID) expected[(size_t) i].second) << "at " << i;
            ASSERT_EQ (array[i].getControllerValue(), (int) (expected[(size_t) i].second % 128)) << "at " << i;
        }
    }
}

TEST (MidiMessageArraySort, AFullArrayIsSortedWithoutAllocating)
{
    std::mt19937 random (3);
    auto array = arrayOf (timesIn (random, 16384, 200), 16384);

    test::AllocationCounter::reset();
    test::AllocationCounter::arm (true);
    test::AllocationCounter::setCountingOnThisThread (true);
    array.sortByTimestamp();
    test::AllocationCounter::setCountingOnThisThread (false);
    test::AllocationCounter::arm (false);

    EXPECT_EQ (test::AllocationCounter::getAllocations(), 0);
    EXPECT_TRUE (std::is_sorted (array.begin(), array.end(),
                                 [] (auto& a, auto& b) { return a.getTimeStamp() < b.getTimeStamp(); }));
}

} // namespace
} // namespace kalvo::engine
