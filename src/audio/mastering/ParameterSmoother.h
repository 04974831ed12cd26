#pragma once

#include <cmath>

namespace kalvo::mastering
{

/** A one-pole smoother. A new one follows its target at once (coefficient 1). */
struct ParameterSmoother
{
    float current = 0.0f, target = 0.0f, coefficient = 1.0f;

    void setTimeConstant (double seconds, double sampleRate) noexcept
    {
        coefficient = (float) (1.0 - std::exp (-1.0 / (sampleRate * seconds)));
    }

    float step() noexcept
    {
        current += (target - current) * coefficient;
        return current;
    }

    void jump() noexcept { current = target; }

    /** Settled at or below zero: nothing left to blend in. */
    bool isOff() const noexcept { return target <= 0.0f && current < 1.0e-7f; }
};

} // namespace kalvo::mastering
