/*
 * Computes one sample at a time from a phase in 0..1. Jumps and corners of the plain waveform are
 * smoothed by residuals that are nonzero only within one sample of them. The phase then advances
 * by frequency over sample rate, whatever the shape.
 */
#include "engine/dsp/PolyBlepOscillator.h"

#include <cmath>

namespace kalvo::engine
{

namespace
{
    // Residual of a unit step at phase 0, spread over one sample each side.
    inline double polyBlep (double t, double dt) noexcept
    {
        // The residual climbs from -1 at the step to 0 one sample later. With dt at 0 neither
        // branch is taken, so nothing divides by zero.
        if (t < dt)
        {
            t /= dt;
            return t + t - t * t - 1.0;
        }

        if (t > 1.0 - dt)
        {
            t = (t - 1.0) / dt;
            return t * t + t + t + 1.0;
        }

        return 0.0;
    }

    // Residual of a unit change of slope at phase 0 (integrated polyBLEP).
    inline double polyBlamp (double t, double dt) noexcept
    {
        if (t < dt)
        {
            t = t / dt - 1.0;
            return -t * t * t / 3.0;
        }

        if (t > 1.0 - dt)
        {
            t = (t - 1.0) / dt + 1.0;
            return t * t * t / 3.0;
        }

        return 0.0;
    }

    // Takes off a single turn, so t must be below 2.
    inline double wrap (double t) noexcept  { return t >= 1.0 ? t - 1.0 : t; }
}

float PolyBlepOscillator::renderSample (double frequencyHz, float pulseWidth) noexcept
{
    const double dt = juce::jlimit (0.0, 0.5, frequencyHz / sampleRate);
    const double t = phase;
    double out = 0.0;

    switch (shape)
    {
        case sine:
            out = std::sin (juce::MathConstants<double>::twoPi * t);
            break;

        case saw:
            // At t = 0 the residual is -1, so the output is 0, halfway down the jump.
            out = 2.0 * t - 1.0 - polyBlep (t, dt);
            break;

        case square:
        {
            const double pw = juce::jlimit (0.01, 0.99, (double) pulseWidth);
            out = (t < pw ? 1.0 : -1.0)
                + polyBlep (t, dt)
                - polyBlep (wrap (t + 1.0 - pw), dt);
            // The pulse's mean is 2 * pw - 1: at pw 0.25 it is -0.5, so the levels become 1.5 and
            // -0.5.
            out -= 2.0 * pw - 1.0;
            break;
        }

        case triangle:
            // Falls from +1 at phase 0 to -1 at 0.5 and back: slope steps of 8 per cycle.
            out = 4.0 * std::abs (t - 0.5) - 1.0
                + 4.0 * dt * (polyBlamp (wrap (t + 0.5), dt) - polyBlamp (t, dt));
            break;

        case noise:
            noiseSeed = noiseSeed * 1664525u + 1013904223u;
            out = (double) (noiseSeed >> 8) * (2.0 / 16777216.0) - 1.0;
            break;

        default:
            break;
    }

    phase += dt;

    // One subtraction is enough because dt is at most 0.5.
    if (phase >= 1.0)
        phase -= 1.0;

    return (float) out;
}

} // namespace kalvo::engine
