#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalvo::engine
{

/** A chorus: each channel read from a delay line whose time a sine LFO sweeps by
    the depth; the right LFO runs ahead of the left by width x 180 degrees.
    Settings glide. Audio thread after prepare (which allocates).
*/
class StereoChorus
{
public:
    struct Settings
    {
        float depthMs = 3.0f;
        float width = 0.5f;
        float speedHz = 1.0f;
        float mix = 0.5f;
    };

    void prepare (double sampleRate);
    void reset() noexcept;
    void setSettings (const Settings&) noexcept;
    void process (juce::AudioBuffer<float>&, int startSample, int numSamples) noexcept;

private:
    static constexpr float baseDelayMs = 8.0f;
    static constexpr float maxDepthMs = 20.0f;

    double sampleRate = 44100.0;
    juce::AudioBuffer<float> lines;
    int writePosition = 0;
    double lfoPhase = 0.0;
    float speedHz = 1.0f;
    juce::SmoothedValue<float> depthSamples, width, mix;
};

} // namespace kalvo::engine
