#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kalvo::engine
{

/** Adds several scaled sources into one channel in a single pass over it:
    dest += (source x first) x second for each term in turn, rounded after each
    step, so the samples are those of one AudioBuffer::addFrom per term in the
    same order (a gain of 1 leaves a sample as it is). The destination is read
    and written once for every four terms rather than once for each. Audio thread.
*/
struct ScaledSum
{
    struct Term
    {
        const float* source = nullptr;
        float first = 1.0f, second = 1.0f;
    };

    static void addInto (float* dest, const Term* terms, int numTerms, int numSamples) noexcept
    {
        for (; numTerms >= 4; terms += 4, numTerms -= 4)
            addGroup<4> (dest, terms, numSamples);

        switch (numTerms)
        {
            case 3: addGroup<3> (dest, terms, numSamples); break;
            case 2: addGroup<2> (dest, terms, numSamples); break;
            case 1: addGroup<1> (dest, terms, numSamples); break;
            default: break;
        }
    }

private:
    template <int count>
    static void addGroup (float* dest, const Term* terms, int numSamples) noexcept
    {
        int i = 0;

#if defined(__SSE2__)
        // Each sample's sum is a chain of adds, so four vectors run side by side to hide its latency.
        const float* source[count];
        __m128 first[count], second[count];

#pragma GCC unroll 4
        for (int t = 0; t < count; ++t)
        {
            source[t] = terms[t].source;
            first[t] = _mm_set1_ps (terms[t].first);
            second[t] = _mm_set1_ps (terms[t].second);
        }

        const auto term = [&] (int t, int at)
        { return _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (source[t] + at), first[t]), second[t]); };

        for (; i + 16 <= numSamples; i += 16)
        {
            auto a = _mm_loadu_ps (dest + i), b = _mm_loadu_ps (dest + i + 4);
            auto c = _mm_loadu_ps (dest + i + 8), d = _mm_loadu_ps (dest + i + 12);

#pragma GCC unroll 4
            for (int t = 0; t < count; ++t)
            {
                a = _mm_add_ps (a, term (t, i));
                b = _mm_add_ps (b, term (t, i + 4));
                c = _mm_add_ps (c, term (t, i + 8));
                d = _mm_add_ps (d, term (t, i + 12));
            }

            _mm_storeu_ps (dest + i, a);
            _mm_storeu_ps (dest + i + 4, b);
            _mm_storeu_ps (dest + i + 8, c);
            _mm_storeu_ps (dest + i + 12, d);
        }

        for (; i + 4 <= numSamples; i += 4)
        {
            auto a = _mm_loadu_ps (dest + i);

#pragma GCC unroll 4
            for (int t = 0; t < count; ++t)
                a = _mm_add_ps (a, term (t, i));

            _mm_storeu_ps (dest + i, a);
        }
#endif

        for (; i < numSamples; ++i)
        {
            auto sum = dest[i];

            for (int t = 0; t < count; ++t)
                sum += (terms[t].source[i] * terms[t].first) * terms[t].second;

            dest[i] = sum;
        }
    }
};

} // namespace kalvo::engine
