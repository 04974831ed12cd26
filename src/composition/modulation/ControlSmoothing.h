#pragma once

#include <cmath>

namespace kalvo
{

/** The glide of the MIDI and OSC sources towards their last received value:
    smoothing s (0..1) below 0.001 follows at once, else the value moves by
    1 - e^(-dt / (0.5 s)) of the remaining distance, so 1 glides with a 0.5 s
    time constant. At dt 0 the value stands. */
inline float smoothTowards (float value, float target, float smoothing, double elapsedSeconds) noexcept
{
    constexpr double fullSmoothingSeconds = 0.5;

    if (! (smoothing >= 0.001f))
        return target;

    const auto k = std::exp (-std::max (0.0, elapsedSeconds) / ((double) smoothing * fullSmoothingSeconds));
    return value + (float) (1.0 - k) * (target - value);
}

} // namespace kalvo
