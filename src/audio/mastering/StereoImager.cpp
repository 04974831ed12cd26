/*
 * Splits both channels into bands, rescales the side part of each band, sums the bands and blends
 * the sum with the input. The crossovers and smoothers advance on every sample, even at zero
 * blend, so switching the module in finds them up to date.
 */
#include "audio/mastering/StereoImager.h"

#include <algorithm>
#include <cmath>

namespace kalvo::mastering
{

void StereoImager::configure (double sampleRate, const std::array<float, 3>& f, bool firstTime) noexcept
{
    for (auto& c : crossover)
        c.retune (sampleRate, f, firstTime);
}

void StereoImager::process (float& left, float& right, ParameterSmoother* widths, ParameterSmoother& active) noexcept
{
    const auto bandsL = crossover[0].process (left);
    const auto bandsR = crossover[1].process (right);
    auto Lw = 0.0f, Rw = 0.0f;

    for (size_t k = 0; k < (size_t) numImagerBands; ++k)
    {
        const auto w = widths[k].step();
        const auto M = (bandsL[k] + bandsR[k]) * 0.5f;
        // With 0.8 left, 0.2 right and w = 2, M is 0.5 and S is 0.6, which gives 1.1 and -0.1; the
        // mono sum stays 1.0.
        const auto S = (bandsL[k] - bandsR[k]) * 0.5f * w;
        Lw += M + S;
        Rw += M - S;
    }

    const auto a = active.step();
    left += (Lw - left) * a;
    right += (Rw - right) * a;
}

void StereoImager::reset() noexcept
{
    for (auto& c : crossover)
        c.reset();
}

} // namespace kalvo::mastering
