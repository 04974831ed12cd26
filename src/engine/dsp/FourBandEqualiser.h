#pragma once

#include "engine/dsp/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace kalvo::engine
{

/** Low shelf, two peaks and a high shelf, stereo. Band settings glide to their
    targets over a few tens of milliseconds; the filters are retuned every few
    samples while they move. Audio thread after prepare.
*/
class FourBandEqualiser
{
public:
    static constexpr int numBands = 4;

    struct Band
    {
        float frequencyHz = 1000.0f;
        float gainDb = 0.0f;
        float q = 0.5f;
    };

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Band 0 is the low shelf, 1 and 2 the peaks, 3 the high shelf. */
    void setBand (int band, Band target) noexcept;

    void process (juce::AudioBuffer<float>&, int startSample, int numSamples) noexcept;

private:
    static constexpr int retuneIntervalSamples = 16;
    static constexpr int maxChannels = 2;

    void retune (bool smoothing, int samplesToSkip) noexcept;

    double sampleRate = 44100.0;
    std::array<Band, numBands> targets {};
    std::array<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative>, numBands> frequency;
    std::array<juce::SmoothedValue<float>, numBands> gain, q;
    std::array<std::array<Biquad, numBands>, maxChannels> filters;
};

} // namespace kalvo::engine
