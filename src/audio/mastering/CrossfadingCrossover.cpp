/*
 * Splits a signal into bands and blends between two networks while the frequencies move. New
 * coefficients wait in pending until process finds no fade running; then fading starts as a copy
 * of current with those coefficients. Both run until the fade ends and fading becomes current.
 */
#include "audio/mastering/CrossfadingCrossover.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kalvo::mastering
{

void CrossfadingCrossover::install (double sampleRate, float f0, float f1, float f2) noexcept
{
    pending.design (sampleRate, f0, f1, f2);
    current.copyCoefficientsFrom (pending);
    fading = current;
    remaining = 0;
    hasPending = false;
}

void CrossfadingCrossover::change (double sampleRate, float f0, float f1, float f2, int lengthSamples) noexcept
{
    // A waiting change that has not started is replaced, so the latest frequencies win.
    pending.design (sampleRate, f0, f1, f2);
    length = lengthSamples < 1 ? 1 : lengthSamples;
    hasPending = true;
}

void CrossfadingCrossover::retune (double sampleRate, const std::array<float, 3>& f, bool firstTime) noexcept
{
    if (firstTime)
        install (sampleRate, f[0], f[1], f[2]);
    else if (f != lastFrequencies)
        change (sampleRate, f[0], f[1], f[2], std::max (1, (int) std::ceil (0.02 * sampleRate)));

    lastFrequencies = f;
}

FourBandCrossover::Bands CrossfadingCrossover::process (float x) noexcept
{
    if (remaining == 0 && hasPending)
    {
        fading = current;
        fading.copyCoefficientsFrom (pending);
        remaining = length;
        hasPending = false;
    }

    auto a = current.process (x);

    if (remaining == 0)
        return a;

    const auto b = fading.process (x);
    const auto k = remaining--;

    if (k == 1)
        current = fading;

    // With length 960 the weight runs from 1/960 at the first sample to 1 at the last.
    const auto w = 1.0f - (float) (k - 1) / (float) length;

    for (size_t i = 0; i < a.size(); ++i)
        a[i] += (b[i] - a[i]) * w;

    return a;
}

void CrossfadingCrossover::reset() noexcept
{
    if (hasPending)
        current.copyCoefficientsFrom (pending);
    else if (remaining > 0)
        current.copyCoefficientsFrom (fading);

    current.reset();
    fading = current;
    remaining = 0;
    hasPending = false;
}

} // namespace kalvo::mastering
