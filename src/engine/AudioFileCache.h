#pragma once

#include "engine/AudioFileDecoder.h"

#include <map>
#include <memory>

namespace kalvo::engine
{

/** Decoded audio of files, shared by every reader and clip that plays them.
    A file is decoded whole the first time it is asked for (refused beyond the
    limits, with a reason) and decoded again when its size or modification time
    changed. Audio nobody holds any more is kept up to a memory budget, the
    least recently used going first.

    Threads: any except the audio thread (lookups decode and allocate). What it
    hands out is immutable, so the audio thread may read a buffer it was given.
*/
class AudioFileCache
{
public:
    /** A decoded file: all its channels at its own sample rate. */
    struct Audio
    {
        std::shared_ptr<const juce::AudioBuffer<float>> buffer;
        double sampleRate = 0.0;

        bool isValid() const noexcept { return buffer != nullptr && buffer->getNumSamples() > 0; }
    };

    explicit AudioFileCache (juce::AudioFormatManager&);
    ~AudioFileCache();

    /** The file's audio, decoding it when it is not cached or changed; invalid, with error set, when refused. */
    Audio getAudio (const juce::File&, juce::String& error);

    /** Reads one file's audio from a position, as a stream would. */
    class Reader
    {
    public:
        double getSampleRate() const noexcept { return audio.sampleRate; }
        int getNumChannels() const noexcept { return audio.buffer->getNumChannels(); }
        juce::int64 getLengthInSamples() const noexcept { return audio.buffer->getNumSamples(); }

        void setReadPosition (juce::int64 samplePosition) noexcept { position = samplePosition; }
        juce::int64 getReadPosition() const noexcept { return position; }

        /** Copies numSamples from the read position into the channels (a file with fewer
            channels repeats its last one; samples outside the file are zeros) and moves on.
            The audio is in memory once the reader exists, so a read never waits: the time-out
            is only the longest it may. Real-time safe. */
        bool readSamples (float* const* destChannels, int numDestChannels, int destStartSample, int numSamples,
                          int timeOutMs) noexcept;

    private:
        friend class AudioFileCache;
        explicit Reader (Audio a) : audio (std::move (a)) {}

        Audio audio;
        juce::int64 position = 0;
    };

    /** A reader of the file, or null (with the reason logged) when it cannot be decoded. */
    std::unique_ptr<Reader> createReader (const juce::File&);

    /** Forgets the file's decoded audio; holders keep theirs. */
    void releaseFile (const juce::File&);

    /** Bytes of decoded audio that nobody holds kept for a later request. */
    void setMaxUnusedBytes (juce::int64);
    juce::int64 getCachedBytes() const;

    AudioFileLimits limits;

private:
    struct Entry
    {
        Audio audio;
        juce::int64 fileSize = 0;
        juce::Time modified;
        juce::uint32 lastUsed = 0;
    };

    juce::AudioFormatManager& formats;
    juce::CriticalSection lock;
    std::map<juce::String, Entry> entries;
    juce::uint32 useCounter = 0;
    juce::int64 maxUnusedBytes = (juce::int64) 256 * 1024 * 1024;

    void trimUnused();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileCache)
};

} // namespace kalvo::engine
