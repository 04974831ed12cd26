#pragma once

#include "audio/mastering/BiquadSection.h"
#include "audio/mastering/DynamicsBand.h"
#include "audio/mastering/ParameterSmoother.h"

#include <array>

namespace kalvo::mastering
{

/** A feed-forward compressor on the power envelope of the louder channel, with
    a soft knee, a limit on the gain reduction (range) and a smoothed makeup
    gain; its detector may be high-passed. Audio thread; allocates nothing. */
class BandCompressor
{
public:
    /** detectorHz 0 detects the signal unfiltered. */
    void configure (double sampleRate, const DynamicsBand&, float detectorHz, bool firstTime) noexcept;

    /** Compresses one stereo sample in place; returns the gain reduction in dB (<= 0). */
    float process (float& left, float& right) noexcept;

    /** Clears the envelope, the reduction and the detector states; the makeup jumps. */
    void reset() noexcept;

    float getGainReductionDb() const noexcept { return reductionDb; }

private:
    DynamicsBand band;
    float detectorFrequency = -1.0f;
    std::array<BiquadSection, 2> detector;
    float attack = 0.0f, release = 0.0f, envelope = 0.0f, reductionDb = 0.0f, quietPower = 0.0f;
    ParameterSmoother makeup;
};

} // namespace kalvo::mastering
