/*
 * Checks that BlockFirFilter gives bit for bit the output of JUCE's own FIR filter with the same
 * coefficients. Both filters keep their history across blocks of changing length, so they must be
 * fed the same samples in the same order and reset together.
 */
#include "audio/mastering/BlockFirFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

using namespace kalvo::mastering;

namespace
{
struct Design
{
    int order;
    float cutoffHz;
};

class BlockFirFilterMatchesJuce : public ::testing::TestWithParam<Design>
{
};

// No entry of blockLengths may exceed this, since it sizes the buffers and is the maximum given to
// prepare.
constexpr int maximumBlock = 256;
// In turn: single samples, odd tails, whole blocks and runs shorter than the filter.
constexpr int blockLengths[] = { 1, 2, 3, 7, 256, 5, 96, 1, 31, 200, 255, 64 };

TEST_P (BlockFirFilterMatchesJuce, GivesTheSamplesOfTheFilterSampleBySample)
{
    const auto design = GetParam();
    auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassWindowMethod (
        design.cutoffHz, 48000.0, (size_t) design.order, juce::dsp::WindowingFunction<float>::kaiser, 6.0f);
    juce::dsp::FIR::Filter<float> reference (coefficients);
    reference.prepare ({ 48000.0, maximumBlock, 1 });
    BlockFirFilter ours;
    // A filter of order n has n + 1 coefficients, so order 174 means 175.
    ours.prepare (coefficients->getRawCoefficients(), design.order + 1, maximumBlock);

    juce::Random random (3);
    std::vector<float> x (maximumBlock), y (maximumBlock);

    for (int round = 0; round < 3; ++round)
    {
        // The second round starts on the history of the first; the third starts after a reset,
        // which must clear all of it.
        if (round == 2)
        {
            reference.reset();
            ours.reset();
        }

        for (auto n : blockLengths)
        {
            for (int i = 0; i < n; ++i)
                x[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;

            // In place, as the maximizer does not, to show out may be in.
            y = x;
            ours.process (y.data(), y.data(), n);

            // Comparing bits is stricter than comparing floats: 0.0 and -0.0 count as different.
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (y[(size_t) i]),
                           std::bit_cast<std::uint32_t> (reference.processSample (x[(size_t) i])))
                    << "round " << round << ", block of " << n << ", sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Designs, BlockFirFilterMatchesJuce,
                          ::testing::Values (Design { 174, 21720.0f }, Design { 2, 8000.0f }, Design { 33, 5000.0f },
                                             Design { 1, 1000.0f }));
} // namespace
