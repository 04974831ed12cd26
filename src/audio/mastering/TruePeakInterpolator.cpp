#include "audio/mastering/TruePeakInterpolator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kalvo::mastering
{

void TruePeakInterpolator::design (int taps, int phases)
{
    numTaps = std::clamp (taps, 16, 96);
    numPhases = std::clamp (phases, 4, 16);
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

        for (int j = 0; j < numTaps; ++j)
            coefficients[(size_t) (p * numTaps + j)] = (float) (row[(size_t) j] / sum);
    }
}

float TruePeakInterpolator::step (float x) noexcept
{
    ring[(size_t) index] = ring[(size_t) (index + numTaps)] = x;
    const auto* newestFirst = ring.data() + index;
    double largest = 0.0;

    for (int p = 0; p < numPhases; ++p)
    {
        const auto* h = coefficients.data() + p * numTaps;
        double y = 0.0;

        for (int j = 0; j < numTaps; ++j)
            y += (double) (h[j] * newestFirst[j]);

        largest = std::max (largest, std::abs (y));
    }

    index = index == 0 ? numTaps - 1 : index - 1;
    return (float) largest;
}

void TruePeakInterpolator::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    index = 0;
}

} // namespace kalvo::mastering
