#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace kalvo::mastering
{

/** Oversampling by 2 to the number of stages in cascaded 2x half-band
    equiripple FIR stages. It gives exactly the samples and the latency of
    juce::dsp::Oversampling with the same stages at maximum quality and integer
    latency: the same coefficients, each output sample summed tap by tap in the
    same order, and the same fractional compensation delay. What differs is the
    cost: each stage keeps its history in a linear buffer that moves once a
    block instead of every sample, and works out many output samples at once.

    prepare allocates (message thread); processSamplesUp, processSamplesDown and
    reset do not.
*/
class HalfBandOversampler
{
public:
    HalfBandOversampler();
    ~HalfBandOversampler();

    /** numStages 1 to 4; blocks of at most maximumBlockSize base-rate samples. */
    void prepare (int numChannels, int numStages, int maximumBlockSize);

    size_t getOversamplingFactor() const noexcept { return (size_t) 1 << numStages; }

    /** Base-rate samples, a whole number (the compensation delay included). */
    float getLatencyInSamples() const noexcept { return latency; }

    /** Upsamples the block; the result stays valid until the next call. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    /** Downsamples what processSamplesUp returned (as changed since) into output. */
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

    void reset() noexcept;

private:
    struct Stage;

    using HalfBandSums = void (*) (const float* oldest, const float* newest, const float* taps, int numTaps,
                                   float* sums, int numSamples) noexcept;

    std::vector<Stage> stages;
    std::vector<float> sums; // scratch: one stage's sums for a block, rounded up to whole groups
    HalfBandSums halfBandSums = nullptr; // chosen by prepare for the processor
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran> compensation { 8 };
    float latency = 0.0f, compensationDelay = 0.0f;
    int numChannels = 0, numStages = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalfBandOversampler)
};

} // namespace kalvo::mastering
