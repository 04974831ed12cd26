#pragma once

#include "engine/AudioFileCache.h"

#include <map>

namespace kalvo::engine
{

class Engine;

/** What a file holds, read from its header. */
struct AudioFileInfo
{
    juce::File file;
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 lengthInSamples = 0;
    int bitsPerSample = 0;
    juce::String formatName;
    /** Why the file is unusable; empty for a usable file. */
    juce::String error;

    bool isValid() const noexcept { return error.isEmpty() && sampleRate > 0.0 && lengthInSamples > 0; }
    double getLengthInSeconds() const noexcept
    {
        return sampleRate > 0.0 ? (double) lengthInSamples / sampleRate : 0.0;
    }
};

/** The engine's audio files: their formats, the facts of each file (cached and
    read again when the file changes) and the cache of decoded audio that clips
    and readers play from.

    Message thread, or any thread but the audio thread.
*/
class AudioFileManager
{
public:
    explicit AudioFileManager (Engine&);
    ~AudioFileManager();

    /** The file's facts, from the cache when the file is unchanged. */
    AudioFileInfo getAudioFile (const juce::File&);

    /** Reads the file's facts again and drops decoded audio that no longer matches it. */
    void checkFileForChanges (const juce::File&);

    Engine& engine;
    juce::AudioFormatManager formatManager;
    AudioFileCache cache;

private:
    struct InfoEntry
    {
        AudioFileInfo info;
        juce::int64 fileSize = 0;
        juce::Time modified;
    };

    juce::CriticalSection lock;
    std::map<juce::String, InfoEntry> infos;

    AudioFileInfo readInfo (const juce::File&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileManager)
};

} // namespace kalvo::engine
