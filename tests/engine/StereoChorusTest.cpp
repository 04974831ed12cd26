#include "engine/dsp/StereoChorus.h"
#include "engine/dsp/StereoPhaser.h"
#include "AudioMeasurements.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;

namespace
{
    constexpr double rate = 48000.0;

    // A dense comb of tones, so that moving notches show in the amplitude of one of them.
    void fillTones (juce::AudioBuffer<float>& b)
    {
        b.clear();

        for (int k = 1; k <= 60; ++k)
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    b.addSample (ch, i, 0.01f * (float) std::sin (juce::MathConstants<double>::twoPi * (100.0 * k + 7.0) * i / rate + k));
    }

    // Spread in dB of one tone's amplitude over successive 40 ms windows.
    double amplitudeSwingDb (const juce::AudioBuffer<float>& b, int channel, double hz)
    {
        const int window = 1920;
        double lo = 1.0e9, hi = 0.0;

        for (int start = 4800; start + window <= b.getNumSamples(); start += window)
        {
            const double a = audiotest::toneAmplitude (b.getReadPointer (channel, start), window, hz, rate);
            lo = juce::jmin (lo, a);
            hi = juce::jmax (hi, a);
        }

        return juce::Decibels::gainToDecibels (hi / juce::jmax (lo, 1.0e-9));
    }
}

TEST (StereoChorus, SweepsTheSpectrumOverTime)
{
    StereoChorus c;
    c.prepare (rate);
    c.setSettings ({ 5.0f, 0.5f, 1.0f, 0.5f });
    juce::AudioBuffer<float> b (2, 96000);
    fillTones (b);
    const double drySwing = amplitudeSwingDb (b, 0, 2007.0);
    c.process (b, 0, b.getNumSamples());

    EXPECT_LT (drySwing, 0.5);
    EXPECT_GT (amplitudeSwingDb (b, 0, 2007.0), 6.0);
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

        if (width == 0.0f)
            EXPECT_LT (difference, 1.0e-3);
        else
            EXPECT_GT (difference, 10.0);
    }
}

TEST (StereoPhaser, SweepsTheSpectrumOverTime)
{
    StereoPhaser p;
    p.prepare (rate);
    p.setSettings ({ 0.8f, 0.5f, 0.5f });
    juce::AudioBuffer<float> b (2, 96000);
    fillTones (b);
    p.process (b, 0, b.getNumSamples());

    EXPECT_GT (amplitudeSwingDb (b, 1, 1007.0), 10.0);
}

TEST (StereoPhaser, ZeroDepthIsAFixedFilter)
{
    StereoPhaser p;
    p.prepare (rate);
    p.setSettings ({ 0.0f, 2.0f, 0.0f });
    juce::AudioBuffer<float> b (2, 96000);
    fillTones (b);
    p.process (b, 0, b.getNumSamples());

    EXPECT_LT (amplitudeSwingDb (b, 0, 3007.0), 0.5);
}
