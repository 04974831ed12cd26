#pragma once

#include "audio/mastering/HalfBandOversampler.h"

#include <memory>

namespace kalvo::mastering
{

/** A stereo oversampler of the mastering chain (factor 4 or 8): half-band
    equiripple FIR stages at maximum quality with an integer latency, ready for
    blocks of up to maximumBlockSize samples. Allocates. */
std::unique_ptr<HalfBandOversampler> makeMasteringOversampler (int factor, int maximumBlockSize);

} // namespace kalvo::mastering
