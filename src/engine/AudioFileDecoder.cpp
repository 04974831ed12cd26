/*
 * Turns an encoded file or memory block into one float buffer, or into an error text that says why
 * it was refused. decodeFile passes through checkFile and openReader, decodeData wraps its bytes
 * in a stream, and both end in decodeReader, which runs checkReader before it allocates. Errors
 * travel as strings: an empty one means go on, and a result has a buffer only when the whole of
 * the audio was decoded. No state is kept between calls; the format manager belongs to the caller,
 * and decodeFile and decodeData fill it if it holds no formats.
 */
#include "engine/AudioFileDecoder.h"

#include "base/RegularFile.h"

#include <limits>
#include <new>

namespace kalvo::engine
{

namespace
{
constexpr int decodeChunkFrames = 1 << 16;

// 90 seconds reads as "1.5 minutes", 12.5 seconds as "12.50 seconds".
juce::String describeSeconds (double seconds)
{
    if (seconds >= 60.0)
        return juce::String (seconds / 60.0, 1) + " minutes";

    return juce::String (seconds, 2) + " seconds";
}

// These formats are taken to store a fixed number of bytes per frame, which lets checkReader
// compare the header's length with the file's size.
bool isUncompressedPcm (const juce::AudioFormatReader& reader)
{
    const auto format = reader.getFormatName();
    return format.startsWithIgnoreCase ("WAV") || format.startsWithIgnoreCase ("AIFF");
}
} // namespace

void AudioFileDecoder::registerFormats (juce::AudioFormatManager& manager)
{
    // Registering the basic formats twice would list each of them twice, so a manager that already
    // knows a format is left as it is.
    if (manager.getNumKnownFormats() == 0)
        manager.registerBasicFormats();
}

juce::String AudioFileDecoder::checkReader (const juce::AudioFormatReader& reader, juce::int64 sourceBytes,
                                            const juce::String& name, const AudioFileLimits& limits)
{
    const auto quoted = "'" + name + "'";
    const auto channels = (int) reader.numChannels;
    const auto rate = reader.sampleRate;
    const auto frames = reader.lengthInSamples;

    if (channels < 1)
        return quoted + " has no audio channels";

    if (channels > limits.maxChannels)
        return quoted + " has " + juce::String (channels) + " channels; Kalvo reads files of up to "
               + juce::String (limits.maxChannels);

    // NaN fails both comparisons, so it needs its own test. The rate must be checked before the
    // messages below divide by it.
    if (! std::isfinite (rate) || rate < limits.minSampleRate || rate > limits.maxSampleRate)
        return quoted + " has an unusable sample rate (" + juce::String (rate) + " Hz)";

    if (frames <= 0)
        return quoted + " holds no audio";

    if (isUncompressedPcm (reader) && reader.bitsPerSample > 0)
    {
        // Bits are rounded up to whole bytes: 24-bit stereo takes 2 * 3 = 6 bytes per frame.
        const auto bytesPerFrame = (juce::int64) channels * (juce::int64) ((reader.bitsPerSample + 7) / 8);

        // Dividing the file size avoids multiplying a frame count taken from the header, which
        // could overflow. A 16-bit stereo file of 300000 bytes holds at most 75000 frames, so a
        // header that claims 100000 is refused. The size includes the headers, so the bound is a
        // little generous.
        if (frames > sourceBytes / juce::jmax ((juce::int64) 1, bytesPerFrame))
            return quoted + " is damaged or cut short: its header promises " + describeSeconds ((double) frames / rate)
                   + " of audio, but the file holds at most "
                   + describeSeconds ((double) (sourceBytes / bytesPerFrame) / rate);
    }

    // Computed in double because a huge frame count could overflow a 64-bit integer. The second
    // test below keeps the count within int, which decodeReader casts it to.
    const auto decodedBytes = (double) frames * channels * (double) sizeof (float);

    if (decodedBytes > (double) limits.maxDecodedBytes || frames > (juce::int64) std::numeric_limits<int>::max())
        return quoted + " is too large to load: " + describeSeconds ((double) frames / rate) + " of "
               + juce::String (channels) + "-channel audio (the limit is "
               + juce::String (limits.maxDecodedBytes / (1024 * 1024)) + " MB decoded)";

    return {};
}

AudioFileDecoder::Result AudioFileDecoder::decodeReader (juce::AudioFormatReader& reader, juce::int64 sourceBytes,
                                                         const juce::String& name, const AudioFileLimits& limits)
{
    Result result;
    result.error = checkReader (reader, sourceBytes, name, limits);

    if (result.error.isNotEmpty())
        return result;

    const auto channels = (int) reader.numChannels;
    const auto frames = (int) reader.lengthInSamples;

    try
    {
        auto buffer = std::make_shared<juce::AudioBuffer<float>> (channels, frames);
        juce::HeapBlock<float*> pointers ((size_t) channels);

        // The last chunk may be shorter: 150000 frames are read as 65536, 65536 and 18928. A
        // failure in the third at 44.1 kHz is reported as past 2.97 seconds.
        for (int start = 0; start < frames; start += decodeChunkFrames)
        {
            const auto count = juce::jmin (decodeChunkFrames, frames - start);

            for (int c = 0; c < channels; ++c)
                pointers[c] = buffer->getWritePointer (c, start);

            if (! reader.read (pointers.get(), channels, start, count))
            {
                result.error =
                    "'" + name + "' could not be decoded past " + describeSeconds (start / reader.sampleRate);
                return result;
            }
        }

        // A decoder may hand back values that are not numbers from damaged data.
        for (int c = 0; c < channels; ++c)
        {
            auto* data = buffer->getWritePointer (c);

            for (int i = 0; i < frames; ++i)
                if (! std::isfinite (data[i]))
                    data[i] = 0.0f;
        }

        // Handed over only now, so an earlier return or exception leaves the result without a
        // buffer.
        result.buffer = std::move (buffer);
        result.sampleRate = reader.sampleRate;
    }
    catch (const std::bad_alloc&)
    {
        result.error = "'" + name + "' is too large to load: not enough memory";
    }

    return result;
}

juce::String AudioFileDecoder::checkFile (const juce::File& file, const AudioFileLimits& limits)
{
    if (! file.exists())
        return "'" + file.getFullPathName() + "' does not exist";

    const auto reason = RegularFile::checkReadable (file, limits.maxFileBytes());
    return reason.isEmpty() ? juce::String() : "'" + file.getFileName() + "' cannot be used: " + reason;
}

AudioFileDecoder::Result AudioFileDecoder::decodeFile (const juce::File& file, juce::AudioFormatManager& formats,
                                                       const AudioFileLimits& limits)
{
    Result result;
    const auto name = file.getFileName();
    result.error = checkFile (file, limits);

    if (result.error.isNotEmpty())
        return result;

    const auto size = file.getSize();

    if (size <= 0)
    {
        result.error = "'" + name + "' is empty";
        return result;
    }

    registerFormats (formats);
    const auto reader = openReader (file, formats, result.error, limits);

    if (reader == nullptr)
        return result;

    return decodeReader (*reader, size, name, limits);
}

std::unique_ptr<juce::AudioFormatReader> AudioFileDecoder::openReader (const juce::File& file,
                                                                       juce::AudioFormatManager& formats,
                                                                       juce::String& reason,
                                                                       const AudioFileLimits& limits)
{
    auto stream = RegularFile::openStream (file, limits.maxFileBytes(), reason);

    if (stream == nullptr)
    {
        reason = "'" + file.getFileName() + "' cannot be used: " + reason;
        return {};
    }

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    // Success clears the reason, since decodeFile passes its result's error here and wasOk()
    // requires it to be empty.
    if (reader == nullptr)
        reason =
            "'" + file.getFileName() + "' is not an audio file Kalvo can read (WAV, AIFF, FLAC, Ogg Vorbis or MP3)";
    else
        reason = {};

    return reader;
}

AudioFileDecoder::Result AudioFileDecoder::decodeData (const void* data, size_t numBytes, const juce::String& name,
                                                       juce::AudioFormatManager& formats, const AudioFileLimits& limits)
{
    Result result;

    if (data == nullptr || numBytes == 0)
    {
        result.error = "'" + name + "' is empty";
        return result;
    }

    registerFormats (formats);
    // The stream does not copy the bytes (the false), so data must stay valid until this call
    // returns; the reader is gone by then.
    auto stream = std::make_unique<juce::MemoryInputStream> (data, numBytes, false);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr)
    {
        result.error = "'" + name + "' is not an audio file Kalvo can read (WAV, AIFF, FLAC, Ogg Vorbis or MP3)";
        return result;
    }

    return decodeReader (*reader, (juce::int64) numBytes, name, limits);
}

} // namespace kalvo::engine
