#include "audio/mastering/BlockFirFilter.h"

#include <algorithm>
#include <cstring>

namespace kalvo::mastering
{
namespace
{
/** Registers of sums in flight (so that one sum's adds need not wait on the last). */
constexpr int sumsInFlight = 4;
constexpr int widestGroup = 8 * sumsInFlight;

/** sums[i] = sum over k of newest[i - k] * taps[k], k from 0 up, a multiply
    then an add in every lane. Whole groups of output samples. */
template <typename V>
[[gnu::always_inline]] inline void firSumsWith (const float* newest, const float* taps, int numTaps, float* sums,
                                                int n) noexcept
{
    constexpr int width = (int) (sizeof (V) / sizeof (float)), group = width * sumsInFlight;

    for (int i = 0; i < n; i += group)
    {
        V acc[sumsInFlight] {};

        for (int k = 0; k < numTaps; ++k)
        {
            V h;

            for (int l = 0; l < width; ++l)
                h[l] = taps[k];

            for (int q = 0; q < sumsInFlight; ++q)
            {
                V x;
                std::memcpy (&x, newest + i + q * width - k, sizeof (V));
                acc[q] += x * h;
            }
        }

        std::memcpy (sums + i, acc, sizeof (acc));
    }
}

using Floats4 = float __attribute__ ((vector_size (16)));

void firSumsPlain (const float* newest, const float* taps, int numTaps, float* sums, int n) noexcept
{
    firSumsWith<Floats4> (newest, taps, numTaps, sums, n);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
using Floats8 = float __attribute__ ((vector_size (32)));

[[gnu::target ("avx")]] void firSumsAvx (const float* newest, const float* taps, int numTaps, float* sums,
                                         int n) noexcept
{
    firSumsWith<Floats8> (newest, taps, numTaps, sums, n);
}

bool hasAvx() noexcept { return __builtin_cpu_supports ("avx"); }
#else
void firSumsAvx (const float* newest, const float* taps, int numTaps, float* sums, int n) noexcept
{
    firSumsPlain (newest, taps, numTaps, sums, n);
}

bool hasAvx() noexcept { return false; }
#endif
} // namespace

void BlockFirFilter::prepare (const float* coefficients, int count, int maximumBlockSize)
{
    numTaps = std::max (1, count);
    taps.assign (coefficients, coefficients + count);
    taps.resize ((size_t) numTaps, 0.0f);
    history.assign ((size_t) (numTaps - 1 + maximumBlockSize + widestGroup), 0.0f);
    sums.assign ((size_t) (maximumBlockSize + widestGroup), 0.0f);
    sumsOf = hasAvx() ? firSumsAvx : firSumsPlain;
}

void BlockFirFilter::process (const float* in, float* out, int n) noexcept
{
    const auto past = numTaps - 1;
    std::copy (in, in + n, history.begin() + past);
    sumsOf (history.data() + past, taps.data(), numTaps, sums.data(), n);
    std::copy (sums.begin(), sums.begin() + n, out);
    std::memmove (history.data(), history.data() + n, (size_t) past * sizeof (float));
}

void BlockFirFilter::reset() noexcept { std::fill (history.begin(), history.end(), 0.0f); }

} // namespace kalvo::mastering
