#pragma once

#include <bit>
#include <cstdint>

namespace kalvo::engine::controlmath
{

/** Single-precision stand-ins for the libm calls that set up coefficients at control
    rate: short series after a range reduction, no table. */

/** c[0] + x * (c[1] + x * (c[2] + ...)). */
template <int n>
inline float horner (float x, const float (&c)[n]) noexcept
{
    float sum = c[n - 1];

    for (int i = n - 2; i >= 0; --i)
        sum = c[i] + x * sum;

    return sum;
}

// e^y by its series to y^7: for |y| <= ln 2 / 2 the remainder is below 2e-9.
inline constexpr float exp2Series[] = { 1.0f,         1.0f,          0.5f,          1.0f / 6.0f,
                                        1.0f / 24.0f, 1.0f / 120.0f, 1.0f / 720.0f, 1.0f / 5040.0f };

// sin a / a and cos a in a^2 up to pi / 4, where their remainders are below 2e-9.
inline constexpr float sineSeries[] = { 1.0f, -1.0f / 6.0f, 1.0f / 120.0f, -1.0f / 5040.0f, 1.0f / 362880.0f };
inline constexpr float cosineSeries[] = {
    1.0f, -0.5f, 1.0f / 24.0f, -1.0f / 720.0f, 1.0f / 40320.0f, -1.0f / 3628800.0f
};

/** 2^x within 1e-6 relative for x in -60..60. */
inline float exp2 (float x) noexcept
{
    const int whole = (int) (x + (x >= 0.0f ? 0.5f : -0.5f));
    const float y = (x - (float) whole) * 0.69314718f; // |y| <= ln 2 / 2
    return horner (y, exp2Series) * std::bit_cast<float> ((std::uint32_t) (whole + 127) << 23);
}

/** tan (pi * x) within 1e-6 relative for x in 0..0.49 (a bilinear filter's prewarp). */
inline float tanOfPiTimes (float x) noexcept
{
    // Above a quarter turn, tan (pi x) = 1 / tan (pi (0.5 - x)), so the series only
    // meet angles up to pi / 4.
    const bool upper = x > 0.25f;
    const float a = 3.14159265f * (upper ? 0.5f - x : x), a2 = a * a;
    const float sine = a * horner (a2, sineSeries), cosine = horner (a2, cosineSeries);
    return upper ? cosine / sine : sine / cosine;
}

} // namespace kalvo::engine::controlmath
