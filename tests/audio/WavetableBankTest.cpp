/*
 * Checks the wavetable bank by measuring its frames and the oscillator by reading its copies and
 * samples back. The bank is a shared object reached through get(), and a small sine projection
 * turns a frame into harmonic amplitudes that can be held against the known series of each
 * waveform. The oscillator tests pass that same bank into every getNextSample call, with morph,
 * pitch and unison settings as arguments.
 */
#include "audio/tabora/WavetableBank.h"
#include "audio/tabora/WavetableOscillator.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace kalvo;

namespace
{
// Projects the frame onto k sine cycles. The squares of a sine sum to half the frame length, so
// the factor 2 / length makes a unit sine give 1. The sign is kept, and cosine parts do not show.
double harmonic (const WavetableCategory::Frame& frame, int k)
{
    double sum = 0.0;

    for (int j = 0; j < WavetableCategory::frameLength; ++j)
        sum +=
            frame[(size_t) j] * std::sin (juce::MathConstants<double>::twoPi * k * j / WavetableCategory::frameLength);

    return 2.0 * sum / WavetableCategory::frameLength;
}
}

TEST (WavetableBank, HoldsEightNamedCategoriesOfFiveNormalisedFrames)
{
    const auto& bank = WavetableBank::get();
    const char* names[] = { "Basic", "PWM", "Formant", "Digital", "Metallic", "Warm", "Ethereal", "Vocal" };

    for (int c = 0; c < WavetableBank::numCategories; ++c)
    {
        const auto& category = bank.getCategory (c);
        EXPECT_STREQ (category.name, names[c]);

        for (const auto& frame : category.frames)
        {
            float peak = 0.0f;

            for (auto s : frame)
                peak = std::max (peak, std::abs (s));

            EXPECT_FLOAT_EQ (peak, 1.0f) << names[c];
        }
    }

    EXPECT_STREQ (bank.getCategory (7).frameNames[1], "Ee");
    // An index outside 0 to 7 gives the nearest category: -3 the first, 12 the last.
    EXPECT_STREQ (bank.getCategory (-3).name, "Basic");
    EXPECT_STREQ (bank.getCategory (12).name, "Vocal");
}

TEST (WavetableBank, FramesFollowTheirHarmonicRecipes)
{
    const auto& basic = WavetableBank::get().getCategory (0);
    const auto& sine = basic.frames[0];
    const auto& triangle = basic.frames[1];
    const auto& saw = basic.frames[2];
    const auto& square = basic.frames[3];
    const auto& pulse = basic.frames[4];

    EXPECT_NEAR (harmonic (sine, 1), 1.0, 1.0e-4);
    EXPECT_NEAR (harmonic (sine, 2), 0.0, 1.0e-4);
    // Ratios are compared because scaling a frame to peak 1 changes its absolute amplitudes. A
    // triangle's odd harmonics fall as 1 / k^2 with alternating sign, hence -1/9 for the third.
    EXPECT_NEAR (harmonic (triangle, 3) / harmonic (triangle, 1), -1.0 / 9.0, 1.0e-4);
    EXPECT_NEAR (harmonic (saw, 2) / harmonic (saw, 1), -0.5, 1.0e-4);
    EXPECT_NEAR (harmonic (square, 2), 0.0, 1.0e-4);
    EXPECT_NEAR (harmonic (square, 3) / harmonic (square, 1), 1.0 / 3.0, 1.0e-4);
    EXPECT_NEAR (harmonic (pulse, 1), 0.0, 1.0e-4); // no fundamental

    // PWM 50 % is the square; Digital's 1-bit frame keeps steps of a half.
    const auto& pwm = WavetableBank::get().getCategory (1);
    EXPECT_NEAR (std::abs (harmonic (pwm.frames[2], 3) / harmonic (pwm.frames[2], 1)), 1.0 / 3.0, 1.0e-4);

    // Doubling a multiple of a half gives a whole number, so with a peak of 1 only -1, -0.5, 0,
    // 0.5 and 1 can pass.
    for (auto s : WavetableBank::get().getCategory (3).frames[4])
        EXPECT_EQ (s * 2.0f, std::round (s * 2.0f)) << s;
}

TEST (WavetableOscillator, UnisonCopiesSpreadOverHalfTheDetuneEachWay)
{
    const auto& bank = WavetableBank::get();

    struct Case
    {
        int count;
        float detune;
        int copies;
        double lowestSemitones, highestSemitones;
    };
    // Counts below 1 act as 1, and 7 is held to 4. The detune is the whole width in semitones: 0.6
    // puts the outer copies at -0.3 and 0.3.
    const Case cases[] = { { 1, 1.0f, 1, 0.0, 0.0 },
                           { 0, 1.0f, 1, 0.0, 0.0 },
                           { -2, 1.0f, 1, 0.0, 0.0 },
                           { 2, 1.0f, 2, -0.5, 0.5 },
                           { 7, 0.6f, 4, -0.3, 0.3 } };

    for (const auto& c : cases)
    {
        WavetableOscillator osc;
        // The count and the detune reach the oscillator through this call, so the ratios are read
        // only after it.
        osc.getNextSample (bank, 0, 0.0f, 440.0, 48000.0, c.count, c.detune);
        EXPECT_NEAR (12.0 * std::log2 (osc.getRatio (0)), c.lowestSemitones, 1.0e-6) << c.count;
        EXPECT_NEAR (12.0 * std::log2 (osc.getRatio (c.copies - 1)), c.highestSemitones, 1.0e-6) << c.count;
    }
}

// 48000 / 2048 is 23.4375 Hz, one cycle in 2048 samples, so no value falls between two table
// entries. The first call must return entry 0.
TEST (WavetableOscillator, FullMorphPlaysTheLastFrameExactly)
{
    const auto& frames = WavetableBank::get().getCategory (5).frames;
    WavetableOscillator osc;

    // A frequency that steps one table sample per output sample.
    for (int j = 0; j < 64; ++j)
        ASSERT_FLOAT_EQ (osc.getNextSample (WavetableBank::get(), 5, 1.0f, 48000.0 / 2048.0, 48000.0, 1, 0.0f),
                         frames[4][(size_t) j])
            << j;
}
