#pragma once

#include "audio/UtilityPlugin.h"
#include "audio/dromko/DromkoPlugin.h"
#include "audio/lirune/LirunePlugin.h"
#include "audio/tabora/TaboraPlugin.h"
#include "support/AudioMeasurements.h"
#include "support/StockPluginTestHelpers.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

namespace kalvo::test
{

using engine::stocktest::blockSize;
using engine::stocktest::noteOff;
using engine::stocktest::noteOn;
using engine::stocktest::renderPlugin;
using engine::stocktest::sampleRate;
using engine::stocktest::TimedMessage;

/** An engine that knows the built-in instruments and the utility, with one empty edit. */
struct InstrumentFixture : public engine::stocktest::StockPluginFixture
{
    InstrumentFixture()
    {
        auto& plugins = engine->getPluginManager();
        plugins.createBuiltInType<TaboraPlugin>();
        plugins.createBuiltInType<LirunePlugin>();
        plugins.createBuiltInType<DromkoPlugin>();
        plugins.createBuiltInType<UtilityPlugin>();
    }

    static void setParameter (engine::Plugin& plugin, const char* id, float value)
    {
        auto p = plugin.getAutomatableParameterByID (id);
        ASSERT_NE (p, nullptr) << id;
        p->setParameter (value, juce::sendNotification);
    }
};

inline double noteHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

inline int samplesAt (double seconds) { return (int) (seconds * sampleRate); }

/** The strongest frequency of channel 0 in a window, searched within ±20 % of a guess. */
inline double frequencyOf (const juce::AudioBuffer<float>& b, double from, double seconds, double guessHz)
{
    return engine::audiotest::dominantFrequency (b.getReadPointer (0, samplesAt (from)), samplesAt (seconds),
                                                 sampleRate, guessHz * 0.8, guessHz * 1.2);
}

/** Amplitude of one frequency in a window of a channel. */
inline double amplitudeOf (const juce::AudioBuffer<float>& b, int channel, double from, double seconds, double hz)
{
    return engine::audiotest::toneAmplitude (b.getReadPointer (channel, samplesAt (from)), samplesAt (seconds), hz,
                                             sampleRate);
}

/** RMS of channel 0 over 10 ms centred on a time. */
inline float rmsAround (const juce::AudioBuffer<float>& b, double t)
{
    return engine::audiotest::rms (b, 0, juce::jmax (0, samplesAt (t - 0.005)), samplesAt (0.01));
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;

    return true;
}

inline float peakOf (const juce::AudioBuffer<float>& b) { return engine::audiotest::peakAbs (b); }

inline float peakBetween (const juce::AudioBuffer<float>& b, double from, double to)
{
    float peak = 0.0f;

    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        peak = juce::jmax (peak, b.getMagnitude (ch, samplesAt (from), samplesAt (to) - samplesAt (from)));

    return peak;
}

/** The largest jump between neighbouring samples of channel 0 in a window. */
inline float largestStepBetween (const juce::AudioBuffer<float>& b, double from, double to)
{
    float largest = 0.0f;
    const float* d = b.getReadPointer (0);

    for (int i = juce::jmax (1, samplesAt (from)); i < samplesAt (to); ++i)
        largest = juce::jmax (largest, std::abs (d[i] - d[i - 1]));

    return largest;
}

/** Power spectrum of channel 0 from one time to another, averaged over half-overlapping
    Hann windows of 2^order samples; bin i is i x rate / 2^order Hz. */
inline std::vector<double> averagedSpectrum (const juce::AudioBuffer<float>& b, double from, double to, int order = 12)
{
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> window ((size_t) size, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<double> power ((size_t) size / 2, 0.0);
    std::vector<float> frame ((size_t) size * 2);
    int frames = 0;

    for (int start = samplesAt (from); start + size <= samplesAt (to); start += size / 2, ++frames)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        std::copy_n (b.getReadPointer (0, start), size, frame.begin());
        window.multiplyWithWindowingTable (frame.data(), (size_t) size);
        fft.performFrequencyOnlyForwardTransform (frame.data());

        for (size_t i = 0; i < power.size(); ++i)
            power[i] += (double) frame[i] * frame[i];
    }

    for (auto& p : power)
        p /= juce::jmax (1, frames);

    return power;
}

/** The frequency of the highest point of a spectrum between two frequencies. */
inline double peakFrequency (const std::vector<double>& power, double lowHz, double highHz, int order = 12)
{
    const double binHz = sampleRate / (1 << order);
    size_t best = (size_t) (lowHz / binHz);

    for (size_t i = best; i < power.size() && (double) i * binHz <= highHz; ++i)
        if (power[i] > power[best])
            best = i;

    return (double) best * binHz;
}

} // namespace kalvo::test
