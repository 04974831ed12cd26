#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <numbers>
#include <vector>

// Test signals the mastering tests generate, and measurements on them.
namespace kalvo::mastering::test
{

/** One stretch of a stepped sine: a duration and a peak level (dBFS; -inf for silence). */
struct Segment
{
    double seconds;
    double levelDb;
};

/** A stereo (or mono) sine of one frequency whose level steps through the segments. */
inline juce::AudioBuffer<float> steppedSine (const std::vector<Segment>& segments, int channels = 2,
                                             double sampleRate = 48000.0, double hz = 1000.0)
{
    int total = 0;
    for (const auto& s : segments)
        total += (int) std::lround (s.seconds * sampleRate);

    juce::AudioBuffer<float> b (channels, total);
    int at = 0;

    for (const auto& s : segments)
    {
        const auto n = (int) std::lround (s.seconds * sampleRate);
        const auto amplitude = std::isfinite (s.levelDb) ? std::pow (10.0, s.levelDb / 20.0) : 0.0;

        for (int i = 0; i < n; ++i)
        {
            const auto v = (float) (amplitude * std::sin (2.0 * std::numbers::pi * hz * (at + i) / sampleRate));

            for (int c = 0; c < channels; ++c)
                b.setSample (c, at + i, v);
        }

        at += n;
    }

    return b;
}

/** A sine given as a fraction of the sample rate, a peak and a phase in degrees. */
inline juce::AudioBuffer<float> sineAtFraction (double fraction, double peak, double phaseDegrees, double seconds,
                                                double sampleRate = 48000.0, int channels = 2)
{
    const auto n = (int) std::lround (seconds * sampleRate);
    juce::AudioBuffer<float> b (channels, n);
    const auto phase = phaseDegrees * std::numbers::pi / 180.0;

    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
            b.setSample (c, i, (float) (peak * std::sin (2.0 * std::numbers::pi * fraction * i + phase)));

    return b;
}

/** A square wave of a frequency and peak (full scale by default). */
inline juce::AudioBuffer<float> squareWave (double hz, double seconds, float peak = 1.0f, double sampleRate = 48000.0)
{
    const auto n = (int) std::lround (seconds * sampleRate);
    juce::AudioBuffer<float> b (2, n);

    for (int i = 0; i < n; ++i)
    {
        const auto v = std::fmod (hz * i / sampleRate, 1.0) < 0.5 ? peak : -peak;
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }

    return b;
}

/** Something like a mix: a kick, a bass line, chords and noisy hats, with
    peaks far above its loudness, generated from a fixed seed. */
inline juce::AudioBuffer<float> programMaterial (double seconds, double sampleRate = 48000.0, int seed = 7)
{
    const auto n = (int) std::lround (seconds * sampleRate);
    juce::AudioBuffer<float> b (2, n);
    juce::Random random (seed);
    const auto beat = sampleRate * 0.5;
    const double chord[] = { 220.0, 277.18, 329.63, 440.0 };

    for (int i = 0; i < n; ++i)
    {
        const auto t = i / sampleRate;
        const auto inBeat = std::fmod ((double) i, beat) / sampleRate;
        const auto kick = 0.9 * std::exp (-inBeat * 18.0)
                          * std::sin (2.0 * std::numbers::pi * (50.0 + 80.0 * std::exp (-inBeat * 30.0)) * inBeat);
        const auto bass = 0.3 * std::sin (2.0 * std::numbers::pi * 55.0 * t) * (0.6 + 0.4 * std::sin (t * 3.0));
        double pad = 0.0;
        for (auto f : chord)
            pad += 0.08 * std::sin (2.0 * std::numbers::pi * f * t + f);
        const auto inHat = std::fmod ((double) i, beat * 0.5) / sampleRate;
        const auto hatL = 0.25 * std::exp (-inHat * 60.0) * (random.nextFloat() * 2.0 - 1.0);
        const auto hatR = 0.25 * std::exp (-inHat * 60.0) * (random.nextFloat() * 2.0 - 1.0);
        b.setSample (0, i, (float) (kick + bass + pad + hatL));
        b.setSample (1, i, (float) (kick + bass + pad * 0.9 + hatR));
    }

    return b;
}

/** The largest step between neighbouring samples of a channel in [from, to). */
inline float largestStep (const juce::AudioBuffer<float>& b, int channel, int from = 1, int to = -1)
{
    if (to < 0)
        to = b.getNumSamples();

    float worst = 0.0f;
    for (int i = std::max (1, from); i < to; ++i)
        worst = std::max (worst, std::abs (b.getSample (channel, i) - b.getSample (channel, i - 1)));

    return worst;
}

} // namespace kalvo::mastering::test

namespace kalvo::mastering::test
{

/** Two sines as mid and side: L = M + S, R = M - S. */
inline juce::AudioBuffer<float> midSide (double midHz, float midPeak, double sideHz, float sidePeak, double seconds,
                                         double sampleRate = 48000.0)
{
    const auto n = (int) std::lround (seconds * sampleRate);
    juce::AudioBuffer<float> b (2, n);

    for (int i = 0; i < n; ++i)
    {
        const auto m = midPeak * (float) std::sin (2.0 * std::numbers::pi * midHz * i / sampleRate);
        const auto s = sidePeak * (float) std::sin (2.0 * std::numbers::pi * sideHz * i / sampleRate);
        b.setSample (0, i, m + s);
        b.setSample (1, i, m - s);
    }

    return b;
}

/** Amplitude of one frequency in [from, to) of a signal given per sample. */
template <typename SampleAt>
double amplitudeOf (SampleAt sampleAt, double hz, int from, int to, double sampleRate = 48000.0)
{
    double s = 0.0, c = 0.0;

    for (int i = from; i < to; ++i)
    {
        const auto w = 2.0 * std::numbers::pi * hz * i / sampleRate;
        s += sampleAt (i) * std::sin (w);
        c += sampleAt (i) * std::cos (w);
    }

    return 2.0 * std::sqrt (s * s + c * c) / (to - from);
}

inline double channelAmplitude (const juce::AudioBuffer<float>& b, int channel, double hz, int from, int to)
{
    return amplitudeOf ([&] (int i) { return (double) b.getSample (channel, i); }, hz, from, to);
}

inline double sideAmplitude (const juce::AudioBuffer<float>& b, double hz, int from, int to)
{
    return amplitudeOf ([&] (int i) { return 0.5 * (b.getSample (0, i) - b.getSample (1, i)); }, hz, from, to);
}

inline double midAmplitude (const juce::AudioBuffer<float>& b, double hz, int from, int to)
{
    return amplitudeOf ([&] (int i) { return 0.5 * (b.getSample (0, i) + b.getSample (1, i)); }, hz, from, to);
}

inline double gainDb (double after, double before) { return 20.0 * std::log10 (after / before); }

} // namespace kalvo::mastering::test
