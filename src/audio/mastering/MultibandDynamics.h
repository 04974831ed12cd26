#pragma once

#include "audio/mastering/BandCompressor.h"
#include "audio/mastering/CrossfadingCrossover.h"
#include "audio/mastering/MasteringState.h"

#include <array>
#include <cstddef>

namespace kalvo::mastering
{

/** The Dynamics module: the single stereo-linked glue compressor, or four band
    compressors on the bands of a crossover, blended by the multiband smoother
    so that switching modes never steps. The glue keeps running in multiband
    mode, so its envelope stays warm. Audio thread; allocates nothing. */
class MultibandDynamics
{
public:
    void configure (double sampleRate, const MasteringState&, bool firstTime) noexcept;

    /** One stereo sample in place; `multiband` is the engine's multiband smoother.
        Returns the module's gain figure in dB. */
    float process (float& left, float& right, ParameterSmoother& multiband) noexcept;

    void reset() noexcept;

    float getGlueReductionDb() const noexcept { return glue.getGainReductionDb(); }
    float getBandReductionDb (int band) const noexcept { return bands[(size_t) band].getGainReductionDb(); }

private:
    BandCompressor glue;
    std::array<BandCompressor, numDynamicsBands> bands;
    std::array<CrossfadingCrossover, 2> crossover;
};

} // namespace kalvo::mastering
