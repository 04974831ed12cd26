#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace kalvo::engine
{

/** A band-limited oscillator: polyBLEP for the steps of saw and pulse, polyBLAMP
    for the corners of the triangle. Audio thread once set up; no allocation.

    Wave codes follow the four-oscillator synth's "waveShape" setting.
*/
class PolyBlepOscillator
{
public:
    enum Shape
    {
        off = 0,
        sine,
        square,
        saw,
        triangle,
        noise,
        numShapes
    };

    void setSampleRate (double newRate) noexcept { sampleRate = newRate; }

    /** Starts the wave at a phase in 0..1. */
    void reset (double startPhase = 0.0) noexcept { phase = startPhase; }

    void setShape (int waveShape) noexcept
    {
        shape = juce::isPositiveAndBelow (waveShape, (int) numShapes) ? waveShape : (int) off;
    }
    int getShape() const noexcept { return shape; }

    /** One sample in -1..1 (before the band-limiting ripple) at a frequency in Hz.
        pulseWidth (0.01..0.99) shapes the square; its DC is removed. */
    float renderSample (double frequencyHz, float pulseWidth) noexcept;

    /** Adds numSamples at a fixed frequency, the gain ramping from gainStart by gainStep per sample.
        The sine is within 1e-6 of renderSample's; the other shapes give its very samples. */
    void renderAdding (float* output, int numSamples, double frequencyHz, float pulseWidth, float gainStart,
                       float gainStep) noexcept;

private:
    double sampleRate = 44100.0;
    double phase = 0.0;
    int shape = saw;
    juce::uint32 noiseSeed = 22222u;
};

namespace polyblep
{
// Residual of a unit step at phase 0, spread over one sample each side.
inline double step (double t, double dt) noexcept
{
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
inline double ramp (double t, double dt) noexcept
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

inline double wrap (double t) noexcept { return t >= 1.0 ? t - 1.0 : t; }
}

inline float PolyBlepOscillator::renderSample (double frequencyHz, float pulseWidth) noexcept
{
    const double dt = juce::jlimit (0.0, 0.5, frequencyHz / sampleRate);
    const double t = phase;
    double out = 0.0;

    switch (shape)
    {
        case sine: out = std::sin (juce::MathConstants<double>::twoPi * t); break;

        case saw: out = 2.0 * t - 1.0 - polyblep::step (t, dt); break;

        case square:
        {
            const double pw = juce::jlimit (0.01, 0.99, (double) pulseWidth);
            out = (t < pw ? 1.0 : -1.0) + polyblep::step (t, dt) - polyblep::step (polyblep::wrap (t + 1.0 - pw), dt);
            out -= 2.0 * pw - 1.0;
            break;
        }

        case triangle:
            // Falls from +1 at phase 0 to -1 at 0.5 and back: slope steps of 8 per cycle.
            out = 4.0 * std::abs (t - 0.5) - 1.0
                  + 4.0 * dt * (polyblep::ramp (polyblep::wrap (t + 0.5), dt) - polyblep::ramp (t, dt));
            break;

        case noise:
            noiseSeed = noiseSeed * 1664525u + 1013904223u;
            out = (double) (noiseSeed >> 8) * (2.0 / 16777216.0) - 1.0;
            break;

        default: break;
    }

    phase += dt;

    if (phase >= 1.0)
        phase -= 1.0;

    return (float) out;
}

inline void PolyBlepOscillator::renderAdding (float* output, int numSamples, double frequencyHz, float pulseWidth,
                                              float gainStart, float gainStep) noexcept
{
    const double dt = juce::jlimit (0.0, 0.5, frequencyHz / sampleRate);
    float gain = gainStart;

    // One loop per shape, so the shape is not decided again for every sample.
    auto run = [&] (auto&& waveAt)
    {
        double t = phase;

        for (int s = 0; s < numSamples; ++s)
        {
            gain += gainStep;
            output[s] += gain * (float) waveAt (t);
            t += dt;

            if (t >= 1.0)
                t -= 1.0;
        }

        phase = t;
    };

    switch (shape)
    {
        case saw: run ([dt] (double t) { return 2.0 * t - 1.0 - polyblep::step (t, dt); }); break;

        case square:
        {
            const double pw = juce::jlimit (0.01, 0.99, (double) pulseWidth);
            run (
                [dt, pw] (double t)
                {
                    return (t < pw ? 1.0 : -1.0) + polyblep::step (t, dt)
                           - polyblep::step (polyblep::wrap (t + 1.0 - pw), dt) - (2.0 * pw - 1.0);
                });
            break;
        }

        case triangle:
            run (
                [dt] (double t)
                {
                    return 4.0 * std::abs (t - 0.5) - 1.0
                           + 4.0 * dt * (polyblep::ramp (polyblep::wrap (t + 0.5), dt) - polyblep::ramp (t, dt));
                });
            break;

        case sine:
        {
            // A rotation by one sample's angle per sample instead of a sine per sample. It
            // starts from the exact sine and cosine of the phase, so its rounding stays within
            // a few 1e-15 over a block and never builds up from one block to the next.
            constexpr auto twoPi = juce::MathConstants<double>::twoPi;
            const auto stepCos = std::cos (twoPi * dt), stepSin = std::sin (twoPi * dt);
            auto sinNow = std::sin (twoPi * phase), cosNow = std::cos (twoPi * phase);
            double t = phase;

            for (int s = 0; s < numSamples; ++s)
            {
                gain += gainStep;
                output[s] += gain * (float) sinNow;
                const auto nextSin = sinNow * stepCos + cosNow * stepSin;
                cosNow = cosNow * stepCos - sinNow * stepSin;
                sinNow = nextSin;
                t += dt;

                if (t >= 1.0)
                    t -= 1.0;
            }

            phase = t;
            break;
        }

        case off: break;

        default:
            for (int s = 0; s < numSamples; ++s)
            {
                gain += gainStep;
                output[s] += gain * renderSample (frequencyHz, pulseWidth);
            }
            break;
    }
}

} // namespace kalvo::engine
