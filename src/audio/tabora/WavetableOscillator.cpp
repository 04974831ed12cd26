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
static_assert (WavetableCategory::frameLength == 1 << 11);

constexpr int pairStride = WavetableCategory::pairStride;
static_assert ((WavetableCategory::numFrames - 2) * pairStride < 1 << 15); // pickFrames multiplies in 16 bits

// A copy reads frames f and f + 1 of its category from their pair (WavetableCategory::pairs):
// an offset of f x pairStride floats, one for the run or one a sample.
inline int offsetOf (const int* offsets, int n) noexcept { return offsets[n]; }
inline int offsetOf (int offset, int) noexcept { return offset; }
inline __m128i offsetsOf (const int* offsets, int n) noexcept
{
    return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (offsets + n));
}
inline __m128i offsetsOf (int offset, int) noexcept { return _mm_set1_epi32 (offset); }
inline float blendOf (const float* blends, int n) noexcept { return blends[n]; }
inline float blendOf (float blend, int) noexcept { return blend; }
inline __m128 blendsOf (const float* blends, int n) noexcept { return _mm_loadu_ps (blends + n); }
inline __m128 blendsOf (float blend, int) noexcept { return _mm_set1_ps (blend); }

/** Four samples of one copy at table positions x (0..frameLength), in SSE lanes: each lane
    does what one sample alone does, its four table values { a[i], b[i], a[i + 1], b[i + 1] } one load. */
template <typename Offsets, typename Blends>
inline __m128 readFour (const float* pairs, Offsets offsets, Blends blend, __m128 x, int n) noexcept
{
    const __m128i whole = _mm_cvttps_epi32 (x); // positions >= 0: truncation is the floor
    const __m128i i0 = _mm_and_si128 (whole, _mm_set1_epi32 (frameMask));
    const __m128 t = _mm_sub_ps (x, _mm_cvtepi32_ps (whole));

    alignas (16) int at[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (at), _mm_add_epi32 (offsetsOf (offsets, n), _mm_add_epi32 (i0, i0)));

    __m128 a0 = _mm_loadu_ps (pairs + at[0]), b0 = _mm_loadu_ps (pairs + at[1]);
    __m128 a1 = _mm_loadu_ps (pairs + at[2]), b1 = _mm_loadu_ps (pairs + at[3]);
    _MM_TRANSPOSE4_PS (a0, b0, a1, b1);

    const __m128 va = _mm_add_ps (a0, _mm_mul_ps (_mm_sub_ps (a1, a0), t));
    const __m128 vb = _mm_add_ps (b0, _mm_mul_ps (_mm_sub_ps (b1, b0), t));
    return _mm_add_ps (va, _mm_mul_ps (_mm_sub_ps (vb, va), blendsOf (blend, n)));
}

/** One sample of one copy, as readFour does it in a lane. */
template <typename Offsets, typename Blends>
inline float readOne (const float* pairs, Offsets offsets, Blends blend, float x, int n) noexcept
{
    const int whole = (int) x;
    const float* p = pairs + offsetOf (offsets, n) + 2 * (whole & frameMask);
    const float t = x - (float) whole;
    const float va = p[0] + (p[2] - p[0]) * t;
    const float vb = p[1] + (p[3] - p[1]) * t;
    return va + (vb - va) * blendOf (blend, n);
}

/** The copies' mean of numSamples samples from their positions (one copy's one after the other,
    two copies' two a sample, more copies' four a sample): their sum, added copy after copy from
    zero as one copy at a time would, divided by the count. */
template <typename Offsets, typename Blends>
void mixCopies (const float* pairs, Offsets offsets, Blends blend, const float* positions, int count,
                float inverseCount, float* out, int numSamples) noexcept
{
    int n = 0;
    const __m128 inverse = _mm_set1_ps (inverseCount);
    const int stride = count > 2 ? 4 : count;

    for (; n + 4 <= numSamples; n += 4)
    {
        // One copy's positions follow each other; more copies' are stored sample by sample (two or
        // four floats a sample), and transposed, each copy's four samples share a register.
        __m128 x0 = _mm_loadu_ps (positions + stride * n), x1 = x0, x2 = x0, x3 = x0;

        if (count == 2)
        {
            const __m128 later = _mm_loadu_ps (positions + 2 * n + 4);
            x1 = _mm_shuffle_ps (x0, later, _MM_SHUFFLE (3, 1, 3, 1));
            x0 = _mm_shuffle_ps (x0, later, _MM_SHUFFLE (2, 0, 2, 0));
        }
        else if (count > 2)
        {
            x1 = _mm_loadu_ps (positions + 4 * n + 4);
            x2 = _mm_loadu_ps (positions + 4 * n + 8);
            x3 = _mm_loadu_ps (positions + 4 * n + 12);
            _MM_TRANSPOSE4_PS (x0, x1, x2, x3);
        }

        const __m128 xs[4] = { x0, x1, x2, x3 };

        __m128 sum = _mm_setzero_ps();

        for (int i = 0; i < count; ++i)
            sum = _mm_add_ps (sum, readFour (pairs, offsets, blend, count == 1 ? x0 : xs[i], n));

        _mm_storeu_ps (out + n, _mm_mul_ps (sum, inverse));
    }

    for (; n < numSamples; ++n)
    {
        float sum = 0.0f;

        for (int i = 0; i < count; ++i)
            sum += readOne (pairs, offsets, blend, positions[stride * n + i], n);

        out[n] = sum * inverseCount;
    }
}

/** Each sample's morph 0..1 as its frame pair's offset and the blend towards the next, four at a time;
    each lane works out what jlimit and a float to int cast do for one. */
void pickFrames (const float* morphs, int* offsets, float* blends, int numSamples) noexcept
{
    int n = 0;

    for (; n + 4 <= numSamples; n += 4)
    {
        const __m128 x = _mm_loadu_ps (morphs + n), one = _mm_set1_ps (1.0f);
        const __m128 above = _mm_cmplt_ps (one, x);
        const __m128 limited = _mm_andnot_ps (_mm_cmplt_ps (x, _mm_setzero_ps()),
                                              _mm_or_ps (_mm_and_ps (above, one), _mm_andnot_ps (above, x)));
        const __m128 position = _mm_mul_ps (limited, _mm_set1_ps (4.0f));
        const __m128i whole = _mm_cvttps_epi32 (position), three = _mm_set1_epi32 (3);
        const __m128i over = _mm_cmpgt_epi32 (whole, three);
        const __m128i f = _mm_andnot_si128 (_mm_cmplt_epi32 (whole, _mm_setzero_si128()),
                                            _mm_or_si128 (_mm_and_si128 (over, three), _mm_andnot_si128 (over, whole)));
        _mm_storeu_ps (blends + n, _mm_sub_ps (position, _mm_cvtepi32_ps (f)));
        const __m128i offset = _mm_mullo_epi16 (f, _mm_set1_epi32 (pairStride)); // f and the product fit 16 bits
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (offsets + n), offset);
    }

    for (; n < numSamples; ++n)
    {
        const float position = juce::jlimit (0.0f, 1.0f, morphs[n]) * 4.0f;
        const int f = juce::jlimit (0, 3, (int) position);
        blends[n] = position - (float) f;
        offsets[n] = f * pairStride;
    }
}

/** Phases of copies in two-lane registers: p += step x ratio, wrapped into 0..1 as one copy alone is.
    The wrap is a rare branch, not a mask, so the add alone chains one sample to the next. */
inline __m128d advance (__m128d phase, __m128d increment) noexcept
{
    phase = _mm_add_pd (phase, increment);

    if (_mm_movemask_pd (_mm_cmpge_pd (phase, _mm_set1_pd (1.0))) != 0)
    {
        alignas (16) double p[2];
        _mm_store_pd (p, phase);

        for (auto& x : p)
        {
            if (x >= 1.0)
            {
                x -= 1.0;

                // Phases stay within 0..1, so the common case needs no floor.
                if (x >= 1.0)
                    x -= std::floor (x);
            }
        }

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
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        const double spread = ((double) i / (count - 1)) * 2.0 - 1.0;
        ratios[(size_t) i] = std::pow (2.0, spread * detune * 0.5 / 12.0);
    }
}

void WavetableOscillator::render (const WavetableBank& bank, int category, float morph, const float* morphs,
                                  double frequency, const float* pitchFactors, double sampleRate, int unisonCount,
                                  float detuneSemitones, float* out, int numSamples) noexcept
{
    constexpr int length = WavetableCategory::frameLength;
    const int count = juce::jlimit (1, maxUnison, unisonCount);

    if (count != cachedCount || detuneSemitones != cachedDetune)
        updateRatios (count, detuneSemitones);

    const float* pairs = bank.getCategory (category).pairs.data();
    const double baseStep = frequency / sampleRate;
    const float inverseCount = 1.0f / (float) count;

    // Over runs of samples: first the phases of all copies side by side (they depend on
    // the sample before), then the table reads, four samples of a copy at a time.
    constexpr int run = 64;
    alignas (16) float blends[run];
    alignas (16) float positions[4 * run];
    alignas (16) int offsets[run];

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
        const int steadyOffset = f * pairStride;

        if (morphs != nullptr)
            pickFrames (morphs + done, offsets, blends, m);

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

        for (int n = 0; n < m && count == 2; ++n)
        {
            // (float) phase * length for both copies, two floats a sample.
            _mm_storel_pi (reinterpret_cast<__m64*> (positions + 2 * n), _mm_mul_ps (_mm_cvtpd_ps (phase01), scale));

            const __m128d step =
                _mm_set1_pd (pitchFactors != nullptr ? baseStep * (double) pitchFactors[done + n] : baseStep);
            phase01 = advance (phase01, _mm_mul_pd (step, ratio01));
        }

        for (int n = 0; n < m && count > 2; ++n)
        {
            // (float) phase * length for each copy; copies past the count are worked out and never read.
            const __m128 x = _mm_movelh_ps (_mm_cvtpd_ps (phase01), _mm_cvtpd_ps (phase23));
            _mm_store_ps (positions + 4 * n, _mm_mul_ps (x, scale));

            const __m128d step =
                _mm_set1_pd (pitchFactors != nullptr ? baseStep * (double) pitchFactors[done + n] : baseStep);
            phase01 = advance (phase01, _mm_mul_pd (step, ratio01));

            phase23 = advance (phase23, _mm_mul_pd (step, ratio23));
        }

        if (morphs != nullptr)
            mixCopies (pairs, offsets, blends, positions, count, inverseCount, out + done, m);
        else
            mixCopies (pairs, steadyOffset, steadyBlend, positions, count, inverseCount, out + done, m);
    }

    // Only the copies in use move on; the others keep their phases for when they come back.
    alignas (16) double moved[4];
    _mm_store_pd (moved, phase01);
    _mm_store_pd (moved + 2, phase23);
    std::copy (moved, moved + count, phases.begin());
}

} // namespace kalvo
