/*
 * Pushes a numbered ramp through the delay line in blocks of varying size, collects the output and
 * compares it sample by sample with the input shifted by the delay. The cases set the delay below,
 * at and above the block size, so the internal wrap falls in different places.
 */
#include "engine/graph/DelayLine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace kalvo::engine;

namespace
{
struct DelayCase
{
    int delaySamples;
    std::vector<int> blockSizes; // processed in turn, repeated until the signal ends
};

void PrintTo (const DelayCase& c, std::ostream* os)
{
    *os << c.delaySamples << " samples, blocks of";
    for (auto n : c.blockSizes)
        *os << ' ' << n;
}

class DelayLineDelays : public ::testing::TestWithParam<DelayCase>
{
};
} // namespace

TEST_P (DelayLineDelays, OutputIsTheInputExactlyDelaySamplesLater)
{
    const auto& param = GetParam();
    // A start other than zero shows whether process() keeps to the range it is given.
    constexpr int totalSamples = 1000, start = 3;
    DelayLine delay;
    delay.prepare (2, param.delaySamples);

    juce::AudioBuffer<float> block (2, start + 300);
    std::vector<float> out[2];

    // b counts blocks and wraps around the list of sizes; the last block is cut to what remains of
    // the signal.
    for (int done = 0, b = 0; done < totalSamples; ++b)
    {
        auto n = juce::jmin (totalSamples - done, param.blockSizes[(size_t) b % param.blockSizes.size()]);

        // The ramp starts at 1, so no input sample can pass for the silence of the delay, and the
        // second channel is negated to expose swapped channels.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                block.setSample (c, start + i, (float) (1 + done + i) * (c == 0 ? 1.0f : -1.0f));

        delay.process (block, start, n);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                out[c].push_back (block.getSample (c, start + i));

        done += n;
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < totalSamples; ++i)
        {
            // With a delay of 100, sample 99 is still silent and sample 100 is the first input
            // value, 1.
            auto expected =
                i < param.delaySamples ? 0.0f : (float) (1 + i - param.delaySamples) * (c == 0 ? 1.0f : -1.0f);
            ASSERT_EQ (out[c][(size_t) i], expected) << "channel " << c << ", sample " << i;
        }
}

INSTANTIATE_TEST_SUITE_P (
    DelayLine, DelayLineDelays,
    ::testing::Values (DelayCase { 0, { 256 } }, DelayCase { 1, { 256, 1, 7 } },
                       DelayCase { 100, { 256 } }, // shorter than a block: wraps inside every block
                       DelayCase { 100, { 37, 100, 1, 64 } }, DelayCase { 256, { 256 } }, // exactly one block
                       DelayCase { 300, { 256, 17 } }), // longer than a block
    [] (const ::testing::TestParamInfo<DelayCase>& info)
    { return "Delay" + std::to_string (info.param.delaySamples) + "Case" + std::to_string (info.index); });
