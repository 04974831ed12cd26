#pragma once

#include "audio/mastering/BiquadCoefficients.h"

namespace kalvo::mastering
{

/** A second-order section with its state, in double precision (transposed
    direct form II). A new section is the identity. Audio thread. */
struct BiquadSection
{
    BiquadCoefficients k;
    double z1 = 0.0, z2 = 0.0;

    double process (double x) noexcept
    {
        const auto y = k.b0 * x + z1;
        z1 = k.b1 * x - k.a1 * y + z2;
        z2 = k.b2 * x - k.a2 * y;
        return y;
    }

    void reset() noexcept { z1 = z2 = 0.0; }
};

} // namespace kalvo::mastering
