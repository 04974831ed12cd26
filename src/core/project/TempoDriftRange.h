#pragma once

#include <algorithm>
#include <cmath>

namespace kalvo
{

/** The band in BPM within which the tempo may drift; off while high <= low.
    A range is taken only whole: both bounds finite, low >= 20, high <= 999
    and high > low, otherwise drift is off (0, 0). */
struct TempoDriftRange
{
    static constexpr double minBpm = 20.0, maxBpm = 999.0;

    double low = 0.0, high = 0.0;

    bool isActive() const noexcept { return high > low; }

    static TempoDriftRange make (double low, double high) noexcept
    {
        if (std::isfinite (low) && std::isfinite (high) && low >= minBpm && high <= maxBpm && high > low)
            return { low, high };

        return {};
    }

    bool operator== (const TempoDriftRange& other) const noexcept { return low == other.low && high == other.high; }
};

/** A sixth of the tempo either side of it, in whole BPM, inside 20..300: the range a
    new drift starts from. The tempo is taken as 21..299 (120 when not finite); the
    half-width is round (tempo / 6), at least 1. */
inline TempoDriftRange driftRangeAroundTempo (double tempo) noexcept
{
    constexpr double lowestBpm = 20.0, highestBpm = 300.0;
    const auto t = std::isfinite (tempo) ? std::clamp (tempo, lowestBpm + 1.0, highestBpm - 1.0) : 120.0;
    const auto d = std::max (1.0, std::round (t / 6.0));
    return { std::max (t - d, lowestBpm), std::min (t + d, highestBpm) };
}

} // namespace kalvo
