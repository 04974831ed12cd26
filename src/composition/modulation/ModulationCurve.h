#pragma once

#include <cmath>

namespace kalvo
{

/** The response curve of a modulation route. */
enum class CurveType : int
{
    linear = 0,
    exponential = 1,
    logarithmic = 2,
    sCurve = 3
};

inline constexpr int numCurveTypes = 4;

/** The curve applied to a value v (after the polarity mapping), keeping its sign:
    v, v|v|, sign(v) sqrt|v|, sign(v) (3 - 2|v|) v². Any other type is linear. */
inline float applyCurve (CurveType type, float v) noexcept
{
    const float sign = v >= 0.0f ? 1.0f : -1.0f;
    const float magnitude = std::abs (v);

    switch (type)
    {
        case CurveType::exponential: return sign * magnitude * magnitude;
        case CurveType::logarithmic: return sign * std::sqrt (magnitude);
        case CurveType::sCurve: return sign * (3.0f - 2.0f * magnitude) * magnitude * magnitude;
        case CurveType::linear: break;
    }

    return v;
}

/** The stored curve number as a type: 0..3, anything else linear. */
inline CurveType curveTypeFromInt (int value) noexcept
{
    return value >= 0 && value < numCurveTypes ? (CurveType) value : CurveType::linear;
}

} // namespace kalvo
