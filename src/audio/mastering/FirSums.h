#pragma once

#include <cstring>

namespace kalvo::mastering::fir
{

/** Vector registers of sums in flight (so that one sum's adds need not wait on
    the last); the widest group is eight lanes each. Buffers the sums read or
    write need room for their length rounded up to it. */
constexpr int sumsInFlight = 4;
constexpr int widestGroup = 8 * sumsInFlight;

using Floats4 = float __attribute__ ((vector_size (16)));
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
using Floats8 = float __attribute__ ((vector_size (32)));
#endif

/** Vectors go out through references, not results: an eight-lane result would
    change the ABI of code built without AVX. */
template <typename V>
[[gnu::always_inline]] inline void load (V& v, const float* p) noexcept
{
    std::memcpy (&v, p, sizeof (V));
}

/** sums[i] = sum over t of input.at (i, t) * taps[t], t from 0 up, a multiply
    then an add (no fused multiply-add) in every lane. Whole groups of output
    samples. Input has `template <typename V> void at (int i, int t, V& samples) const`: the
    lanes' samples that tap t multiplies for the outputs from i on. */
template <typename V, typename Input>
[[gnu::always_inline]] inline void sumTaps (const Input& input, const float* taps, int numTaps, float* sums,
                                            int n) noexcept
{
    constexpr int width = (int) (sizeof (V) / sizeof (float)), group = width * sumsInFlight;

    for (int i = 0; i < n; i += group)
    {
        V acc[sumsInFlight] {};

        for (int t = 0; t < numTaps; ++t)
        {
            V h;

            for (int l = 0; l < width; ++l)
                h[l] = taps[t];

            for (int q = 0; q < sumsInFlight; ++q)
            {
                V x;
                input.at (i + q * width, t, x);
                acc[q] += x * h;
            }
        }

        std::memcpy (sums + i, acc, sizeof (acc));
    }
}

/** True where the processor runs AVX (the eight-lane sums). */
inline bool hasAvx() noexcept
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    return __builtin_cpu_supports ("avx");
#else
    return false;
#endif
}

} // namespace kalvo::mastering::fir
