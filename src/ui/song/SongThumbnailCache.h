#pragma once

#include "song/performances/PerformanceRevision.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <list>
#include <memory>

namespace kalvo
{

/** The song view's waveform thumbnails: a juce::AudioThumbnailCache whose
    finished thumbnails are kept here, at most maxThumbnails of them, the least
    recently used going first. A thumbnail is keyed by its sample-store hash (or
    its path) with the file's size and modification time, so a file replaced on
    disk is read again while the same audio under another revision is not.

    Thumbnails read their audio on the cache's thread; the message thread only
    opens a file's header when a thumbnail is created. */
class SongThumbnailCache : public juce::AudioThumbnailCache
{
public:
    static constexpr int maxThumbnails = 24;
    static constexpr int samplesPerThumbnailSample = 512;

    SongThumbnailCache();
    ~SongThumbnailCache() override;

    /** A thumbnail of the performance's audio, loading in the background and
        telling the listener as it goes; null when the performance has no audio
        file or the file is missing or unreadable. */
    std::unique_ptr<juce::AudioThumbnail> createThumbnail (const song::PerformanceRevision&, juce::ChangeListener*);

    /** The key of a file's thumbnail: the sample hash when there is one, else the path, with the file's
        size and modification time. */
    static juce::int64 keyFor (const juce::File&, const juce::String& sampleHash);

    /** The keys of the stored thumbnails, the most recently used first. */
    std::vector<juce::int64> getStoredKeys() const;
    /** How many thumbnails were made from stored data, and how many had to read their file. */
    int getHits() const noexcept { return hits; }
    int getMisses() const noexcept { return misses; }

    juce::AudioFormatManager& getFormats() noexcept { return formats; }

private:
    void saveNewlyFinishedThumbnail (const juce::AudioThumbnailBase&, juce::int64 hashCode) override;
    bool loadNewThumb (juce::AudioThumbnailBase&, juce::int64 hashCode) override;

    struct Entry
    {
        juce::int64 key;
        juce::MemoryBlock data;
    };

    juce::AudioFormatManager formats;
    juce::CriticalSection entriesLock;
    std::list<Entry> entries;
    std::atomic<int> hits { 0 }, misses { 0 };

    JUCE_DECLARE_NON_COPYABLE (SongThumbnailCache)
};

} // namespace kalvo
