#pragma once

#include "mastering/AudioImport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <numbers>

namespace kalvo::mastering::test
{

/** A folder of its own below the system temporary folder, deleted with the object. */
struct ScratchFolder
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kalvo-mastering-" + juce::Uuid().toString());
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }
};

using SampleFunction = std::function<float (int channel, juce::int64 frame)>;

/** Writes a file of the format that the extension names (wav, aif, flac) from a sample function. */
inline bool writeAudioFile (const juce::File& file, double rate, int channels, juce::int64 frames,
                            const SampleFunction& sample, int bits = 32)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("aif;aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (file.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();

    juce::AudioBuffer<float> block (channels, 4096);
    for (juce::int64 p = 0; p < frames; p += 4096)
    {
        const int n = (int) std::min<juce::int64> (4096, frames - p);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                block.setSample (c, i, sample (c, p + i));
        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
            return false;
    }
    return true;
}

inline SampleFunction sineWave (double hz, double rate, float peak, double phase = 0.0)
{
    return [=] (int, juce::int64 i)
    { return peak * (float) std::sin (2.0 * std::numbers::pi * hz * (double) i / rate + phase); };
}

/** Program-like material: a chord of detuned saws with a kick every half second,
    its level moving over a few seconds, as floats within full scale. */
inline SampleFunction programMaterial (double rate, float level)
{
    return [=] (int channel, juce::int64 i)
    {
        const double t = (double) i / rate;
        double x = 0.0;
        for (double hz : { 110.0, 138.6, 164.8, 220.0 })
        {
            const double f = hz * (channel == 0 ? 1.0 : 1.003);
            x += 0.2 * (2.0 * std::fmod (t * f, 1.0) - 1.0);
        }
        const double beat = std::fmod (t, 0.5);
        x += 0.4 * std::exp (-beat * 18.0)
             * std::sin (2.0 * std::numbers::pi * (50.0 + 60.0 * std::exp (-beat * 30.0)) * beat);
        x *= 0.85 + 0.15 * std::sin (2.0 * std::numbers::pi * t / 7.0);
        return (float) (level * 0.5 * x);
    };
}

/** The whole file as floats; an empty buffer when it cannot be read. */
inline juce::AudioBuffer<float> readWhole (const juce::File& file, double* rate = nullptr)
{
    auto reader = openAudioReader (file);
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    if (rate != nullptr)
        *rate = reader->sampleRate;
    return b;
}

/** The bytes of a file. */
inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

/** Every file directly in the folder whose name contains the text. */
inline int filesContaining (const juce::File& folder, const juce::String& text)
{
    int n = 0;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        n += f.getFileName().contains (text) ? 1 : 0;
    return n;
}

} // namespace kalvo::mastering::test
