#include "engine/dsp/ControlRateMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kalvo::engine;

// Each stand-in against the libm call it replaces, over the range it is documented
// for, at a spacing that meets every step of its range reduction.
TEST (ControlRateMath, FollowsTheLibmFormulaWithinItsTolerance)
{
    for (float x = -60.0f; x <= 60.0f; x += 0.0137f)
        ASSERT_NEAR (controlmath::exp2 (x) / std::exp2 ((double) x), 1.0, 1.0e-6) << "2^" << x;

    for (float whole = -60.0f; whole <= 60.0f; whole += 1.0f)
        ASSERT_NEAR (controlmath::exp2 (whole) / std::exp2 ((double) whole), 1.0, 1.0e-6) << "2^" << whole;

    for (float x = 1.0e-5f; x <= 0.49f; x += 1.3e-4f)
        ASSERT_NEAR (controlmath::tanOfPiTimes (x) / std::tan (M_PI * (double) x), 1.0, 1.0e-6)
            << "tan (pi " << x << ")";

    // Both sides of the quarter turn where the reduction switches over.
    for (float x : { 0.2499f, 0.25f, 0.2501f, 0.49f })
        ASSERT_NEAR (controlmath::tanOfPiTimes (x) / std::tan (M_PI * (double) x), 1.0, 1.0e-6)
            << "tan (pi " << x << ")";
}
