#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace kalvo::engine
{

/** A two-pole state-variable filter in the topology-preserving form (trapezoidal
    integrators), one channel. Stable under fast cutoff changes, so it can be
    swept by an envelope. Audio thread.
*/
class StateVariableFilter
{
public:
    enum Type
    {
        off = 0,
        lowPass,
        highPass,
        bandPass,
        notch
    };

    /** Cutoff in Hz (kept below 0.49 of the rate), resonance 0..1. */
    void setCoefficients (double sampleRate, float cutoffHz, float resonance) noexcept
    {
        const double f = juce::jlimit (10.0, sampleRate * 0.49, (double) cutoffHz);
        setWarpedCoefficients ((float) std::tan (juce::MathConstants<double>::pi * f / sampleRate), resonance);
    }

    /** The same from the prewarped cutoff, tan (pi * cutoff / rate), worked out by the caller. */
    void setWarpedCoefficients (float warpedCutoff, float resonance) noexcept
    {
        setCoefficients (coefficientsFor (warpedCutoff, resonance));
    }

    /** Bandpass normalised to unit gain at the centre rather than Q. */
    void setBandPassUnitGain (bool shouldNormalise) noexcept { normaliseBandPass = shouldNormalise; }

    void reset() noexcept { ic1 = ic2 = 0.0f; }

    float processSample (int type, float x) noexcept
    {
        float v1, v2;
        tick (x, v1, v2);
        return outputFor (type, x, v1, v2);
    }

    /** One sample heard through two responses at once, blended: crossfades a change of type. */
    float processSampleBlended (int typeA, int typeB, float amountOfB, float x) noexcept
    {
        float v1, v2;
        tick (x, v1, v2);
        const float a = outputFor (typeA, x, v1, v2);
        return a + amountOfB * (outputFor (typeB, x, v1, v2) - a);
    }

    /** What one sample is worked out from, for running several filters side by side
        (StateVariableFilterQuad) with the very arithmetic of processSample. */
    struct Coefficients
    {
        float g = 0.0f, k = 1.4142f, a1 = 1.0f;
    };

    /** What setWarpedCoefficients sets. */
    static Coefficients coefficientsFor (float warpedCutoff, float resonance) noexcept
    {
        // Q from 0.707 at no resonance up to about 35.
        const float damping = juce::MathConstants<float>::sqrt2 * (1.0f - 0.98f * juce::jlimit (0.0f, 1.0f, resonance));
        return { warpedCutoff, damping, 1.0f / (1.0f + warpedCutoff * (warpedCutoff + damping)) };
    }

    Coefficients getCoefficients() const noexcept { return { g, k, a1 }; }
    void setCoefficients (const Coefficients& c) noexcept
    {
        g = c.g;
        k = c.k;
        a1 = c.a1;
    }
    bool isBandPassUnitGain() const noexcept { return normaliseBandPass; }
    float getState1() const noexcept { return ic1; }
    float getState2() const noexcept { return ic2; }
    void setState (float state1, float state2) noexcept
    {
        ic1 = state1;
        ic2 = state2;
    }

    /** Clears tiny state values so an idle filter does not run on denormals, and a
        state that is no longer finite so that a NaN or infinity does not stay for good. */
    void snapToZero() noexcept
    {
        if (! std::isfinite (ic1) || ! std::isfinite (ic2))
        {
            reset();
            return;
        }
        if (std::abs (ic1) < 1.0e-15f)
            ic1 = 0.0f;
        if (std::abs (ic2) < 1.0e-15f)
            ic2 = 0.0f;
    }

private:
    void tick (float x, float& v1, float& v2) noexcept
    {
        const float v3 = x - ic2;
        v1 = a1 * (ic1 + g * v3);
        v2 = ic2 + g * v1;
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
    }

    float outputFor (int type, float x, float v1, float v2) const noexcept
    {
        switch (type)
        {
            case lowPass: return v2;
            case highPass: return x - k * v1 - v2;
            case bandPass: return normaliseBandPass ? k * v1 : v1;
            case notch: return x - k * v1;
            default: return x;
        }
    }

    float g = 0.0f, k = 1.4142f, a1 = 1.0f;
    float ic1 = 0.0f, ic2 = 0.0f;
    bool normaliseBandPass = false;
};

} // namespace kalvo::engine
