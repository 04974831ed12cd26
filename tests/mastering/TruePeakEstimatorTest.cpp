#include "mastering/TruePeakEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace kalvo::mastering;

namespace
{
constexpr double rate = 48000.0;
constexpr int frames = 24000, fadeFrames = 2000;

/** A sine at a quarter of the rate, 45 degrees off the samples (they reach 0.707 of its
    peak), on a constant offset; faded in and out so that no edge rings. */
float offsetQuarterRateSine (float amplitude, float offset, int i)
{
    const double fade = std::min ({ 1.0, (double) i / fadeFrames, (double) (frames - 1 - i) / fadeFrames });
    const double shaped = 0.5 - 0.5 * std::cos (std::numbers::pi * fade);
    const double x = offset + amplitude * std::sin (std::numbers::pi * 0.5 * i + std::numbers::pi * 0.25);
    return (float) (shaped * x);
}
} // namespace

TEST (TruePeakEstimator, FindsTheLargestExcursionBetweenSamplesInEitherDirection)
{
    struct Case
    {
        const char* name;
        int channels;
        float amplitude, offset; // on the last channel; the others carry a quiet sine
        double expectedPeak;
    };
    const Case cases[] = {
        { "below zero", 1, 0.6f, -0.3f, 0.9 },
        { "above zero", 1, 0.6f, 0.3f, 0.9 },
        { "below zero on the right", 2, 0.6f, -0.3f, 0.9 },
        { "centred", 1, 0.8f, 0.0f, 0.8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> signal (c.channels, frames);
        float samplePeak = 0.0f;

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < frames; ++i)
            {
                const bool last = ch == c.channels - 1;
                signal.setSample (ch, i, offsetQuarterRateSine (last ? c.amplitude : 0.2f, last ? c.offset : 0.0f, i));
                samplePeak = std::max (samplePeak, std::abs (signal.getSample (ch, i)));
            }

        TruePeakEstimator estimator (rate, c.channels);
        ASSERT_EQ (estimator.getError(), "");
        estimator.process (signal, frames);
        estimator.flush();

        EXPECT_LT (samplePeak, c.expectedPeak - 0.1); // the samples alone miss it
        EXPECT_NEAR (estimator.getPeak(), c.expectedPeak, 0.01);
    }
}
