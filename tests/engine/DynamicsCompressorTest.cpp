/*
 * Runs the compressor on its own, without a plug-in around it, and compares the settled peak of a
 * 500 Hz sine with the level worked out from threshold, ratio and output gain. An optional second
 * buffer serves as the key.
 */
#include "engine/dsp/DynamicsCompressor.h"
#include "support/AudioMeasurements.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;

namespace
{
constexpr double rate = 48000.0;

// Each call builds a new compressor, so no envelope carries over. Only the last 4800 of the 24000
// samples are measured, by which time the gain has settled.
float outputPeakDb (float inputPeak, DynamicsCompressor::Settings s, const juce::AudioBuffer<float>* key = nullptr)
{
    DynamicsCompressor c;
    c.setSettings (s);
    c.prepare (rate);
    juce::AudioBuffer<float> b (2, 24000);
    audiotest::fillSine (b, 500.0, rate, inputPeak);
    c.process (b, 0, b.getNumSamples(), key);
    return juce::Decibels::gainToDecibels (b.getMagnitude (0, 19200, 4800));
}
}

TEST (DynamicsCompressor, ReducesLevelAboveTheThresholdByTheRatio)
{
    // -12 dB threshold, 4:1: a 0 dB peak comes out at -12 + 12 / 4 = -9 dB.
    DynamicsCompressor::Settings s { 0.25f, 0.25f, 1.0f, 500.0f, 0.0f };
    EXPECT_NEAR (outputPeakDb (1.0f, s), -9.0f, 0.6f);

    // Below the threshold nothing changes.
    EXPECT_NEAR (outputPeakDb (0.2f, s), juce::Decibels::gainToDecibels (0.2f), 0.05f);
}

TEST (DynamicsCompressor, OutputGainIsAddedAfterCompression)
{
    // A threshold of 1.0 is 0 dB, so the -12 dB sine stays below it and only the 6 dB output gain
    // shows.
    DynamicsCompressor::Settings s { 1.0f, 0.5f, 10.0f, 100.0f, 6.0f };
    EXPECT_NEAR (outputPeakDb (0.25f, s), juce::Decibels::gainToDecibels (0.25f) + 6.0f, 0.1f);
}

TEST (DynamicsCompressor, SidechainKeyDucksTheSignal)
{
    juce::AudioBuffer<float> key (2, 24000);
    audiotest::fillSine (key, 60.0, rate, 1.0f);

    // The signal at -26 dB lies under the -20 dB threshold, while the 0 dB key exceeds it by 20
    // dB; at 10:1 that asks for about 18 dB of reduction.
    DynamicsCompressor::Settings s { 0.1f, 0.1f, 1.0f, 200.0f, 0.0f };
    const float quiet = juce::Decibels::gainToDecibels (0.05f);
    EXPECT_NEAR (outputPeakDb (0.05f, s), quiet, 0.05f); // no key: below threshold
    EXPECT_LT (outputPeakDb (0.05f, s, &key), quiet - 12.0f); // the loud key pulls it down
}
