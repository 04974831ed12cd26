/*
 * Feeds impulses and a sine straight into the delay line and reads the echoes from the buffer,
 * which is processed in place. The tests cover the timing and level of echoes, a length change
 * during playback and the upper limit of the feedback.
 */
#include "engine/dsp/FeedbackDelay.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;

TEST (FeedbackDelay, EchoesAnImpulseAtTheSetLengthWithFeedback)
{
    constexpr double rate = 48000.0;
    FeedbackDelay d;
    d.setDelayMs (375.0f);
    d.setFeedbackGain (0.5f);
    d.setMix (0.5f);
    d.prepare (rate, 2);

    juce::AudioBuffer<float> b (2, 48000);
    b.clear();
    b.setSample (0, 0, 1.0f);
    b.setSample (1, 0, 1.0f);
    d.process (b, 0, b.getNumSamples());

    // 375 ms at 48 kHz is 18000 samples. With a mix of 0.5 the dry impulse and the first echo both
    // come out at 0.5; the second echo has been through the feedback gain once more: 0.5 * 0.5 =
    // 0.25.
    const int first = 18000, second = 36000;
    EXPECT_NEAR (b.getSample (0, 0), 0.5f, 1.0e-4f);
    EXPECT_NEAR (b.getSample (0, first), 0.5f, 1.0e-3f);
    EXPECT_NEAR (b.getSample (1, second), 0.25f, 1.0e-3f);
    EXPECT_NEAR (b.getMagnitude (0, 1, first - 2), 0.0f, 1.0e-6f);
    // Two samples on either side of an echo are left out, as a delay line may spread it slightly.
    EXPECT_NEAR (b.getMagnitude (0, first + 2, second - first - 4), 0.0f, 1.0e-6f);
}

TEST (FeedbackDelay, LengthChangeGlidesInsteadOfJumping)
{
    constexpr double rate = 48000.0;
    FeedbackDelay d;
    d.setDelayMs (100.0f);
    d.setFeedbackGain (0.0f);
    d.setMix (1.0f);
    d.prepare (rate, 1);

    juce::AudioBuffer<float> b (1, 48000);

    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 200.0f * (float) i / (float) rate));

    d.process (b, 0, 24000);
    d.setDelayMs (300.0f);
    d.process (b, 24000, 24000);

    float largest = 0.0f;

    for (int i = 1; i < b.getNumSamples(); ++i)
        largest = juce::jmax (largest, std::abs (b.getSample (0, i) - b.getSample (0, i - 1)));

    // A 200 Hz sine of peak 0.5 moves by at most about 0.013 per sample, so the limit is a little
    // over twice its own steepest slope.
    EXPECT_LT (largest, 0.03f);
}

TEST (FeedbackDelay, EchoesDecayAtTheHighestFeedbackAndGainsBeyondItAreLimited)
{
    constexpr double rate = 48000.0;
    constexpr int delaySamples = 480;
    constexpr int numEchoes = 100;

    // Returns the peak of each of the 100 echoes of one impulse. The mix of 1 removes the dry
    // signal, and the buffer is one delay length longer than the last echo needs, so its
    // four-sample window at 47998 still fits.
    auto echoPeaks = [] (float feedbackGain)
    {
        FeedbackDelay d;
        d.setDelayMs (10.0f);
        d.setFeedbackGain (feedbackGain);
        d.setMix (1.0f);
        d.prepare (rate, 1);

        juce::AudioBuffer<float> b (1, delaySamples * (numEchoes + 1));
        b.clear();
        b.setSample (0, 0, 1.0f);
        d.process (b, 0, b.getNumSamples());

        std::vector<float> peaks;
        for (int echo = 1; echo <= numEchoes; ++echo)
            peaks.push_back (b.getMagnitude (0, echo * delaySamples - 2, 4));
        return peaks;
    };

    // 0 dB is the delay plug-in's highest feedback; larger gains come from automation or a damaged file.
    const auto highest = echoPeaks (1.0f);
    ASSERT_NEAR (highest.front(), 1.0f, 1.0e-6f);

    for (size_t i = 1; i < highest.size(); ++i)
        ASSERT_LT (highest[i], highest[i - 1]) << "echo " << i + 1;

    EXPECT_LT (highest.back(), 0.5f);

    // Compared exactly: any gain beyond the limit must behave as the highest one does, echo for
    // echo.
    for (float gain : { 1.5f, 4.0f, 1.0e9f })
        EXPECT_EQ (echoPeaks (gain), highest) << gain;
}
