/*
 * Runs the half-band oversampler side by side with JUCE's own and demands identical bits after
 * upsampling and again after downsampling. Both get the same input, block lengths and resets, and
 * the same nonlinear processing is applied at the high rate between the two directions. Filter
 * states carry over from block to block, so a mismatch at any point stops the test at the block
 * where it first shows.
 */
#include "audio/mastering/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <ostream>
#include <vector>

using namespace kalvo::mastering;

namespace
{
enum class Signal
{
    noise,
    impulses
};

struct Case
{
    int channels, stages;
    std::vector<int> blockLengths; // in turn, over and over
    Signal signal;
    bool resetHalfWay;
};

// GoogleTest finds this by its name and argument type and uses it to describe a parameter in its
// output.
void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.channels << " channels, " << c.stages << " stages, " << c.blockLengths.size() << " block lengths, "
        << (c.signal == Signal::noise ? "noise" : "impulses") << (c.resetHalfWay ? ", reset half way" : "");
}

class HalfBandOversamplerMatchesJuce : public ::testing::TestWithParam<Case>
{
};

// Both oversamplers are prepared for this size, so no entry in a block length list may exceed it.
constexpr int maximumBlock = 512;
constexpr int totalSamples = 6000;

float inputSample (Signal signal, juce::Random& random, int index)
{
    if (signal == Signal::noise)
        return random.nextFloat() * 2.0f - 1.0f;

    // The index counts from the start of the run, so the spacing holds across block borders:
    // impulses fall at 11, 408, 805 and so on, each between 0.25 and 1.25.
    return index % 397 == 11 ? 0.25f + random.nextFloat() : 0.0f;
}

/** The first place where two runs of samples differ in a single bit, or -1. */
int firstDifference (const float* a, const float* b, size_t n)
{
    // Comparing bit patterns is stricter than ==: it tells 0.0 from -0.0, and it accepts two NaNs
    // only if their bits agree.
    for (size_t i = 0; i < n; ++i)
        if (std::bit_cast<std::uint32_t> (a[i]) != std::bit_cast<std::uint32_t> (b[i]))
            return (int) i;

    return -1;
}

TEST_P (HalfBandOversamplerMatchesJuce, UpAndDownSamplesAreBitIdenticalAndTheLatencyTheSame)
{
    const auto c = GetParam();
    // The second argument is the number of doubling stages, so 2 means four times the rate. The
    // two flags ask for maximum quality and a latency of whole samples.
    juce::dsp::Oversampling<float> reference ((size_t) c.channels, (size_t) c.stages,
                                              juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    reference.initProcessing (maximumBlock);
    HalfBandOversampler ours;
    ours.prepare (c.channels, c.stages, maximumBlock);

    EXPECT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());
    EXPECT_EQ (ours.getOversamplingFactor(), reference.getOversamplingFactor());

    juce::Random random (41);
    juce::AudioBuffer<float> inputA (c.channels, maximumBlock), inputB (c.channels, maximumBlock);
    int done = 0, nonZeroOutputs = 0;
    bool wasReset = false;

    for (size_t b = 0; done < totalSamples; ++b)
    {
        const auto n = c.blockLengths[b % c.blockLengths.size()];

        // The reset comes before the first block that starts at or after sample 3000. With the
        // changing lengths, which add up to 1233 per round, that is at sample 3049.
        if (c.resetHalfWay && ! wasReset && done >= totalSamples / 2)
        {
            reference.reset();
            ours.reset();
            wasReset = true;
        }

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
                inputA.setSample (ch, i, inputSample (c.signal, random, done + i));

        // Each side needs its own buffer, because downsampling writes its result back over the
        // input.
        inputB.makeCopyOf (inputA, true);
        juce::dsp::AudioBlock<float> blockA (inputA), blockB (inputB);
        blockA = blockA.getSubBlock (0, (size_t) n);
        blockB = blockB.getSubBlock (0, (size_t) n);

        // The returned blocks refer to memory inside each oversampler. Editing them in place is
        // how the processed signal reaches the downsampling call, which is given only the output
        // block.
        auto upA = reference.processSamplesUp (blockA);
        auto upB = ours.processSamplesUp (blockB);
        ASSERT_EQ (upA.getNumSamples(), upB.getNumSamples());
        ASSERT_EQ (upA.getNumChannels(), upB.getNumChannels());

        for (int ch = 0; ch < c.channels; ++ch)
        {
            auto* a = upA.getChannelPointer ((size_t) ch);
            auto* o = upB.getChannelPointer ((size_t) ch);
            ASSERT_EQ (firstDifference (a, o, upA.getNumSamples()), -1)
                << "upsampled, channel " << ch << ", block at " << done;

            // What a module does at the high rate, the same on both sides.
            for (size_t i = 0; i < upA.getNumSamples(); ++i)
            {
                // The tanh adds harmonics, so the downsampling filters have something to remove.
                a[i] = std::tanh (3.0f * a[i]) + 1.0e-3f * (float) (i % 5);
                o[i] = a[i];
            }
        }

        reference.processSamplesDown (blockA);
        ours.processSamplesDown (blockB);

        for (int ch = 0; ch < c.channels; ++ch)
        {
            ASSERT_EQ (firstDifference (blockA.getChannelPointer ((size_t) ch), blockB.getChannelPointer ((size_t) ch),
                                        (size_t) n),
                       -1)
                << "downsampled, channel " << ch << ", block at " << done;

            for (int i = 0; i < n; ++i)
                nonZeroOutputs += blockA.getSample (ch, i) != 0.0f;
        }

        done += n;
    }

    // Two silent outputs would also be identical, so this makes sure that real signal was
    // compared.
    EXPECT_GT (nonZeroOutputs, totalSamples / 2);
}

const std::vector<int> chainBlocks { 512 };
// Single samples, odd lengths and the full maximum follow each other, so the filter states are
// carried over at many different positions.
const std::vector<int> changingBlocks { 1, 7, 64, 511, 512, 33, 2, 100, 3 };

INSTANTIATE_TEST_SUITE_P (StagesChannelsAndBlocks, HalfBandOversamplerMatchesJuce,
                          ::testing::Values (Case { 2, 2, chainBlocks, Signal::noise, false },
                                             Case { 2, 3, chainBlocks, Signal::noise, false },
                                             Case { 2, 2, changingBlocks, Signal::noise, true },
                                             Case { 2, 3, changingBlocks, Signal::noise, true },
                                             Case { 2, 2, changingBlocks, Signal::impulses, true },
                                             Case { 2, 3, changingBlocks, Signal::impulses, false },
                                             Case { 1, 1, changingBlocks, Signal::noise, true },
                                             Case { 1, 4, changingBlocks, Signal::impulses, true }));
} // namespace
