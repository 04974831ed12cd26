#include "audio/tabora/WavetableOscillator.h"

#include <juce_core/juce_core.h>

#include <algorithm>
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

    // Copy by copy over a run of samples: each copy's phase stays in a register and the
    // copies' sum and side are added in the same order as sample by sample.
    constexpr int run = 64;
    float sums[run], sides[run], blends[run];
    const float* firstFrames[run];
    const float* secondFrames[run];

    for (int done = 0; done < numSamples; done += run)
    {
        const int m = juce::jmin (run, numSamples - done);

        // A steady morph picks its two frames once for the whole run.
        float position = juce::jlimit (0.0f, 1.0f, morph) * 4.0f;
        int f = juce::jlimit (0, 3, (int) position);
        const float steadyBlend = position - (float) f;
        const float* steadyA = table.frames[(size_t) f].data();
        const float* steadyB = table.frames[(size_t) f + 1].data();

        if (morphs != nullptr)
        {
            for (int n = 0; n < m; ++n)
            {
                position = juce::jlimit (0.0f, 1.0f, morphs[done + n]) * 4.0f;
                f = juce::jlimit (0, 3, (int) position);
                blends[n] = position - (float) f;
                firstFrames[n] = table.frames[(size_t) f].data();
                secondFrames[n] = table.frames[(size_t) f + 1].data();
            }
        }

        std::fill (sums, sums + m, 0.0f);
        std::fill (sides, sides + m, 0.0f);

        for (int i = 0; i < count; ++i)
        {
            double phase = phases[(size_t) i];
            const double ratio = ratios[(size_t) i];
            const float balance = balances[(size_t) i];

            for (int n = 0; n < m; ++n)
            {
                const float* a = morphs != nullptr ? firstFrames[n] : steadyA;
                const float* b = morphs != nullptr ? secondFrames[n] : steadyB;
                const float blend = morphs != nullptr ? blends[n] : steadyBlend;
                const double step = pitchFactors != nullptr ? baseStep * (double) pitchFactors[done + n] : baseStep;

                const float x = (float) phase * (float) length;
                const int whole = (int) x; // phase >= 0: truncation is the floor
                const int i0 = whole & (length - 1);
                const int i1 = (i0 + 1) & (length - 1);
                const float t = x - (float) whole;
                const float va = a[i0] + (a[i1] - a[i0]) * t;
                const float vb = b[i0] + (b[i1] - b[i0]) * t;
                const float v = va + (vb - va) * blend;
                sums[n] += v;
                sides[n] += v * balance;

                // Phases stay within 0..1, so the common case needs no floor.
                phase += step * ratio;

                if (phase >= 1.0)
                {
                    phase -= 1.0;

                    if (phase >= 1.0)
                        phase -= std::floor (phase);
                }
            }

            phases[(size_t) i] = phase;
        }

        for (int n = 0; n < m; ++n)
        {
            left[done + n] = (sums[n] - sides[n]) * inverseCount;
            right[done + n] = (sums[n] + sides[n]) * inverseCount;
        }
    }
}

} // namespace kalvo
