#pragma once

// Float approximations for per-sample audio code, where the libm call costs more
// than the rest of the sample. Each states how far from the libm result it may be.

#include <algorithm>
#include <cmath>

namespace kalvo::fastmath
{

/** sin (2 pi turns) for turns in 0..1, within 1e-6 of the float std::sin of it.
    Folds the turn onto a quarter and sums an odd polynomial of degree 11 there. */
inline float sinOfTurns (float turns) noexcept
{
    const auto x = turns - 0.5f; // sin (2 pi turns) = -sin (2 pi x), x in -0.5..0.5
    const auto a = std::abs (x);
    const auto folded = a > 0.25f ? 0.5f - a : a; // sin (pi - y) = sin y
    const auto y = 6.28318530717958648f * folded;
    const auto y2 = y * y;
    const auto s =
        y
        * (1.0f
           + y2
                 * (-1.66666667e-1f
                    + y2 * (8.33333333e-3f + y2 * (-1.98412698e-4f + y2 * (2.75573192e-6f + y2 * -2.50521084e-8f)))));
    return x < 0.0f ? s : -s;
}

/** tanh within 2e-6 of std::tanh for every finite float (±1 from ±7.9 on): a rational
    function, odd, of degree 13 over 6 in x. */
inline float tanh (float x) noexcept
{
    const auto c = std::clamp (x, -7.90531110763549805f, 7.90531110763549805f);
    const auto c2 = c * c;
    const auto p =
        c
        * (4.89352455891786e-03f
           + c2
                 * (6.37261928875436e-04f
                    + c2
                          * (1.48572235717979e-05f
                             + c2
                                   * (5.12229709037114e-08f
                                      + c2
                                            * (-8.60467152213735e-11f
                                               + c2 * (2.00018790482477e-13f + c2 * -2.76076847742355e-16f))))));
    const auto q = 4.89352518554385e-03f
                   + c2 * (2.26843463243900e-03f + c2 * (1.18534705686654e-04f + c2 * 1.19825839466702e-06f));
    return p / q;
}

} // namespace kalvo::fastmath
