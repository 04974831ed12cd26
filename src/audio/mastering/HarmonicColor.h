#pragma once

#include "audio/mastering/DelayLine.h"
#include "audio/mastering/HalfBandOversampler.h"
#include "audio/mastering/ParameterSmoother.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

namespace kalvo::mastering
{

/** The Color module: a normalised tanh saturation (tanh(d x) / d) at the
    oversampled rate, with an optional hard clipper at -clip drive dBFS, blended
    with a latency-aligned dry copy. It keeps its latency when switched off, so
    switching it never moves the signal in time.

    prepare allocates (message thread); process allocates nothing.
*/
class HarmonicColor
{
public:
    /** Smoothers the engine owns and this module steps. */
    struct Controls
    {
        ParameterSmoother& enable;
        ParameterSmoother& drive; // linear
        ParameterSmoother& mix; // 0 to 1
        ParameterSmoother& clipDrive; // linear
        ParameterSmoother& clipOn; // 0 or 1
    };

    /** factor is 4 or 8; blocks of at most maximumBlockSize base-rate samples. */
    void prepare (int factor, int maximumBlockSize);

    /** Latency of the oversampler, in base-rate samples. */
    int getLatencySamples() const noexcept { return latency; }

    /** Processes the first `numSamples` samples of both channels in place. */
    void process (float* const* wet, int numSamples, Controls) noexcept;

    void reset() noexcept;

private:
    std::unique_ptr<HalfBandOversampler> oversampler;
    std::array<DelayLine, 2> dryDelay;
    juce::AudioBuffer<float> dry;
    int factor = 4, latency = 0;
};

} // namespace kalvo::mastering
