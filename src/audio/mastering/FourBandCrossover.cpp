/*
 * Splits the input in series: each stage takes a low band off and hands the rest to the next, so
 * the frequencies should ascend. Bands taken off early then pass all-pass sections for the later
 * splits they missed, which keeps all four in phase when summed.
 */
#include "audio/mastering/FourBandCrossover.h"

namespace kalvo::mastering
{

void FourBandCrossover::design (double sampleRate, float f0, float f1, float f2) noexcept
{
    const float f[3] = { f0, f1, f2 };

    for (size_t i = 0; i < 3; ++i)
    {
        lowPass[i].designLowPass (sampleRate, f[i]);
        highPass[i].designHighPass (sampleRate, f[i]);
    }

    makeAllPass (allPass1.k, sampleRate, f1);
    makeAllPass (allPass2a.k, sampleRate, f2);
    // Same coefficients but a separate section, because band 0 and band 1 each need their own
    // state.
    allPass2b.k = allPass2a.k;
}

FourBandCrossover::Bands FourBandCrossover::process (float x) noexcept
{
    const auto band0 = lowPass[0].process (x);
    const auto h0 = highPass[0].process (x);
    const auto band1 = lowPass[1].process (h0);
    const auto h1 = highPass[1].process (h0);
    const auto band2 = lowPass[2].process (h1);
    const auto band3 = highPass[2].process (h1);

    // band2 + band3 already has the all-pass phase of the f2 split, so band 1 needs only that one
    // and band 0 those of f1 and f2.
    const auto low = (float) allPass2a.process ((float) allPass1.process (band0));
    const auto lowMid = (float) allPass2b.process (band1);
    return { low, lowMid, band2, band3 };
}

void FourBandCrossover::reset() noexcept
{
    for (auto* f : { &lowPass, &highPass })
        for (auto& lr : *f)
            lr.reset();

    allPass1.reset();
    allPass2a.reset();
    allPass2b.reset();
}

void FourBandCrossover::copyCoefficientsFrom (const FourBandCrossover& other) noexcept
{
    for (size_t i = 0; i < 3; ++i)
    {
        lowPass[i].first.k = other.lowPass[i].first.k;
        lowPass[i].second.k = other.lowPass[i].second.k;
        highPass[i].first.k = other.highPass[i].first.k;
        highPass[i].second.k = other.highPass[i].second.k;
    }

    allPass1.k = other.allPass1.k;
    allPass2a.k = other.allPass2a.k;
    allPass2b.k = other.allPass2b.k;
}

} // namespace kalvo::mastering
