/*
 * Builds a stereo oversampler with three stages for factor 8 and two for anything else.
 */
#include "audio/mastering/MasteringOversampler.h"

namespace kalvo::mastering
{

std::unique_ptr<HalfBandOversampler> makeMasteringOversampler (int factor, int maximumBlockSize)
{
    auto o = std::make_unique<HalfBandOversampler>();
    o->prepare (2, factor == 8 ? 3 : 2, maximumBlockSize);
    return o;
}

} // namespace kalvo::mastering
