#pragma once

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

} // namespace kalvo
