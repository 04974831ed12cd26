#pragma once

#include "engine/dsp/AdsrEnvelope.h"

#include <juce_core/juce_core.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kalvo::engine
{

/** Up to four AdsrEnvelopes stepped side by side, one in each lane of a vector; several
    quads step in one loop, so that each level's wait on the one before overlaps the
    others'. Each lane gives AdsrEnvelope::getNextSamples's very levels. Audio thread.
*/
class AdsrEnvelopeQuad
{
public:
    static constexpr int numLanes = 4;
    static constexpr int maxQuads = 4;

    /** Takes the envelopes (null lanes stay at zero). */
    void load (AdsrEnvelope* const* lanes, int numEnvelopes) noexcept
    {
        for (int i = 0; i < numLanes; ++i)
        {
            envelopes[i] = i < numEnvelopes ? lanes[i] : nullptr;
            const auto step = envelopes[i] != nullptr ? envelopes[i]->getStep() : AdsrEnvelope::Step {};
            level[i] = envelopes[i] != nullptr ? envelopes[i]->getLevel() : 0.0f;
            add[i] = step.add;
            subtract[i] = step.subtract;
            multiply[i] = step.multiply;
            endAtOrAbove[i] = step.endAtOrAbove;
            endNear[i] = step.endNear;
            activeSamples[i] = 0;
        }
    }

    /** Steps the envelopes of numQuads quads numSamples on: quad q's levels go to levels[q],
        interleaved (lane i of sample s at s * numLanes + i). */
    static void step (AdsrEnvelopeQuad* quads, int numQuads, float* const* levels, int numSamples) noexcept
    {
        jassert (numQuads >= 1 && numQuads <= maxQuads);

#if defined(__SSE2__)
        switch (numQuads)
        {
            case 1: stepTogether<1> (quads, levels, numSamples); break;
            case 2: stepTogether<2> (quads, levels, numSamples); break;
            case 3: stepTogether<3> (quads, levels, numSamples); break;
            default: stepTogether<4> (quads, levels, numSamples); break;
        }
#else
        for (int q = 0; q < numQuads; ++q)
            quads[q].finish (0xfu, levels[q], numSamples);
#endif
    }

    /** How many of the last step's samples came before lane i was idle, as getNextSamples returns it. */
    int getActiveSamples (int lane) const noexcept { return activeSamples[lane]; }

private:
#if defined(__SSE2__)
    template <int n>
    static void stepTogether (AdsrEnvelopeQuad* quads, float* const* levels, int numSamples) noexcept
    {
        // While no stage ends, each level follows from the last by one formula in every lane.
        // A lane whose stage ends within the run is stepped again on its own.
        __m128 l[n], a[n], b[n], c[n], top[n], near[n], ends[n];

#pragma GCC unroll 4
        for (int q = 0; q < n; ++q)
        {
            l[q] = _mm_load_ps (quads[q].level);
            a[q] = _mm_load_ps (quads[q].add);
            b[q] = _mm_load_ps (quads[q].subtract);
            c[q] = _mm_load_ps (quads[q].multiply);
            top[q] = _mm_load_ps (quads[q].endAtOrAbove);
            near[q] = _mm_load_ps (quads[q].endNear);
            ends[q] = _mm_setzero_ps();
        }

        const auto within = _mm_set1_ps (AdsrEnvelope::silenceLevel), sign = _mm_set1_ps (-0.0f);

        for (int s = 0; s < numSamples; ++s)
#pragma GCC unroll 4
            for (int q = 0; q < n; ++q)
            {
                l[q] = _mm_add_ps (a[q], _mm_mul_ps (_mm_sub_ps (l[q], b[q]), c[q]));
                const auto close = _mm_cmplt_ps (_mm_andnot_ps (sign, _mm_sub_ps (l[q], near[q])), within);
                ends[q] = _mm_or_ps (ends[q], _mm_or_ps (_mm_cmpge_ps (l[q], top[q]), close));
                _mm_storeu_ps (levels[q] + s * numLanes, l[q]);
            }

        for (int q = 0; q < n; ++q)
        {
            _mm_store_ps (quads[q].level, l[q]);
            quads[q].finish ((unsigned) _mm_movemask_ps (ends[q]), levels[q], numSamples);
        }
    }
#endif

    /** Hands the levels back to the lanes whose stage went on, and steps the others on
        their own from where they were. */
    void finish (unsigned endingLanes, float* interleaved, int numSamples) noexcept
    {
        for (int i = 0; i < numLanes; ++i)
        {
            auto* envelope = envelopes[i];

            if (envelope == nullptr)
                continue;

            if ((endingLanes & (1u << i)) == 0)
            {
                activeSamples[i] = envelope->isActive() ? numSamples : 0;
                envelope->setLevel (level[i]);
                continue;
            }

            activeSamples[i] = 0;

            for (int from = 0; from < numSamples; from += chunkSamples)
            {
                float own[chunkSamples];
                const int count = juce::jmin (chunkSamples, numSamples - from);
                activeSamples[i] += envelope->getNextSamples (own, count);

                for (int s = 0; s < count; ++s)
                    interleaved[(from + s) * numLanes + i] = own[s];
            }
        }
    }

    static constexpr int chunkSamples = 32;

    // All set by load: a quad lives for one step, so none is cleared before.
    AdsrEnvelope* envelopes[numLanes];
    alignas (16) float level[numLanes], add[numLanes], subtract[numLanes], multiply[numLanes],
        endAtOrAbove[numLanes], endNear[numLanes];
    int activeSamples[numLanes];
};

} // namespace kalvo::engine
