#include "base/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kalvo
{
namespace
{

constexpr float twoPi = 6.28318530717958648f;

TEST (FastMath, SineOfTurnsStaysWithinAMillionthOfTheLibraryOverTheWholeTurn)
{
    // A dense sweep, then the quarters, the folds and both ends, where a fold or a sign goes wrong.
    for (int i = 0; i < 1 << 20; ++i)
    {
        const auto turns = (float) i / (float) (1 << 20);
        ASSERT_NEAR (fastmath::sinOfTurns (turns), std::sin (twoPi * turns), 1.0e-6f) << turns;
    }

    for (const auto turns : { 0.0f, 1.0e-9f, 0.125f, 0.25f, std::nextafter (0.25f, 1.0f), 0.375f, 0.5f,
                              std::nextafter (0.5f, 0.0f), 0.625f, 0.75f, 0.875f, std::nextafter (1.0f, 0.0f) })
    {
        EXPECT_NEAR (fastmath::sinOfTurns (turns), std::sin (twoPi * turns), 1.0e-6f) << turns;
        EXPECT_NEAR (fastmath::sinOfTurns (turns), std::sin (2.0 * M_PI * (double) turns), 1.0e-6) << turns;
    }
}

TEST (FastMath, TanhStaysWithinTwoMillionthsOfTheLibraryAndSaturatesAtOne)
{
    for (int i = -1000000; i <= 1000000; ++i)
    {
        const auto x = (float) i * 1.0e-5f; // -10..10
        ASSERT_NEAR (fastmath::tanh (x), std::tanh (x), 2.0e-6f) << x;
    }

    struct Case
    {
        float x, expected;
    };

    const auto big = std::numeric_limits<float>::max();

    for (const auto& c :
         { Case { 0.0f, 0.0f }, Case { 1.0e-30f, 1.0e-30f }, Case { -1.0e-30f, -1.0e-30f }, Case { 8.0f, 1.0f },
           Case { -8.0f, -1.0f }, Case { 1.0e4f, 1.0f }, Case { big, 1.0f }, Case { -big, -1.0f } })
    {
        EXPECT_NEAR (fastmath::tanh (c.x), c.expected, 2.0e-6f * std::abs (c.expected) + 1.0e-36f) << c.x;
        EXPECT_LE (std::abs (fastmath::tanh (c.x)), 1.0f) << c.x;
    }

    // Odd, as the drive it shapes must be: no offset between the two halves of a wave.
    for (const auto x : { 0.1f, 0.7f, 2.5f, 6.0f })
        EXPECT_EQ (fastmath::tanh (-x), -fastmath::tanh (x)) << x;
}

} // namespace
} // namespace kalvo
