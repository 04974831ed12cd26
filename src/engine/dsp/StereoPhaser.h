#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace kalvo::engine
{

/** A phaser: a chain of first-order all-pass stages per channel whose corner a
    sine LFO sweeps exponentially; the chain's output is fed back and summed
    with the dry signal, which cuts moving notches into the spectrum.
    Settings glide. Audio thread.
*/
class StereoPhaser
{
public:
    static constexpr int numStages = 8;

    struct Settings
    {
        float depth = 0.5f; // 0..1, the sweep span
        float rateHz = 1.0f;
        float feedback = 0.7f; // 0..0.95
    };

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void setSettings (const Settings&) noexcept;
    void process (juce::AudioBuffer<float>&, int startSample, int numSamples) noexcept;

private:
    static constexpr float lowestHz = 100.0f;
    static constexpr float sweepOctaves = 7.0f;
    static constexpr int coefficientIntervalSamples = 8;

    double sampleRate = 44100.0;
    double lfoPhase = 0.0;
    float rateHz = 1.0f;
    juce::SmoothedValue<float> depth, feedback;
    std::array<std::array<float, numStages>, 2> stageState {};
    std::array<float, 2> lastOutput {};
    float coefficient = 0.0f;
};

} // namespace kalvo::engine
