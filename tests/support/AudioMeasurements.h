#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Measurements the stock plug-in tests make on rendered audio.
namespace kalvo::engine::audiotest
{

inline void fillSine (juce::AudioBuffer<float>& buffer, double hz, double sampleRate, float amplitude = 0.5f,
                      int start = 0, int num = -1)
{
    if (num < 0)
        num = buffer.getNumSamples() - start;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < num; ++i)
            buffer.setSample (ch, start + i,
                              amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate));
}

inline float rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int num)
{
    return buffer.getRMSLevel (channel, start, num);
}

inline float rmsDb (const juce::AudioBuffer<float>& buffer, int channel, int start, int num)
{
    return juce::Decibels::gainToDecibels (rms (buffer, channel, start, num), -200.0f);
}

/** Amplitude of one frequency in a stretch of a channel (Goertzel, Hann window). */
inline double toneAmplitude (const float* data, int num, double hz, double sampleRate)
{
    const double w = juce::MathConstants<double>::twoPi * hz / sampleRate;
    const double coefficient = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0, windowSum = 0.0;

    for (int i = 0; i < num; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (num - 1));
        windowSum += window;
        const double s0 = data[i] * window + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }

    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2.0 * std::sqrt (juce::jmax (0.0, power)) / windowSum;
}

/** The strongest frequency between two limits, searched in 1 Hz steps, then refined to 0.05 Hz. */
inline double dominantFrequency (const float* data, int num, double sampleRate, double lowHz, double highHz)
{
    double best = lowHz, bestAmp = -1.0;

    for (double hz = lowHz; hz <= highHz; hz += 1.0)
        if (const double a = toneAmplitude (data, num, hz, sampleRate); a > bestAmp)
        {
            bestAmp = a;
            best = hz;
        }

    const double centre = best;

    for (double hz = centre - 1.0; hz <= centre + 1.0; hz += 0.05)
        if (const double a = toneAmplitude (data, num, hz, sampleRate); a > bestAmp)
        {
            bestAmp = a;
            best = hz;
        }

    return best;
}

inline float peakAbs (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));

    return peak;
}

/** The largest jump between neighbouring samples: a click shows as a big one. */
inline float largestStep (const juce::AudioBuffer<float>& buffer, int channel)
{
    float largest = 0.0f;
    const float* d = buffer.getReadPointer (channel);

    for (int i = 1; i < buffer.getNumSamples(); ++i)
        largest = juce::jmax (largest, std::abs (d[i] - d[i - 1]));

    return largest;
}

/** The largest second difference: smooth signals keep it small, a jump shows as large as the jump. */
inline float largestBend (const juce::AudioBuffer<float>& buffer, int channel)
{
    float largest = 0.0f;
    const float* d = buffer.getReadPointer (channel);

    for (int i = 2; i < buffer.getNumSamples(); ++i)
        largest = juce::jmax (largest, std::abs (d[i] - 2.0f * d[i - 1] + d[i - 2]));

    return largest;
}

/** Adds a comb of 40 tones (spacing apart, each 0.01), starting at a sample index; moving notches
    show in it as a swinging amplitude of one tone. */
inline void addToneComb (juce::AudioBuffer<float>& b, int startSample, double sampleRate, double spacingHz = 150.0)
{
    for (int k = 1; k <= 40; ++k)
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.addSample (ch, i,
                             0.01f
                                 * (float) std::sin (juce::MathConstants<double>::twoPi * (spacingHz * k + 7.0)
                                                         * (startSample + i) / sampleRate
                                                     + k));
}

/** Spread in dB of one tone's amplitude over successive 40 ms windows, after the first 0.2 s. */
inline double amplitudeSwingDb (const juce::AudioBuffer<float>& b, int channel, double hz, double sampleRate)
{
    const int window = (int) (0.04 * sampleRate);
    double lo = 1.0e9, hi = 0.0;

    for (int start = (int) (0.2 * sampleRate); start + window <= b.getNumSamples(); start += window)
    {
        const double a = toneAmplitude (b.getReadPointer (channel, start), window, hz, sampleRate);
        lo = juce::jmin (lo, a);
        hi = juce::jmax (hi, a);
    }

    return juce::Decibels::gainToDecibels (hi / juce::jmax (lo, 1.0e-9));
}

} // namespace kalvo::engine::audiotest
