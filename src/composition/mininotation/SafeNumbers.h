#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kalvo::mininotation
{

/** Conversions and integer arithmetic that typed text cannot push into undefined
    behaviour: out-of-range values saturate, NaN reads as 0, cycle arithmetic wraps. */
namespace safe
{
/** A finite float: beyond the float range saturates, NaN gives 0. */
inline float toFloat (double v) noexcept
{
    constexpr auto limit = (double) std::numeric_limits<float>::max();
    return std::isnan (v) ? 0.0f : (float) (v > limit ? limit : (v < -limit ? -limit : v));
}

/** Truncated toward zero into -INT_MAX..INT_MAX (symmetric, so negating stays in range). */
inline int truncateToInt (double v) noexcept
{
    constexpr auto limit = (double) std::numeric_limits<int>::max();
    return std::isnan (v) ? 0 : (int) (v > limit ? limit : (v < -limit ? -limit : v));
}

/** Truncated toward zero into the int64 range (its ends included). */
inline std::int64_t truncateToInt64 (double v) noexcept
{
    constexpr auto limit = 9.2e18; // just inside 2^63
    return std::isnan (v) ? 0 : (std::int64_t) (v > limit ? limit : (v < -limit ? -limit : v));
}

/** Nearest integer, halves away from zero, into -INT_MAX..INT_MAX. */
inline int roundToInt (double v) noexcept { return truncateToInt (std::round (v)); }

/** a * b + c in wrapping 64-bit arithmetic (cycle numbers of deeply nested speed-ups). */
inline std::int64_t wrappingMulAdd (std::int64_t a, std::int64_t b, std::int64_t c) noexcept
{
    return (std::int64_t) ((std::uint64_t) a * (std::uint64_t) b + (std::uint64_t) c);
}

/** Quotient toward minus infinity; divisor above 0. */
inline std::int64_t floorDiv (std::int64_t a, std::int64_t b) noexcept
{
    const auto q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

/** Remainder of floorDiv, 0..b-1 for a divisor above 0. */
inline std::int64_t floorMod (std::int64_t a, std::int64_t b) noexcept
{
    const auto r = a % b;
    return (r != 0 && (r < 0) != (b < 0)) ? r + b : r;
}
}

} // namespace kalvo::mininotation
