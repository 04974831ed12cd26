#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace kalvo
{

/** The chorus of the built-in synths: each channel read back from its own
    4096-sample delay line at a centre delay of 400 samples, swept by
    ±300 x depth samples, left and right in quadrature, mixed in by the wet share.
    Audio thread after prepare; the lines are fixed arrays.
*/
class StereoChorus
{
public:
    static constexpr int lineLength = 4096;
    static constexpr double centreDelaySamples = 400.0, sweepSamples = 300.0;

    /** Stores the rate and clears the lines. */
    void prepare (double sampleRate) noexcept;

    /** Rate in Hz, depth and mix 0..1; buffers of fewer than two channels pass unchanged. */
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, float rateHz, float depth,
                  float mix) noexcept;

private:
    std::array<float, lineLength> left {}, right {};
    int writeIndex = 0;
    double phase = 0.0;
    double sampleRate = 44100.0;
};

} // namespace kalvo
