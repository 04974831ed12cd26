#include "audio/mastering/TruePeakInterpolator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kalvo::mastering
{

void TruePeakInterpolator::design (int taps, int phases)
{
    numTaps = std::clamp (taps, 16, 96);
    numPhases = std::clamp (phases, 4, maxPhases);
    coefficients.assign ((size_t) (numTaps * numPhases), 0.0f);
    ring.assign ((size_t) (2 * numTaps), 0.0f);
    index = 0;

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

void TruePeakInterpolator::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    index = 0;
}

} // namespace kalvo::mastering
