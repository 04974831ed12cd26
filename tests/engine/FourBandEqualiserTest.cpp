/*
 * Tests the equaliser's filters directly, without the plug-in around them. gainDbAt() measures the
 * settled gain of a set of bands at one frequency, and the last test changes a band between two
 * process() calls on one buffer to look at the transition.
 */
#include "engine/dsp/FourBandEqualiser.h"
#include "support/AudioMeasurements.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;

namespace
{
constexpr double rate = 48000.0;

// Taking the array by reference fixes its size at four, one entry for each band. Measures the
// second half of the buffer, after the filters have settled, against the RMS of a sine of peak
// 0.5.
float gainDbAt (const FourBandEqualiser::Band (&bands)[4], double toneHz)
{
    FourBandEqualiser eq;

    for (int b = 0; b < 4; ++b)
        eq.setBand (b, bands[b]);

    eq.prepare (rate);
    juce::AudioBuffer<float> buffer (2, 19200);
    audiotest::fillSine (buffer, toneHz, rate);
    eq.process (buffer, 0, buffer.getNumSamples());
    return audiotest::rmsDb (buffer, 1, 9600, 9600) - juce::Decibels::gainToDecibels (0.5f / std::sqrt (2.0f));
}
}

TEST (FourBandEqualiser, EachBandAppliesItsGainAtItsFrequency)
{
    const FourBandEqualiser::Band flat[4] = { { 80, 0, 0.7f }, { 500, 0, 1 }, { 2000, 0, 1 }, { 12000, 0, 0.7f } };

    struct Case
    {
        int band;
        float gainDb;
        double measureHz;
    };
    const Case cases[] = { { 0, 6.0f, 30.0 }, { 1, -8.0f, 500.0 }, { 2, 5.0f, 2000.0 }, { 3, -6.0f, 20000.0 } };

    for (const auto& c : cases)
    {
        FourBandEqualiser::Band bands[4];
        std::copy (std::begin (flat), std::end (flat), bands);
        bands[c.band].gainDb = c.gainDb;
        EXPECT_NEAR (gainDbAt (bands, c.measureHz), c.gainDb, 0.5f) << "band " << c.band;
        // Also measures far from the changed band, at 8 kHz for the two low bands and at 100 Hz
        // for the two high ones, where the level must stay as it was.
        EXPECT_NEAR (gainDbAt (bands, c.band < 2 ? 8000.0 : 100.0), 0.0f, 0.5f) << "band " << c.band;
    }
}

TEST (FourBandEqualiser, GainChangeGlidesWithoutAJump)
{
    FourBandEqualiser eq;
    eq.prepare (rate);
    eq.setBand (1, { 1000.0f, 0.0f, 1.0f });
    juce::AudioBuffer<float> b (1, 9600);
    audiotest::fillSine (b, 1000.0, rate, 0.25f);
    eq.process (b, 0, 4800);
    eq.setBand (1, { 1000.0f, 12.0f, 1.0f });
    eq.process (b, 4800, 4800);

    // The 1 kHz sine at 0.25 steps at most ~0.033 per sample; at +12 dB about 0.13.
    EXPECT_LT (audiotest::largestStep (b, 0), 0.15f);
    // +12 dB is a factor of about 3.98, which brings 0.25 to about 1.0. The window starts 3200
    // samples after the change, so the glide must be over by then.
    EXPECT_NEAR (b.getMagnitude (0, 8000, 1600), 1.0f, 0.05f);
}
