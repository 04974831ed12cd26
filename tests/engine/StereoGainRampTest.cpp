/*
 * Checks that StereoGainRamp gives the same samples whether a gain is applied in place before
 * adding or while adding. Each comparison builds the expected buffer in two steps with JUCE's own
 * adding and the actual one in a single call, both from the same noise. The gain cases are
 * combined with one another, so steady and ramping gains meet in each pairing.
 */
#include "engine/dsp/StereoGainRamp.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;

namespace
{
struct GainCase
{
    float start, end;
};

// Steady gains (unity, silence, a level) and ramps up and down.
const GainCase gainCases[] = { { 1.0f, 1.0f }, { 0.0f, 0.0f }, { 0.3f, 0.3f }, { 0.2f, 0.9f }, { 1.0f, 0.0f } };

constexpr int numSamples = 37; // not a multiple of a vector's width

// The seed decides the samples, so two calls with the same seed give equal buffers. The tests rely
// on this to start the expected and actual destinations alike.
juce::AudioBuffer<float> noise (int seed, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    juce::Random random (seed);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    return b;
}

StereoGainRamp rampOf (GainCase left, GainCase right)
{
    StereoGainRamp r;
    r.start[0] = left.start;
    r.end[0] = left.end;
    r.start[1] = right.start;
    r.end[1] = right.end;
    return r;
}

// Compares exactly, without a tolerance, so the single-call path has to round like the two steps.
// A fused multiply-add, which rounds once instead of twice, could already fail here.
void expectSameSamples (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual)
{
    for (int c = 0; c < expected.getNumChannels(); ++c)
        for (int i = 0; i < numSamples; ++i)
            ASSERT_EQ (expected.getSample (c, i), actual.getSample (c, i)) << "channel " << c << ", sample " << i;
}
} // namespace

// The graph scales a track while summing it, instead of in place first: every
// combination of steady and ramping gains gives the very same samples.
TEST (StereoGainRamp, AddingScaledGivesTheSamplesOfApplyingThenAdding)
{
    for (auto left : gainCases)
        for (auto right : gainCases)
        {
            SCOPED_TRACE (testing::Message()
                          << left.start << ">" << left.end << ", " << right.start << ">" << right.end);
            const auto ramp = rampOf (left, right);
            const auto source = noise (1);

            // applyTo() works in place, so it gets a copy and the source stays unscaled for
            // addSide().
            auto scaled = source;
            ramp.applyTo (scaled, 0, numSamples);
            auto expected = noise (2);
            for (int c = 0; c < 2; ++c)
                expected.addFrom (c, 0, scaled, c, 0, numSamples);

            auto intoBuffer = noise (2);
            auto intoChannels = noise (2);
            for (int c = 0; c < 2; ++c)
            {
                ramp.addSide (c, intoBuffer, c, source, c, numSamples);
                ramp.addSide (c, intoChannels.getWritePointer (c), source.getReadPointer (c), numSamples);
            }

            expectSameSamples (expected, intoBuffer);
            expectSameSamples (expected, intoChannels);
        }
}

TEST (StereoGainRamp, ASendAfterAPendingGainGivesTheSamplesOfApplyingThenSending)
{
    for (auto first : gainCases)
        for (auto second : gainCases)
            for (bool destinationCleared : { false, true })
            {
                SCOPED_TRACE (testing::Message() << first.start << ">" << first.end << " then " << second.start << ">"
                                                 << second.end << (destinationCleared ? ", into silence" : ""));
                const auto ramp = rampOf (first, { 0.5f, 0.5f });
                const auto source = noise (3);

                auto scaled = source;
                ramp.applyTo (scaled, 0, numSamples);
                auto expected = noise (4);
                auto actual = noise (4);

                // JUCE's clear() also marks the buffer as clear, and adding to such a buffer
                // copies instead of summing. Both ways are covered.
                if (destinationCleared)
                {
                    expected.clear();
                    actual.clear();
                }

                if (second.start == second.end)
                    expected.addFrom (0, 0, scaled, 0, 0, numSamples, second.end);
                else
                    expected.addFromWithRamp (0, 0, scaled.getReadPointer (0), numSamples, second.start, second.end);

                ramp.addSideThenScaled (0, actual, 0, source, 0, 0, numSamples, second.start, second.end);
                // Only channel 0 is written, but both are compared, so a stray write to channel 1
                // is found too.
                expectSameSamples (expected, actual);
            }
}

TEST (StereoGainRamp, ASilentSourceAddsNothing)
{
    juce::AudioBuffer<float> silent (2, numSamples);
    silent.clear();
    const auto ramp = rampOf ({ 0.2f, 0.9f }, { 0.5f, 0.5f });
    auto dest = noise (5);
    const auto before = dest;

    // The gains here are not zero, so only the silence of the source can leave dest as it was.
    ramp.addSide (0, dest, 0, silent, 0, numSamples);
    ramp.addSideThenScaled (1, dest, 1, silent, 1, 0, numSamples, 0.5f, 0.7f);

    expectSameSamples (before, dest);
}
