/*
 * Measures the power in eight bands of the input, compares each band with its neighbours and
 * subtracts part of those that stand out. prepare sets the time constants and configure the band
 * filters; both come before process, which carries envelopes and cuts from sample to sample.
 */
#include "audio/mastering/ResonanceControl.h"

#include <algorithm>
#include <cmath>

namespace kalvo::mastering
{

namespace
{
constexpr double bandQ = 3.0;
constexpr float prominenceThresholdDb = 5.0f;
constexpr float prominenceThresholdRatio = 3.1622777f; // 10^(5 / 10)
} // namespace

void ResonanceControl::prepare (double sampleRate) noexcept
{
    attack = (float) std::exp (-1.0 / (0.015 * sampleRate));
    release = (float) std::exp (-1.0 / (0.25 * sampleRate));
    cutSmoothing = (float) (1.0 - std::exp (-1.0 / (0.03 * sampleRate)));
}

void ResonanceControl::configure (double sampleRate, float lowHz, float highHz, bool firstTime) noexcept
{
    const auto crossfadeLength = std::max (1, (int) std::ceil (0.02 * sampleRate));

    for (int k = 0; k < numBands; ++k)
    {
        // Equal frequency ratios: k = 0 gives lowHz and k = 7 gives highHz, so 100 to 12800 Hz
        // doubles per band. Both limits must be above zero.
        const auto f = (double) lowHz * std::pow ((double) highHz / (double) lowHz, k / 7.0);
        BiquadCoefficients c;
        makeBandPass (c, sampleRate, f, bandQ);

        for (auto& channel : filters)
        {
            if (firstTime)
                channel[(size_t) k].setImmediately (c);
            else
                channel[(size_t) k].setWithCrossfade (c, crossfadeLength);
        }
    }
}

float ResonanceControl::process (float& left, float& right, float amount, float maxCutDb) noexcept
{
    std::array<float, numBands> bandL {}, bandR {};

    // The bands are split and measured in a loop of their own, since the next one needs the
    // envelopes on both sides and changes left and right as it goes.
    for (size_t k = 0; k < (size_t) numBands; ++k)
    {
        bandL[k] = filters[0][k].process (left);
        bandR[k] = filters[1][k].process (right);
        // The louder channel drives a shared envelope, so both sides get the same cut and the
        // stereo balance holds.
        const auto P = std::max (bandL[k] * bandL[k], bandR[k] * bandR[k]);
        envelope[k] = P + (envelope[k] - P) * (envelope[k] < P ? attack : release);
    }

    auto smallest = 0.0f;

    for (size_t k = 0; k < (size_t) numBands; ++k)
    {
        // The outermost bands have a single neighbour to be compared with.
        const auto neighbours = k == 0   ? envelope[1]
                                : k == 7 ? envelope[6]
                                         : (envelope[k - 1] + envelope[k + 1]) * 0.5f;
        // Below the prominence threshold (a power ratio of 10^0.5) there is no excess to take a logarithm of.
        const auto ratio = (envelope[k] + 1.0e-12f) / (neighbours + 1.0e-12f);
        // A ratio of 10 is 10 dB, thus 5 dB over the threshold, and an amount of 0.5 asks for a
        // 2.5 dB cut. In silence the small offsets make the ratio 1, which asks for none.
        const auto excess = ratio > prominenceThresholdRatio
                                ? std::max (0.0f, 10.0f * std::log10 (ratio) - prominenceThresholdDb) * amount
                                : 0.0f;
        const auto target = -std::min (excess, maxCutDb);
        cut[k] += (target - cut[k]) * cutSmoothing;

        // An uncut band skips the costly power function. At -6 dB g is about 0.5, so half of the
        // band's signal is taken out.
        if (cut[k] < 0.0f)
        {
            const auto g = std::pow (10.0f, cut[k] / 20.0f);
            left += bandL[k] * (g - 1.0f);
            right += bandR[k] * (g - 1.0f);
        }

        smallest = std::min (smallest, cut[k]);
    }

    return smallest;
}

void ResonanceControl::reset() noexcept
{
    for (auto& channel : filters)
        for (auto& f : channel)
            f.reset();

    envelope.fill (0.0f);
    cut.fill (0.0f);
}

} // namespace kalvo::mastering
