#include "audio/tabora/WavetableOscillator.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>
#include <emmintrin.h>

namespace kalvo
{

namespace
{
constexpr int frameMask = WavetableCategory::frameLength - 1;

inline const float* frameOf (const float* const* frames, int n) noexcept { return frames[n]; }
inline const float* frameOf (const float* frame, int) noexcept { return frame; }
inline float blendOf (const float* blends, int n) noexcept { return blends[n]; }
inline float blendOf (float blend, int) noexcept { return blend; }

/** Four samples of one copy at table positions x (0..frameLength), in SSE lanes:
    each lane does what one sample alone does, with its table loads gathered by hand. */
template <typename Frames, typename Blends>
inline __m128 readFour (Frames first, Frames second, Blends blend, __m128 x, int n) noexcept
{
    const __m128i whole = _mm_cvttps_epi32 (x); // positions >= 0: truncation is the floor
    const __m128i i0 = _mm_and_si128 (whole, _mm_set1_epi32 (frameMask));
    const __m128i i1 = _mm_and_si128 (_mm_add_epi32 (i0, _mm_set1_epi32 (1)), _mm_set1_epi32 (frameMask));
    const __m128 t = _mm_sub_ps (x, _mm_cvtepi32_ps (whole));

    alignas (16) int lo[4], hi[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (lo), i0);
    _mm_store_si128 (reinterpret_cast<__m128i*> (hi), i1);

    const float *a0 = frameOf (first, n), *a1 = frameOf (first, n + 1), *a2 = frameOf (first, n + 2),
                *a3 = frameOf (first, n + 3);
    const float *b0 = frameOf (second, n), *b1 = frameOf (second, n + 1), *b2 = frameOf (second, n + 2),
                *b3 = frameOf (second, n + 3);

    const __m128 aLo = _mm_setr_ps (a0[lo[0]], a1[lo[1]], a2[lo[2]], a3[lo[3]]);
    const __m128 aHi = _mm_setr_ps (a0[hi[0]], a1[hi[1]], a2[hi[2]], a3[hi[3]]);
    const __m128 bLo = _mm_setr_ps (b0[lo[0]], b1[lo[1]], b2[lo[2]], b3[lo[3]]);
    const __m128 bHi = _mm_setr_ps (b0[hi[0]], b1[hi[1]], b2[hi[2]], b3[hi[3]]);
    const __m128 blends =
        _mm_setr_ps (blendOf (blend, n), blendOf (blend, n + 1), blendOf (blend, n + 2), blendOf (blend, n + 3));

    const __m128 va = _mm_add_ps (aLo, _mm_mul_ps (_mm_sub_ps (aHi, aLo), t));
    const __m128 vb = _mm_add_ps (bLo, _mm_mul_ps (_mm_sub_ps (bHi, bLo), t));
    return _mm_add_ps (va, _mm_mul_ps (_mm_sub_ps (vb, va), blends));
}

/** One sample of one copy, as readFour does it in a lane. */
template <typename Frames, typename Blends>
inline float readOne (Frames first, Frames second, Blends blend, float x, int n) noexcept
{
    const float* a = frameOf (first, n);
    const float* b = frameOf (second, n);
    const int whole = (int) x;
    const int i0 = whole & frameMask;
    const int i1 = (i0 + 1) & frameMask;
    const float t = x - (float) whole;
    const float va = a[i0] + (a[i1] - a[i0]) * t;
    const float vb = b[i0] + (b[i1] - b[i0]) * t;
    return va + (vb - va) * blendOf (blend, n);
}

/** The copies' mix of numSamples samples from their positions (one copy's one after the other,
    more copies' four a sample, copy by copy):
    sum and side are added copy after copy from zero, as one copy at a time would. */
template <typename Frames, typename Blends>
void mixCopies (Frames first, Frames second, Blends blend, const float* positions, const float* balances, int count,
                float inverseCount, float* left, float* right, int numSamples) noexcept
{
    int n = 0;
    const __m128 inverse = _mm_set1_ps (inverseCount);
    const int stride = count > 1 ? 4 : 1;

    for (; n + 4 <= numSamples; n += 4)
    {
        // Positions are stored sample by sample; transposed, each copy's four samples share a register.
        // One copy's positions follow each other; more copies' are stored sample by sample, and
        // transposed, each copy's four samples share a register.
        __m128 x0 = _mm_loadu_ps (positions + stride * n), x1 = x0, x2 = x0, x3 = x0;

        if (count > 1)
        {
            x1 = _mm_loadu_ps (positions + 4 * n + 4);
            x2 = _mm_loadu_ps (positions + 4 * n + 8);
            x3 = _mm_loadu_ps (positions + 4 * n + 12);
            _MM_TRANSPOSE4_PS (x0, x1, x2, x3);
        }

        const __m128 xs[4] = { x0, x1, x2, x3 };

        __m128 sum = _mm_setzero_ps(), side = _mm_setzero_ps();

        for (int i = 0; i < count; ++i)
        {
            const __m128 v = readFour (first, second, blend, count == 1 ? x0 : xs[i], n);
            sum = _mm_add_ps (sum, v);
            side = _mm_add_ps (side, _mm_mul_ps (v, _mm_set1_ps (balances[i])));
        }

        _mm_storeu_ps (left + n, _mm_mul_ps (_mm_sub_ps (sum, side), inverse));
        _mm_storeu_ps (right + n, _mm_mul_ps (_mm_add_ps (sum, side), inverse));
    }

    for (; n < numSamples; ++n)
    {
        float sum = 0.0f, side = 0.0f;

        for (int i = 0; i < count; ++i)
        {
            const float v = readOne (first, second, blend, positions[stride * n + i], n);
            sum += v;
            side += v * balances[i];
        }

        left[n] = (sum - side) * inverseCount;
        right[n] = (sum + side) * inverseCount;
    }
}

/** Phases of copies in two-lane registers: p += step x ratio, wrapped into 0..1 as one copy alone is. */
inline __m128d advance (__m128d phase, __m128d increment) noexcept
{
    const __m128d one = _mm_set1_pd (1.0);
    phase = _mm_add_pd (phase, increment);
    phase = _mm_sub_pd (phase, _mm_and_pd (_mm_cmpge_pd (phase, one), one)); // x - 0 is x

    // Phases stay within 0..1, so the common case needs no floor.
    if (_mm_movemask_pd (_mm_cmpge_pd (phase, one)) != 0)
    {
        alignas (16) double p[2];
        _mm_store_pd (p, phase);

        for (auto& x : p)
            if (x >= 1.0)
                x -= std::floor (x);

        phase = _mm_load_pd (p);
    }

    return phase;
}
}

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

    // Over runs of samples: first the phases of all copies side by side (they depend on
    // the sample before), then the table reads, four samples of a copy at a time.
    constexpr int run = 64;
    float blends[run];
    alignas (16) float positions[4 * run];
    const float* firstFrames[run];
    const float* secondFrames[run];

    __m128d phase01 = _mm_loadu_pd (phases.data()), phase23 = _mm_loadu_pd (phases.data() + 2);
    const __m128d ratio01 = _mm_loadu_pd (ratios.data()), ratio23 = _mm_loadu_pd (ratios.data() + 2);
    const __m128 scale = _mm_set1_ps ((float) length);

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

        if (count == 1)
        {
            double phase = _mm_cvtsd_f64 (phase01);
            const double ratio = ratios[0];

            for (int n = 0; n < m; ++n)
            {
                positions[n] = (float) phase * (float) length;
                const double step = pitchFactors != nullptr ? baseStep * (double) pitchFactors[done + n] : baseStep;

                // Phases stay within 0..1, so the common case needs no floor.
                phase += step * ratio;

                if (phase >= 1.0)
                {
                    phase -= 1.0;

                    if (phase >= 1.0)
                        phase -= std::floor (phase);
                }
            }

            phase01 = _mm_move_sd (phase01, _mm_set_sd (phase));
        }

        for (int n = 0; n < m && count > 1; ++n)
        {
            // (float) phase * length for each copy; copies past the count are worked out and never read.
            const __m128 x = _mm_movelh_ps (_mm_cvtpd_ps (phase01), _mm_cvtpd_ps (phase23));
            _mm_store_ps (positions + 4 * n, _mm_mul_ps (x, scale));

            const __m128d step =
                _mm_set1_pd (pitchFactors != nullptr ? baseStep * (double) pitchFactors[done + n] : baseStep);
            phase01 = advance (phase01, _mm_mul_pd (step, ratio01));

            if (count > 2)
                phase23 = advance (phase23, _mm_mul_pd (step, ratio23));
        }

        if (morphs != nullptr)
            mixCopies (firstFrames, secondFrames, blends, positions, balances.data(), count, inverseCount, left + done,
                       right + done, m);
        else
            mixCopies (steadyA, steadyB, steadyBlend, positions, balances.data(), count, inverseCount, left + done,
                       right + done, m);
    }

    // Only the copies in use move on; the others keep their phases for when they come back.
    alignas (16) double moved[4];
    _mm_store_pd (moved, phase01);
    _mm_store_pd (moved + 2, phase23);
    std::copy (moved, moved + count, phases.begin());
}

} // namespace kalvo
