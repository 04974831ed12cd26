#pragma once

#include "engine/dsp/StateVariableFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace kalvo::engine
{

/** A stereo two-pole low-, high- or band-pass filter (Butterworth Q; the band
    pass has unit gain at the centre). The cutoff glides exponentially and a
    change of mode crossfades, so neither clicks. Audio thread.
*/
class MultimodeFilter
{
public:
    /** Mode and frequency set before prepare apply at once, without a glide or crossfade. */
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** StateVariableFilter::lowPass, highPass or bandPass. */
    void setMode (int type) noexcept;
    void setFrequency (float hz) noexcept;

    void process (juce::AudioBuffer<float>&, int startSample, int numSamples) noexcept;

private:
    static constexpr int coefficientIntervalSamples = 16;

    void updateCoefficients() noexcept;

    double sampleRate = 44100.0;
    std::array<StateVariableFilter, 2> filters;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> frequency { 20000.0f };
    int mode = StateVariableFilter::lowPass;
    int previousMode = StateVariableFilter::lowPass;
    float modeBlend = 1.0f; // 1 once the change of mode is complete
    float modeBlendStep = 0.0f;
};

} // namespace kalvo::engine
