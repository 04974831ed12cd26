/*
 * Loads an audio file whole into memory and remembers which file it came from. loadFromFile goes
 * from cheap checks on the file to checks on the opened header, and allocates and reads only once
 * those pass. It then records path, modification time and size, which isSameFileAs compares with
 * the file on disk.
 */
#include "engine/dsp/SamplerSound.h"

#include "engine/AudioFileDecoder.h"

namespace kalvo::engine
{

// A rate of zero or less becomes 44100, so getLengthSeconds never divides by zero.
SamplerSound::SamplerSound (juce::AudioBuffer<float> a, double rate)
    : audio (std::move (a)), sourceSampleRate (rate > 0.0 ? rate : 44100.0)
{
}

SamplerSound::Ptr SamplerSound::loadFromFile (const juce::File& file, juce::AudioFormatManager& formats,
                                              juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "Sample file not found: " + file.getFullPathName();
        return {};
    }

    if (const auto refusal = AudioFileDecoder::checkFile (file); refusal.isNotEmpty())
    {
        error = refusal;
        return {};
    }

    juce::String refusal;
    const auto reader = AudioFileDecoder::openReader (file, formats, refusal);

    if (reader == nullptr || reader->sampleRate <= 0.0)
    {
        error = "Unreadable sample file: " + file.getFullPathName();
        return {};
    }

    if (reader->sampleRate < minSampleRate || reader->sampleRate > maxSampleRate)
    {
        error = "Unsupported sample rate " + juce::String (reader->sampleRate) + " in " + file.getFullPathName();
        return {};
    }

    // At 48000 Hz the limit is 28,800,000 frames. Even at maxSampleRate it is 460,800,000, so the
    // length still fits the int cast in setSize.
    const auto maxFrames = (juce::int64) (maxLengthSeconds * reader->sampleRate);

    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > maxFrames)
    {
        error = "Sample file is empty or too long: " + file.getFullPathName();
        return {};
    }

    // Uncompressed formats cannot hold more frames than the file has bytes for; a
    // header that claims more is damaged (and would make us allocate for nothing).
    const auto formatName = reader->getFormatName();
    // 16-bit stereo gives 4 bytes, so a 4,000,000-byte file can hold at most 1,000,000 frames. The
    // minimum of 1 avoids dividing by zero when a sample has fewer than 8 bits.
    const auto bytesPerFrame = (juce::int64) juce::jmax (1u, reader->numChannels * (reader->bitsPerSample / 8));

    if ((formatName.startsWithIgnoreCase ("WAV") || formatName.startsWithIgnoreCase ("AIFF"))
        && reader->lengthInSamples > file.getSize() / bytesPerFrame)
    {
        error = "Sample file is damaged (its header claims more audio than it holds): " + file.getFullPathName();
        return {};
    }

    const int numChannels = (int) juce::jlimit (1u, 2u, reader->numChannels);
    juce::AudioBuffer<float> audio;

    // An accepted length can still need gigabytes: ten minutes of stereo floats at 768000 Hz take
    // about 3.7 GB.
    try
    {
        audio.setSize (numChannels, (int) reader->lengthInSamples);
    }
    catch (const std::bad_alloc&)
    {
        error = "Not enough memory to load the sample file " + file.getFullPathName();
        return {};
    }

    reader->read (&audio, 0, audio.getNumSamples(), 0, true, numChannels > 1);
    Ptr sound = new SamplerSound (std::move (audio), reader->sampleRate);
    sound->sourcePath = file.getFullPathName();
    sound->sourceModificationTime = file.getLastModificationTime();
    sound->sourceSize = file.getSize();
    return sound;
}

bool SamplerSound::isSameFileAs (const juce::String& path) const
{
    // A sound built straight from a buffer has no path and matches nothing.
    if (sourcePath.isEmpty() || path != sourcePath)
        return false;

    const juce::File file (path);
    return file.getLastModificationTime() == sourceModificationTime && file.getSize() == sourceSize;
}

} // namespace kalvo::engine
