/*
 * Checks both the value and the number of conversions, since a cache that always converted would
 * still give the right values.
 */
#include "engine/dsp/CachedConversion.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kalvo::engine;

TEST (CachedConversion, RecomputesExactlyWhenTheInputChanges)
{
    CachedConversion cache;
    int calls = 0;
    auto toGain = [&calls] (float dB)
    {
        ++calls;
        return std::pow (10.0f, dB / 20.0f);
    };

    // Repeats reuse the result; any change, even 0 to -0, converts again.
    const float inputs[] = { -6.0f, -6.0f, -6.0f, -12.0f, -6.0f, 0.0f, -0.0f, -0.0f };
    // Only the last input is remembered: -6 converts again after -12. 0.0f == -0.0f holds, yet the
    // sign change counts as new.
    const int expectedCalls[] = { 1, 1, 1, 2, 3, 4, 5, 5 };

    for (size_t i = 0; i < std::size (inputs); ++i)
    {
        EXPECT_EQ (cache.get (inputs[i], toGain), std::pow (10.0f, inputs[i] / 20.0f)) << "input " << i;
        EXPECT_EQ (calls, expectedCalls[i]) << "input " << i;
    }
}
