#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace kalvo::engine
{

/** What a whole-file decode accepts. Beyond these a file is refused with a
    message that says why, before any audio memory is taken. */
struct AudioFileLimits
{
    int maxChannels = 8;
    /** Decoded size: 512 MB of 32-bit samples, about 25 minutes of stereo at 44.1 kHz. */
    juce::int64 maxDecodedBytes = (juce::int64) 512 * 1024 * 1024;
    double minSampleRate = 1000.0, maxSampleRate = 768000.0;

    /** The largest file that can decode within maxDecodedBytes: no format read here
        stores a sample in more than 8 bytes, twice a decoded one, plus its headers. */
    juce::int64 maxFileBytes() const noexcept { return 2 * maxDecodedBytes + headerAllowanceBytes; }

    static constexpr juce::int64 headerAllowanceBytes = 1024 * 1024;
};

/** Decodes whole audio files (WAV, AIFF, FLAC, Ogg Vorbis, MP3) into memory as
    32-bit floats, refusing damaged and oversized ones with a reason: an empty
    file, a format no reader accepts, no audio, too many channels, an unusable
    sample rate, a header that promises more than the file holds, or more
    decoded audio than the limit allows. Only regular files are opened.

    Any thread except the audio thread: it reads files and allocates.
*/
class AudioFileDecoder
{
public:
    struct Result
    {
        /** The decoded audio, all channels; null when refused. */
        std::shared_ptr<juce::AudioBuffer<float>> buffer;
        double sampleRate = 0.0;
        /** Why the file was refused; empty on success. */
        juce::String error;

        bool wasOk() const noexcept { return buffer != nullptr && error.isEmpty(); }
    };

    /** The formats every decoder of the system reads. */
    static void registerFormats (juce::AudioFormatManager&);

    /** Why the file is not opened at all, before anything reads it: it is no regular
        file (a pipe would block the reader, a device never end) or it is larger than
        any file the limits let decode. Empty when it may be opened. */
    static juce::String checkFile (const juce::File&, const AudioFileLimits& = {});

    static Result decodeFile (const juce::File&, juce::AudioFormatManager&, const AudioFileLimits& = {});

    /** A reader of the file for those that read it themselves (streaming,
        thumbnails, exports): only a regular file within the limits' size is
        opened, checked on the opened file so that a pipe put in its place cannot
        block the opening. Null with the reason when it is refused or no format
        reads it. The formats must be registered. */
    static std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File&, juce::AudioFormatManager&,
                                                                juce::String& reason, const AudioFileLimits& = {});

    /** Decodes bytes held in memory; name is what messages call them. */
    static Result decodeData (const void* data, size_t numBytes, const juce::String& name, juce::AudioFormatManager&,
                              const AudioFileLimits& = {});

    /** Checks a reader against the limits; an error text, or empty when it may be decoded.
        sourceBytes is the size of the encoded data (for the check of the header's length). */
    static juce::String checkReader (const juce::AudioFormatReader&, juce::int64 sourceBytes, const juce::String& name,
                                     const AudioFileLimits& = {});

    /** Decodes all of a checked reader. */
    static Result decodeReader (juce::AudioFormatReader&, juce::int64 sourceBytes, const juce::String& name,
                                const AudioFileLimits& = {});
};

} // namespace kalvo::engine
