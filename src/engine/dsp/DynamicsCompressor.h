#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalvo::engine
{

/** A feed-forward peak compressor, stereo-linked, optionally keyed by another
    signal (sidechain). The gain reduction follows the key's level with separate
    attack and release times; the make-up gain glides. Audio thread.
*/
class DynamicsCompressor
{
public:
    struct Settings
    {
        float thresholdGain = 1.0f; // linear, 0.01..1
        float ratioInverse = 0.5f; // 1 / ratio: 0.5 is 2:1, 0 is a limiter
        float attackMs = 10.0f;
        float releaseMs = 100.0f;
        float outputGainDb = 0.0f;
    };

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void setSettings (const Settings&) noexcept;

    /** Compresses [startSample, startSample + numSamples) of the buffer in place.
        key, when given, holds the detector signal at the same sample range. */
    void process (juce::AudioBuffer<float>&, int startSample, int numSamples,
                  const juce::AudioBuffer<float>* key) noexcept;

    /** The gain reduction of the last processed sample, in dB (0 or negative). */
    float getGainReductionDb() const noexcept { return -reductionDb; }

private:
    double sampleRate = 44100.0;
    Settings settings;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    float reductionDb = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> makeUp;
};

} // namespace kalvo::engine
