#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>

namespace kalvo::test
{

/** The bytes of a file of the buffer in a format (WAV unless given). */
inline juce::MemoryBlock encodeAudio (const juce::AudioBuffer<float>& buffer, double sampleRate, int bitDepth = 16,
                                      juce::AudioFormat* format = nullptr)
{
    juce::WavAudioFormat wav;
    auto& chosen = format != nullptr ? *format : static_cast<juce::AudioFormat&> (wav);
    juce::MemoryBlock block;

    {
        auto* stream = new juce::MemoryOutputStream (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            chosen.createWriterFor (stream, sampleRate, (unsigned int) buffer.getNumChannels(), bitDepth, {}, 0));

        if (writer == nullptr)
        {
            delete stream;
            return {};
        }

        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    return block;
}

/** Writes the buffer as a WAV file (replacing one there); false on failure. */
inline bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                          int bitDepth = 16)
{
    const auto bytes = encodeAudio (buffer, sampleRate, bitDepth);
    return bytes.getSize() > 0 && file.replaceWithData (bytes.getData(), bytes.getSize());
}

/** A buffer of channels x frames whose samples come from a function of (channel, frame). */
inline juce::AudioBuffer<float> makeBuffer (int channels, int frames, const std::function<float (int, int)>& f)
{
    juce::AudioBuffer<float> b (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, f (c, i));

    return b;
}

/** A loop of evenly spaced tone bursts: `hits` bursts of burstSeconds at hz, the first at 0. */
inline juce::AudioBuffer<float> makeBurstLoop (double sampleRate, double loopSeconds, int hits, double hz,
                                               double burstSeconds = 0.06, float level = 0.5f)
{
    const auto frames = (int) std::lround (loopSeconds * sampleRate);
    const auto spacing = loopSeconds / hits;

    return makeBuffer (2, frames,
                       [=] (int, int i)
                       {
                           const auto t = i / sampleRate;
                           const auto inHit = std::fmod (t, spacing);
                           return inHit < burstSeconds
                                      ? level * (float) std::sin (juce::MathConstants<double>::twoPi * hz * inHit)
                                      : 0.0f;
                       });
}

/** Times (seconds) where the level of channel 0 rises above the threshold after at least gapSeconds below it. */
inline std::vector<double> findOnsets (const juce::AudioBuffer<float>& b, double sampleRate, float threshold,
                                       double gapSeconds = 0.05)
{
    std::vector<double> onsets;
    const auto gap = (int) (gapSeconds * sampleRate);
    int quiet = gap;

    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        if (std::abs (b.getSample (0, i)) > threshold)
        {
            if (quiet >= gap)
                onsets.push_back (i / sampleRate);

            quiet = 0;
        }
        else
        {
            ++quiet;
        }
    }

    return onsets;
}

} // namespace kalvo::test
