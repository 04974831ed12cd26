/*
 * Sends a set of tones through StereoChorus and checks that a tone's level moves over time and
 * that the width setting decides whether the two channels differ.
 */
#include "engine/dsp/StereoChorus.h"
#include "support/AudioMeasurements.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;

namespace
{
constexpr double rate = 48000.0;

void fillTones (juce::AudioBuffer<float>& b)
{
    // A new AudioBuffer has undefined contents, so it is cleared before tones are added.
    b.clear();
    audiotest::addToneComb (b, 0, rate, 100.0);
}
}

TEST (StereoChorus, SweepsTheSpectrumOverTime)
{
    StereoChorus c;
    c.prepare (rate);
    c.setSettings ({ 5.0f, 0.5f, 1.0f, 0.5f });
    juce::AudioBuffer<float> b (2, 96000);
    fillTones (b);
    // Measured first, because process() overwrites the buffer.
    const double drySwing = audiotest::amplitudeSwingDb (b, 0, 2007.0, rate);
    c.process (b, 0, b.getNumSamples());

    EXPECT_LT (drySwing, 0.5);
    EXPECT_GT (audiotest::amplitudeSwingDb (b, 0, 2007.0, rate), 6.0);
}

TEST (StereoChorus, WidthMakesTheChannelsDiffer)
{
    for (float width : { 0.0f, 1.0f })
    {
        StereoChorus c;
        c.prepare (rate);
        c.setSettings ({ 5.0f, width, 1.0f, 0.5f });
        juce::AudioBuffer<float> b (2, 24000);
        fillTones (b);
        c.process (b, 0, b.getNumSamples());

        double difference = 0.0;

        for (int i = 0; i < b.getNumSamples(); ++i)
            difference += std::abs (b.getSample (0, i) - b.getSample (1, i));

        // Over 24000 samples, a sum of 10 is a mean difference of only about 0.0004.
        if (width == 0.0f)
            EXPECT_LT (difference, 1.0e-3);
        else
            EXPECT_GT (difference, 10.0);
    }
}
