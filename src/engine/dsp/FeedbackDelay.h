#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalvo::engine
{

/** A stereo echo: each channel delayed by the set time, fed back into itself and
    mixed with the dry signal. Time, feedback and mix glide, so moving them does
    not click (a time change bends the pitch of the trail briefly, as tape does).
    Audio thread after prepare (which allocates).
*/
class FeedbackDelay
{
public:
    static constexpr double maxDelaySeconds = 5.0;

    /** Settings made before prepare apply from the first sample, without a glide. */
    void prepare (double sampleRate, int numChannels);
    void reset() noexcept;

    void setDelayMs (float) noexcept;
    void setFeedbackGain (float linearGain) noexcept; // below 1
    void setMix (float wetProportion) noexcept; // 0 = dry only, 1 = wet only

    void process (juce::AudioBuffer<float>&, int startSample, int numSamples) noexcept;

private:
    double sampleRate = 44100.0;
    juce::AudioBuffer<float> lines;
    int writePosition = 0;
    juce::SmoothedValue<float> delayMs, feedback, mix;
};

} // namespace kalvo::engine
