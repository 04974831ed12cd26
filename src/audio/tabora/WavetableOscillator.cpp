#include "audio/tabora/WavetableOscillator.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace kalvo
{

void WavetableOscillator::updateRatios (int count, float detune) noexcept
{
    cachedCount = count;
    cachedDetune = detune;

    if (count == 1)
    {
        ratios[0] = 1.0;
        balances[0] = 0.0f;
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        const double spread = ((double) i / (count - 1)) * 2.0 - 1.0;
        ratios[(size_t) i] = std::pow (2.0, spread * detune * 0.5 / 12.0);
        balances[(size_t) i] = (float) spread;
    }
}

void WavetableOscillator::render (const WavetableBank& bank, int category, float morph, const float* morphs,
                                  double frequency, const float* pitchFactors, double sampleRate, int unisonCount,
                                  float detuneSemitones, float* left, float* right, int numSamples) noexcept
{
    constexpr int length = WavetableCategory::frameLength;
    const int count = juce::jlimit (1, maxUnison, unisonCount);

    if (count != cachedCount || detuneSemitones != cachedDetune)
        updateRatios (count, detuneSemitones);

    const auto& table = bank.getCategory (category);
    const double baseStep = frequency / sampleRate;
    const float inverseCount = 1.0f / (float) count;

    // A steady morph picks its two frames once for the whole run.
    float position = juce::jlimit (0.0f, 1.0f, morph) * 4.0f;
    int f = juce::jlimit (0, 3, (int) position);
    float blend = position - (float) f;
    const float* a = table.frames[(size_t) f].data();
    const float* b = table.frames[(size_t) f + 1].data();

    for (int n = 0; n < numSamples; ++n)
    {
        if (morphs != nullptr)
        {
            position = juce::jlimit (0.0f, 1.0f, morphs[n]) * 4.0f;
            f = juce::jlimit (0, 3, (int) position);
            blend = position - (float) f;
            a = table.frames[(size_t) f].data();
            b = table.frames[(size_t) f + 1].data();
        }

        const double step = pitchFactors != nullptr ? baseStep * (double) pitchFactors[n] : baseStep;
        float sum = 0.0f, side = 0.0f;

        for (int i = 0; i < count; ++i)
        {
            auto& phase = phases[(size_t) i];
            const float x = (float) phase * (float) length;
            const int whole = (int) x; // phase >= 0: truncation is the floor
            const int i0 = whole & (length - 1);
            const int i1 = (i0 + 1) & (length - 1);
            const float t = x - (float) whole;
            const float va = a[i0] + (a[i1] - a[i0]) * t;
            const float vb = b[i0] + (b[i1] - b[i0]) * t;
            const float v = va + (vb - va) * blend;
            sum += v;
            side += v * balances[(size_t) i];

            // Phases stay within 0..1, so the common case needs no floor.
            phase += step * ratios[(size_t) i];

            if (phase >= 1.0)
            {
                phase -= 1.0;

                if (phase >= 1.0)
                    phase -= std::floor (phase);
            }
        }

        left[n] = (sum - side) * inverseCount;
        right[n] = (sum + side) * inverseCount;
    }
}

} // namespace kalvo
