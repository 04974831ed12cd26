/*
 * Feeds the same input sample to the glue compressor and, while the blend needs it, to a crossover
 * whose bands are compressed and summed, then mixes the two results by the smoothed multiband
 * amount.
 */
#include "audio/mastering/MultibandDynamics.h"

#include <algorithm>
#include <cmath>

namespace kalvo::mastering
{

void MultibandDynamics::configure (double sampleRate, const MasteringState& s, bool firstTime) noexcept
{
    glue.configure (sampleRate, s.glue, s.detectorHighPassHz, firstTime);

    for (size_t k = 0; k < bands.size(); ++k)
        bands[k].configure (sampleRate, s.dynamicsBands[k], 0.0f, firstTime);

    for (auto& c : crossover)
        c.retune (sampleRate, s.dynamicsCrossoverHz, firstTime);
}

float MultibandDynamics::process (float& left, float& right, ParameterSmoother& multiband) noexcept
{
    const auto L = left, R = right;
    auto Lg = L, Rg = R;
    const auto rg = glue.process (Lg, Rg);
    const auto u = multiband.step();

    // Testing the target as well as the level keeps the band path running from the very first
    // sample of a fade-in, when u may still be tiny.
    if (multiband.target <= 0.0f && u < 1.0e-7f)
    {
        left = Lg;
        right = Rg;
        return rg;
    }

    const auto bandsL = crossover[0].process (L);
    const auto bandsR = crossover[1].process (R);
    auto Sl = 0.0f, Sr = 0.0f, mb = 0.0f;

    for (size_t k = 0; k < bands.size(); ++k)
    {
        auto bl = bandsL[k], br = bandsR[k];
        // Gain figures are zero or negative here, so the minimum keeps the deepest band reduction.
        mb = std::min (mb, bands[k].process (bl, br));
        Sl += bl;
        Sr += br;
    }

    left = Lg + (Sl - Lg) * u;
    right = Rg + (Sr - Rg) * u;
    // The figure follows the audio blend: with rg -2 dB, mb -6 dB and u 0.5 it reads -4 dB.
    return rg + (mb - rg) * u;
}

void MultibandDynamics::reset() noexcept
{
    glue.reset();

    for (auto& b : bands)
        b.reset();

    for (auto& c : crossover)
        c.reset();
}

} // namespace kalvo::mastering
