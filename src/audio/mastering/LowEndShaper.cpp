/*
 * Runs each stereo sample through the shelf, splits off its low band, and adds back only the
 * change wanted in that band. One pair of envelopes drives both channels, so the stereo balance of
 * the lows holds. setWeight has to supply the shelf's coefficients, as prepare does not design
 * them.
 */
#include "audio/mastering/LowEndShaper.h"

#include <algorithm>
#include <cmath>

namespace kalvo::mastering
{

namespace
{
constexpr double shelfHz = 110.0, lowBandHz = 140.0;
constexpr float maxBandChangeDb = 3.0f;
} // namespace

void LowEndShaper::prepare (double sampleRate) noexcept
{
    for (auto& band : lowBand)
        band.designLowPass (sampleRate, lowBandHz);

    fastCoefficient = (float) std::exp (-1.0 / (0.008 * sampleRate));
    slowCoefficient = (float) std::exp (-1.0 / (0.12 * sampleRate));

    for (auto* s : { &punch, &sustain, &harmonics })
        s->setTimeConstant (0.01, sampleRate);
}

void LowEndShaper::setWeight (double sampleRate, float weightDb, bool firstTime) noexcept
{
    BiquadCoefficients k;
    makeShelf (k, sampleRate, shelfHz, weightDb, false);

    for (auto& s : shelf)
    {
        if (firstTime)
            s.setImmediately (k);
        else
            s.setWithCrossfade (k, std::max (1, (int) std::ceil (0.02 * sampleRate)));
    }
}

void LowEndShaper::setTargets (float p, float s, float h, bool firstTime) noexcept
{
    punch.target = p;
    sustain.target = s;
    harmonics.target = h;

    if (firstTime)
        for (auto* smoother : { &punch, &sustain, &harmonics })
            smoother->jump();
}

void LowEndShaper::process (float& left, float& right) noexcept
{
    const auto Ls = shelf[0].process (left);
    const auto Rs = shelf[1].process (right);
    const auto lowL = lowBand[0].process (Ls);
    const auto lowR = lowBand[1].process (Rs);

    const auto B = std::max (std::abs (lowL), std::abs (lowR));
    fast = B + (fast - B) * fastCoefficient;
    slow = B + (slow - B) * slowCoefficient;

    // T is 0 in steady or decaying sound, where sustain rules, and reaches 1 once fast is about
    // 1.5 times slow, where punch rules. The 0.001 avoids a division by zero in silence. With T =
    // 0.5, s = -0.5 and p = 1, bandDb is 0.75.
    const auto T = std::clamp (2.0f * (fast - slow) / (slow + 0.001f), 0.0f, 1.0f);
    const auto p = punch.step(), s = sustain.step(), h = harmonics.step();
    const auto bandDb = maxBandChangeDb * ((1.0f - T) * s + T * p);
    const auto J = bandDb == 0.0f ? 1.0f : std::pow (10.0f, bandDb / 20.0f);

    const auto shape = [J, h] (float dry, float low)
    {
        // tanh (3x) / 3 has slope 1 at zero, so quiet lows gain almost nothing; at low = 0.5 the
        // term is about -0.198 * h.
        const auto saturated = h == 0.0f ? 0.0f : h * (std::tanh (3.0f * low) / 3.0f - low);
        return dry + low * (J - 1.0f) + saturated;
    };

    left = shape (Ls, lowL);
    right = shape (Rs, lowR);
}

void LowEndShaper::reset() noexcept
{
    for (auto& s : shelf)
        s.reset();

    for (auto& band : lowBand)
        band.reset();

    fast = slow = 0.0f;

    for (auto* smoother : { &punch, &sustain, &harmonics })
        smoother->jump();
}

} // namespace kalvo::mastering
