#pragma once

#include "audio/mastering/BiquadSection.h"

namespace kalvo::mastering
{

/** A biquad whose coefficient changes cross-fade linearly from the old filter to
    the new one over a set number of samples; the new filter starts from the old
    one's state. A change that arrives during a crossfade waits for its end.
    Audio thread; allocates nothing. */
class CrossfadingBiquad
{
public:
    void setImmediately (const BiquadCoefficients& k) noexcept
    {
        active.k = fading.k = pending = k;
        remaining = 0;
        hasPending = false;
    }

    void setWithCrossfade (const BiquadCoefficients& k, int lengthSamples) noexcept
    {
        pending = k;
        length = lengthSamples < 1 ? 1 : lengthSamples;
        hasPending = true;
    }

    float process (float x) noexcept
    {
        if (remaining == 0 && hasPending)
        {
            fading = active;
            fading.k = pending;
            remaining = length;
            hasPending = false;
        }

        const auto a = (float) active.process (x);

        if (remaining == 0)
            return a;

        const auto b = (float) fading.process (x);
        const auto k = remaining--;

        if (k == 1)
            active = fading;

        return a + (b - a) * (1.0f - (float) (k - 1) / (float) length);
    }

    /** Ends any change at once on the coefficients it was heading for; clears the states. */
    void reset() noexcept
    {
        if (hasPending)
            active.k = pending;
        else if (remaining > 0)
            active.k = fading.k;

        active.reset();
        fading = active;
        remaining = 0;
        hasPending = false;
    }

    const BiquadCoefficients& getActiveCoefficients() const noexcept { return active.k; }

private:
    BiquadSection active, fading;
    BiquadCoefficients pending;
    int remaining = 0, length = 960;
    bool hasPending = false;
};

} // namespace kalvo::mastering
