#pragma once

#include "audio/mastering/LinkwitzRiley.h"

#include <array>
#include <cstddef>

namespace kalvo::mastering
{

/** Splits one channel into four bands with Linkwitz-Riley 4th-order filters at
    three frequencies; the lower bands pass all-pass sections so that the four
    bands sum to a flat magnitude. Audio thread; allocates nothing. */
class FourBandCrossover
{
public:
    using Bands = std::array<float, 4>; // low to high

    /** Frequencies are limited to [10 Hz, 0.45 x rate]. */
    void design (double sampleRate, float f0, float f1, float f2) noexcept;

    Bands process (float x) noexcept;

    void reset() noexcept;

    /** Takes the other network's coefficients and keeps this one's states. */
    void copyCoefficientsFrom (const FourBandCrossover&) noexcept;

private:
    std::array<LinkwitzRiley, 3> lowPass, highPass;
    BiquadSection allPass1, allPass2a, allPass2b;
};

} // namespace kalvo::mastering
