/*
 * Feeds the same random samples to two interpolators of one design, one sample at a time through
 * step() and in blocks through process(), and demands exactly equal peaks. Both keep their history
 * from block to block, so a slip in one block can also surface in a later one.
 */
#include "audio/mastering/TruePeakInterpolator.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <vector>

using namespace kalvo::mastering;

namespace
{
struct Design
{
    int taps, phases;
};

class TruePeakInterpolatorBlocks : public ::testing::TestWithParam<Design>
{
};

// Blocks of these lengths in turn: single samples, odd tails, and runs long
// enough that pairs meet the ring's wrap at every offset.
constexpr int blockLengths[] = { 1, 2, 3, 7, 64, 5, 96, 1, 1, 31, 200, 2 };

TEST_P (TruePeakInterpolatorBlocks, GivesEachSampleTheFigureOfAStepOfItsOwn)
{
    const auto design = GetParam();
    TruePeakInterpolator oneByOne, inBlocks;
    oneByOne.design (design.taps, design.phases);
    inBlocks.design (design.taps, design.phases);

    juce::Random random (7);
    std::vector<float> x, expected;

    // One round is 413 samples, so each round meets the ring at a different point of the input.
    for (int round = 0; round < 4; ++round)
        for (auto length : blockLengths)
        {
            x.resize ((size_t) length);

            for (auto& v : x)
                v = random.nextFloat() * 2.0f - 1.0f;

            expected.clear();

            for (auto v : x)
                expected.push_back (oneByOne.step (v));

            // Filled with -1 so that an entry process() fails to write is not mistaken for the
            // peak of a silent sample.
            std::vector<float> peaks ((size_t) length, -1.0f);
            inBlocks.process (x.data(), peaks.data(), length);

            // Compared exactly, not within a tolerance: the block path may not round differently
            // from step().
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_EQ (peaks[i], expected[i]) << "round " << round << ", block of " << length << ", sample " << i;
        }
}

// 33 taps in 5 phases covers odd counts next to the powers of two and the multiples of 16.
INSTANTIATE_TEST_SUITE_P (Designs, TruePeakInterpolatorBlocks,
                          ::testing::Values (Design { 64, 16 }, Design { 96, 16 }, Design { 64, 8 }, Design { 16, 4 },
                                             Design { 33, 5 }));
} // namespace
