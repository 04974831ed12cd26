/*
 * Sends tones through StereoPhaser and checks that a tone's level swings strongly with one group
 * of settings and stays steady with another.
 */
#include "engine/dsp/StereoPhaser.h"
#include "support/AudioMeasurements.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;

namespace
{
constexpr double rate = 48000.0;

void fillTones (juce::AudioBuffer<float>& b)
{
    b.clear();
    audiotest::addToneComb (b, 0, rate, 100.0);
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

    EXPECT_GT (audiotest::amplitudeSwingDb (b, 1, 1007.0, rate), 10.0);
}

TEST (StereoPhaser, ZeroDepthIsAFixedFilter)
{
    StereoPhaser p;
    p.prepare (rate);
    p.setSettings ({ 0.0f, 2.0f, 0.0f });
    juce::AudioBuffer<float> b (2, 96000);
    fillTones (b);
    p.process (b, 0, b.getNumSamples());

    // A fixed filter may raise or lower a tone but not move it over time, so the swing is tested,
    // not the level.
    EXPECT_LT (audiotest::amplitudeSwingDb (b, 0, 3007.0, rate), 0.5);
}
