#include "engine/dsp/MultimodeFilter.h"
#include "support/AudioMeasurements.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;

namespace
{
constexpr double rate = 48000.0;

// Level change in dB of a sine through the filter, measured after it settled.
float gainDbAt (int mode, float cutoff, double toneHz)
{
    MultimodeFilter f;
    f.setFrequency (cutoff);
    f.prepare (rate);
    f.setMode (mode);
    juce::AudioBuffer<float> b (2, 9600);
    audiotest::fillSine (b, toneHz, rate);
    f.process (b, 0, b.getNumSamples());
    return audiotest::rmsDb (b, 0, 4800, 4800) - juce::Decibels::gainToDecibels (0.5f / std::sqrt (2.0f));
}
}

TEST (MultimodeFilter, EachModeKeepsItsBandAndCutsTheRest)
{
    struct Case
    {
        int mode;
        double passHz, stopHz;
        float minStopDb;
    };

    const Case cases[] = {
        { StateVariableFilter::lowPass, 200.0, 8000.0, 30.0f }, // three octaves above a 1 kHz cut-off
        { StateVariableFilter::highPass, 8000.0, 125.0, 30.0f },
        { StateVariableFilter::bandPass, 1000.0, 16000.0, 20.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (gainDbAt (c.mode, 1000.0f, c.passHz), 0.0f, 0.6f) << "mode " << c.mode;
        EXPECT_LT (gainDbAt (c.mode, 1000.0f, c.stopHz), -c.minStopDb) << "mode " << c.mode;
    }
}

TEST (MultimodeFilter, ModeChangeDoesNotClick)
{
    MultimodeFilter f;
    f.setFrequency (500.0f);
    f.prepare (rate);
    juce::AudioBuffer<float> b (1, 4800);
    audiotest::fillSine (b, 300.0, rate);
    f.process (b, 0, 2400);
    f.setMode (StateVariableFilter::highPass);
    f.process (b, 2400, 2400);

    // A 300 Hz sine of 0.5 moves at most 0.02 per sample; a hard switch would jump far more.
    EXPECT_LT (audiotest::largestStep (b, 0), 0.05f);
}
