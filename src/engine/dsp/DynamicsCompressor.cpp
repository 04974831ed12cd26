/*
 * Measures the peak level of the key, or of the buffer itself without one, smooths the reduction
 * it calls for in dB, and applies that together with the make-up gain to at most two channels. The
 * attack and release coefficients depend on the sample rate, so prepare runs setSettings again and
 * belongs before process. The reduction carries over from block to block until reset.
 */
#include "engine/dsp/DynamicsCompressor.h"

#include "base/FiniteRange.h"
#include <cmath>

namespace kalvo::engine
{

namespace
{
constexpr double makeUpGlideSeconds = 0.02;
constexpr float silenceDb = -120.0f;

float coefficientFor (double sampleRate, float ms) noexcept
{
    // The share of the gap that remains after one sample: 10 ms at 44100 Hz is 441 samples, so exp
    // (-1 / 441), about 0.9977.
    return (float) std::exp (-1.0 / (limitFinite (0.01, 10000.0, (double) ms, 10.0) * 0.001 * sampleRate));
}
}

void DynamicsCompressor::prepare (double newRate) noexcept
{
    sampleRate = newRate;
    makeUp.reset (newRate, makeUpGlideSeconds);
    makeUp.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (settings.outputGainDb));
    setSettings (settings);
    reset();
}

void DynamicsCompressor::reset() noexcept { reductionDb = 0.0f; }

void DynamicsCompressor::setSettings (const Settings& newSettings) noexcept
{
    settings = newSettings;
    settings.thresholdGain = limitFinite (0.0001f, 1.0f, settings.thresholdGain, 1.0f);
    settings.ratioInverse = limitFinite (0.0f, 1.0f, settings.ratioInverse, 1.0f);
    // The make-up glide is multiplicative and cannot pass through a gain of 0, which
    // decibelsToGain returns at -100 dB and below; the floor of -48 dB stays clear of it.
    settings.outputGainDb = limitFinite (-48.0f, 48.0f, settings.outputGainDb, 0.0f);
    attackCoefficient = coefficientFor (sampleRate, settings.attackMs);
    releaseCoefficient = coefficientFor (sampleRate, settings.releaseMs);
    makeUp.setTargetValue (juce::Decibels::decibelsToGain (settings.outputGainDb));
}

void DynamicsCompressor::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                  const juce::AudioBuffer<float>* key) noexcept
{
    const int numChannels = juce::jmin (2, buffer.getNumChannels());

    if (numChannels == 0)
        return;

    const auto& detector = key != nullptr && key->getNumChannels() > 0 ? *key : buffer;
    const int numKeyChannels = juce::jmin (2, detector.getNumChannels());
    const int keyStart = startSample;

    // A key that ends before the range does leaves the block unprocessed, make-up gain included.
    if (keyStart + numSamples > detector.getNumSamples())
        return;

    const float thresholdDb = juce::Decibels::gainToDecibels (settings.thresholdGain, silenceDb);
    const float slope = 1.0f - settings.ratioInverse;

    auto* left = buffer.getWritePointer (0, startSample);
    auto* right = numChannels > 1 ? buffer.getWritePointer (1, startSample) : nullptr;
    const float* keyLeft = detector.getReadPointer (0, keyStart);
    const float* keyRight = numKeyChannels > 1 ? detector.getReadPointer (1, keyStart) : keyLeft;

    for (int s = 0; s < numSamples; ++s)
    {
        const float peak = juce::jmax (std::abs (keyLeft[s]), std::abs (keyRight[s]));
        const float levelDb = peak > 1.0e-6f ? 20.0f * std::log10 (peak) : silenceDb;
        // With a threshold of 0.1 (-20 dB) and a ratioInverse of 0.5, a peak of 1.0 (0 dB) asks
        // for 20 * 0.5 = 10 dB.
        const float wantedReduction = levelDb > thresholdDb ? (levelDb - thresholdDb) * slope : 0.0f;
        const float coefficient = wantedReduction > reductionDb ? attackCoefficient : releaseCoefficient;
        reductionDb = wantedReduction + coefficient * (reductionDb - wantedReduction);

        if (reductionDb < 1.0e-6f)
            reductionDb = 0.0f;

        // 6.0206 dB is a factor of two, so that much reduction gives 2^-1 = 0.5. One gain serves
        // both channels, which keeps the stereo image still.
        const float gain = std::exp2 (-reductionDb * (1.0f / 6.0206f)) * makeUp.getNextValue();
        left[s] *= gain;

        if (right != nullptr)
            right[s] *= gain;
    }
}

} // namespace kalvo::engine
