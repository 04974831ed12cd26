#pragma once

#include "audio/mastering/BlockFirFilter.h"
#include "audio/mastering/DelayLine.h"
#include "audio/mastering/HalfBandOversampler.h"
#include "audio/mastering/LookaheadGainStage.h"
#include "audio/mastering/ParameterSmoother.h"
#include "audio/mastering/TruePeakInterpolator.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

namespace kalvo::mastering
{

/** The true-peak limiter at the end of the chain. It raises the level by the
    drive and keeps the true peak under the ceiling with two look-ahead stages:
    one at the oversampled rate, limiting every oversampled sample to 0.1 dB
    below the ceiling, and one at the base rate after downsampling, limiting the
    inter-sample peaks a windowed-sinc interpolator finds to 0.15 dB below it.
    A latency-aligned dry copy lets it fade in and out without moving in time.

    Between the two stages a linear-phase lowpass takes out what lies near the
    Nyquist frequency (above 0.44 of the sample rate). There the inter-sample
    peaks depend on the reconstruction filter: a sharp one (a 16x resampler, a
    DAC) rings on an onset where a short interpolator does not. Without that band
    every good reconstruction agrees with the interpolator, so the peaks stay
    under the ceiling wherever they are measured. The interpolator works in 16
    phases, and its limit allows for what falls between them.

    prepare allocates (message thread); process allocates nothing.
*/
class Maximizer
{
public:
    struct Controls
    {
        ParameterSmoother& enable;
        ParameterSmoother& drive; // linear
        ParameterSmoother& ceiling; // linear
        ParameterSmoother& link; // 0 to 1
    };

    /** factor is 4 or 8; blocks of at most maximumBlockSize base-rate samples. */
    void prepare (double sampleRate, int factor, int maximumBlockSize);

    void setReleaseMs (float releaseMs) noexcept;

    /** Latency in base-rate samples, whether the module is on or not. */
    int getLatencySamples() const noexcept { return latency; }

    /** Processes the first `numSamples` samples of both channels in place and
        lowers `gainDb` to the largest reduction applied (scaled by the enable value). */
    void process (float* const* wet, int numSamples, Controls, float& gainDb) noexcept;

    void reset() noexcept;

private:
    double sampleRate = 48000.0;
    int factor = 4, lookahead = 0, shortWindow = 0, latency = 0;
    std::unique_ptr<HalfBandOversampler> oversampler;
    std::array<DelayLine, 2> dryDelay, lookaheadDelay, alignmentDelay;
    std::array<LookaheadGainStage, 2> stageA, stageB;
    std::array<TruePeakInterpolator, 2> interpolator;
    std::array<BlockFirFilter, 2> bandLimit;
    float interSampleLimit = 1.0f;
    juce::AudioBuffer<float> dry, bandLimited, interSamplePeaks, stageATargets;
    std::vector<float> ceilingPerSample, linkPerSample;
};

} // namespace kalvo::mastering
