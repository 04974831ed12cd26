/*
 * Runs one envelope at a time through its stages and compares the level with an expected value.
 * Time passes only through getNextSample, so successive calls of advance continue where the last
 * one stopped, and a test can look at several moments of one note.
 */
#include "engine/dsp/AdsrEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kalvo::engine;

namespace
{
constexpr double rate = 48000.0;

AdsrEnvelope makeEnvelope (float a, float d, float s, float r)
{
    AdsrEnvelope env;
    env.setSampleRate (rate);
    env.setParameters ({ a, d, s, r });
    return env;
}

float advance (AdsrEnvelope& env, double seconds)
{
    float level = env.getLevel();

    for (int i = 0; i < (int) (seconds * rate); ++i)
        level = env.getNextSample();

    return level;
}
}

TEST (AdsrEnvelope, AttackRampsToFullInTheAttackTime)
{
    auto env = makeEnvelope (0.1f, 0.2f, 0.5f, 0.3f);
    env.noteOn();
    EXPECT_NEAR (advance (env, 0.05), 0.5f, 0.01f);
    EXPECT_NEAR (advance (env, 0.05), 1.0f, 0.01f);
}

TEST (AdsrEnvelope, DecaySettlesOnTheSustainLevel)
{
    auto env = makeEnvelope (0.001f, 0.2f, 0.5f, 0.3f);
    env.noteOn();
    advance (env, 0.001);
    EXPECT_NEAR (advance (env, 0.2), 0.5f, 0.01f);
    EXPECT_NEAR (advance (env, 1.0), 0.5f, 1.0e-4f);
    EXPECT_TRUE (env.isActive());
}

TEST (AdsrEnvelope, ReleaseFallsFortyDecibelsInTheReleaseTimeThenEnds)
{
    auto env = makeEnvelope (0.001f, 0.01f, 1.0f, 0.25f);
    env.noteOn();
    advance (env, 0.1);
    env.noteOff();
    // Forty decibels below the sustain level of 1.0 is a gain of 0.01.
    EXPECT_NEAR (advance (env, 0.25), 0.01f, 0.002f);
    advance (env, 0.5);
    EXPECT_FALSE (env.isActive());
    EXPECT_EQ (env.getLevel(), 0.0f);
}

TEST (AdsrEnvelope, RetriggerContinuesFromTheCurrentLevel)
{
    auto env = makeEnvelope (0.05f, 0.1f, 0.3f, 0.5f);
    env.noteOn();
    advance (env, 0.3);
    env.noteOff();
    const float before = advance (env, 0.05);
    env.noteOn();
    const float after = env.getNextSample();
    EXPECT_NEAR (after, before, 0.001f);
}

TEST (AdsrEnvelope, ZeroTimesStillRampOverAMillisecond)
{
    auto env = makeEnvelope (0.0f, 0.0f, 1.0f, 0.0f);
    env.noteOn();
    // A millisecond is 48 samples, so an even ramp starts near 1/48 = 0.021; a jump to full level
    // would fail.
    EXPECT_LT (env.getNextSample(), 0.05f);
}
