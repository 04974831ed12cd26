#include "audio/mastering/TruePeakInterpolator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace kalvo::mastering
{
namespace
{
/** The phase sums of two samples in a row, each summed tap by tap exactly as
    stepWith does (a multiply, then an add, lane by lane), in vectors of V,
    side by side so that the sums of one wait less on the other's. Writes the
    largest magnitudes. */
template <int phases, typename V>
[[gnu::always_inline]] inline void pairSums (const float* coefficients, const float* newestFirst0,
                                             const float* newestFirst1, int numTaps, float& peak0,
                                             float& peak1) noexcept
{
    constexpr int width = (int) (sizeof (V) / sizeof (float)), count = phases / width;
    static_assert (phases % width == 0);
    V a[count] {}, b[count] {};

    for (int j = 0; j < numTaps; ++j)
    {
        const auto* h = coefficients + j * phases;
        V v0, v1;

        for (int i = 0; i < width; ++i)
        {
            v0[i] = newestFirst0[j];
            v1[i] = newestFirst1[j];
        }

        for (int q = 0; q < count; ++q)
        {
            V hq;
            std::memcpy (&hq, h + q * width, sizeof (V));
            a[q] += hq * v0;
            b[q] += hq * v1;
        }
    }

    peak0 = peak1 = 0.0f;

    for (int q = 0; q < count; ++q)
        for (int i = 0; i < width; ++i)
        {
            peak0 = std::max (peak0, std::abs (a[q][i]));
            peak1 = std::max (peak1, std::abs (b[q][i]));
        }
}

using Floats4 = float __attribute__ ((vector_size (16)));

using PairSums = void (*) (const float*, const float*, const float*, int, float&, float&) noexcept;

template <int phases>
void pairSumsPlain (const float* h, const float* w0, const float* w1, int n, float& p0, float& p1) noexcept
{
    pairSums<phases, Floats4> (h, w0, w1, n, p0, p1);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Wider registers, the same multiplies and adds in the same order (no fused
// multiply-add), so the figures do not change.
using Floats8 = float __attribute__ ((vector_size (32)));

template <int phases>
[[gnu::target ("avx")]] void pairSumsAvx (const float* h, const float* w0, const float* w1, int n, float& p0,
                                          float& p1) noexcept
{
    pairSums<phases, Floats8> (h, w0, w1, n, p0, p1);
}

template <int phases>
PairSums choosePairSums() noexcept
{
    return __builtin_cpu_supports ("avx") ? pairSumsAvx<phases> : pairSumsPlain<phases>;
}
#else
template <int phases>
PairSums choosePairSums() noexcept
{
    return pairSumsPlain<phases>;
}
#endif
} // namespace

void TruePeakInterpolator::design (int taps, int phases)
{
    numTaps = std::clamp (taps, 16, 96);
    numPhases = std::clamp (phases, 4, maxPhases);
    coefficients.assign ((size_t) (numTaps * numPhases), 0.0f);
    ring.assign ((size_t) (2 * numTaps), 0.0f);
    index = 0;
    pairSums = numPhases == 8 ? choosePairSums<8>() : numPhases == 16 ? choosePairSums<16>() : nullptr;

    constexpr auto pi = std::numbers::pi;

    for (int p = 0; p < numPhases; ++p)
    {
        std::vector<double> row ((size_t) numTaps);
        double sum = 0.0;

        for (int j = 0; j < numTaps; ++j)
        {
            const auto t = (double) p / numPhases + j - numTaps / 2 + 1;
            const auto sinc = std::abs (t) < 1.0e-12 ? 1.0 : std::sin (pi * t) / (pi * t);
            const auto u = (j + 0.5) / numTaps;
            const auto w = 0.42 - 0.5 * std::cos (2.0 * pi * u) + 0.08 * std::cos (4.0 * pi * u);
            row[(size_t) j] = w * sinc;
            sum += row[(size_t) j];
        }

        // Stored tap by tap, the phases of one tap side by side, so that step runs
        // the phases as independent sums.
        for (int j = 0; j < numTaps; ++j)
            coefficients[(size_t) (j * numPhases + p)] = (float) (row[(size_t) j] / sum);
    }
}

template <int phases>
float TruePeakInterpolator::stepWith (float x) noexcept
{
    ring[(size_t) index] = ring[(size_t) (index + numTaps)] = x;
    const auto* newestFirst = ring.data() + index;
    std::array<float, maxPhases> y {};
    const auto count = phases > 0 ? phases : numPhases;

    for (int j = 0; j < numTaps; ++j)
    {
        const auto* h = coefficients.data() + j * count;
        const auto v = newestFirst[j];

        // Unrolled so that the sums stay in registers. Summed in float: against the
        // limiter's 0.15 dB margin the rounding (about 1e-6 relative) is nothing,
        // and float sums run the phases four at a time.
#pragma GCC unroll 16
        for (int p = 0; p < count; ++p)
            y[(size_t) p] += h[p] * v;
    }

    auto largest = 0.0f;

    for (int p = 0; p < count; ++p)
        largest = std::max (largest, std::abs (y[(size_t) p]));

    index = index == 0 ? numTaps - 1 : index - 1;
    return largest;
}

float TruePeakInterpolator::step (float x) noexcept
{
    // The engine's two designs get loops of a fixed length; others a general one.
    switch (numPhases)
    {
        case 8: return stepWith<8> (x);
        case 16: return stepWith<16> (x);
        default: return stepWith<0> (x);
    }
}

bool TruePeakInterpolator::stepPair (float x0, float x1, float& peak0, float& peak1) noexcept
{
    if (pairSums == nullptr)
        return false;

    // The second sample's copy past the end would land in the first one's
    // window (as its oldest sample), so it is written after the sums.
    ring[(size_t) index] = ring[(size_t) (index + numTaps)] = x0;
    ring[(size_t) (index - 1)] = x1;
    pairSums (coefficients.data(), ring.data() + index, ring.data() + index - 1, numTaps, peak0, peak1);
    ring[(size_t) (index - 1 + numTaps)] = x1;
    index = index == 1 ? numTaps - 1 : index - 2;
    return true;
}

void TruePeakInterpolator::process (const float* x, float* peaks, int n) noexcept
{
    for (int i = 0; i < n;)
    {
        if (i + 1 < n && index > 0 && stepPair (x[i], x[i + 1], peaks[i], peaks[i + 1]))
        {
            i += 2;
            continue;
        }

        peaks[i] = step (x[i]);
        ++i;
    }
}

void TruePeakInterpolator::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    index = 0;
}

} // namespace kalvo::mastering
