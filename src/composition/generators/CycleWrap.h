#pragma once

#include <cmath>
#include <limits>

namespace kalvo
{

/** std::fmod (beats, cycle) for a position that moves a step at a time: the value
    of the last position is kept, and inside the cycle it fell in the remainder is
    one subtraction from that cycle's start, exact as fmod's. */
class CycleWrap
{
public:
    double wrap (double beats, double cycle) noexcept
    {
        if (beats == lastBeats && cycle == lastCycle)
            return lastValue;

        lastBeats = beats;

        // start is a whole number of cycles, exactly: then beats - start is the exact
        // remainder whenever it lies in [0, cycle), so the subtraction rounds nothing.
        if (cycle == lastCycle && beats >= start && beats - start < cycle)
        {
            lastValue = beats - start;
            return lastValue;
        }

        lastCycle = cycle;
        lastValue = std::fmod (beats, cycle);
        keepStart (beats);
        return lastValue;
    }

private:
    double lastBeats = std::numeric_limits<double>::quiet_NaN(), lastCycle = 0.0, lastValue = 0.0;
    double start = std::numeric_limits<double>::infinity();

    void keepStart (double beats) noexcept
    {
        start = std::numeric_limits<double>::infinity();

        if (! (beats >= 0.0 && std::isfinite (beats) && lastCycle > 0.0 && std::isfinite (lastCycle)))
            return;

        const double count = std::round ((beats - lastValue) / lastCycle);
        const double product = count * lastCycle;

        // Kept only when the product rounded nothing and is the cycle fmod found.
        if (std::fma (count, lastCycle, -product) == 0.0 && beats - product == lastValue)
            start = product;
    }
};

} // namespace kalvo
