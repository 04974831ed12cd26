/*
 * Builds waveform thumbnails and keeps their finished data in a list ordered by use.
 * createThumbnail hands the thumbnail a source whose hash is its key; setSource then asks the
 * cache for that key, which ends in loadNewThumb. On a miss the file is read, and the finished
 * thumbnail comes back through saveNewlyFinishedThumbnail. The entriesLock guards the list, since
 * storing and loading can happen on different threads.
 */
#include "ui/song/SongThumbnailCache.h"

#include "base/RegularFile.h"
#include "base/SampleStateIO.h"

namespace kalvo
{

namespace
{

/** A file read under the cache's own key. */
class KeyedFileSource : public juce::InputSource
{
public:
    KeyedFileSource (juce::File f, juce::int64 k) : file (std::move (f)), key (k) {}

    // Only regular files: a pipe in an audio reference's place would block the thumbnail's reader.
    juce::InputStream* createInputStream() override { return open (file); }

    juce::InputStream* createInputStreamFor (const juce::String& relatedItemPath) override
    {
        return open (file.getSiblingFile (relatedItemPath));
    }

    static juce::InputStream* open (const juce::File& f)
    {
        juce::String reason;
        // The caller of an InputSource deletes the stream it gets, so ownership is released here.
        return RegularFile::openStream (f, -1, reason).release();
    }

    juce::int64 hashCode() const override { return key; }

private:
    juce::File file;
    juce::int64 key;
};

} // namespace

// The base class keeps nothing of its own (each finished thumbnail moves into
// entries), so every lookup comes to loadNewThumb and the order of use is exact.
SongThumbnailCache::SongThumbnailCache() : juce::AudioThumbnailCache (1) { formats.registerBasicFormats(); }

SongThumbnailCache::~SongThumbnailCache() = default;

juce::int64 SongThumbnailCache::keyFor (const juce::File& file, const juce::String& sampleHash)
{
    // The prefixes keep a hash and a path from meeting as the same text: hash "ab" with size 1000
    // and time 5 gives "sample:ab:1000:5".
    const auto identity = sampleHash.isNotEmpty() ? "sample:" + sampleHash : "file:" + file.getFullPathName();
    return (identity + ":" + juce::String (file.getSize()) + ":"
            + juce::String (file.getLastModificationTime().toMilliseconds()))
        .hashCode64();
}

std::unique_ptr<juce::AudioThumbnail> SongThumbnailCache::createThumbnail (const song::PerformanceRevision& revision,
                                                                           juce::ChangeListener* listener)
{
    const auto& file = revision.audioFile;
    if (file == juce::File() || ! file.existsAsFile())
        return {};

    // The thumbnail keeps references to formats and to this cache, so both must outlive it.
    auto thumbnail = std::make_unique<juce::AudioThumbnail> (samplesPerThumbnailSample, formats, *this);
    if (listener != nullptr)
        thumbnail->addChangeListener (listener);

    // Without a stored hash the text is empty and keyFor falls back to the path.
    const auto key = keyFor (file, revision.audioReference[SampleStateIO::sampleHash].toString());
    if (! thumbnail->setSource (new KeyedFileSource (file, key)))
    {
        juce::Logger::writeToLog ("Song view: cannot read the audio of a clip (" + file.getFullPathName() + ")");
        return {};
    }
    return thumbnail;
}

std::vector<juce::int64> SongThumbnailCache::getStoredKeys() const
{
    const juce::ScopedLock sl (entriesLock);
    std::vector<juce::int64> keys;
    for (const auto& e : entries)
        keys.push_back (e.key);
    return keys;
}

void SongThumbnailCache::saveNewlyFinishedThumbnail (const juce::AudioThumbnailBase& thumbnail, juce::int64 hashCode)
{
    {
        const juce::ScopedLock sl (entriesLock);
        // Drops an older entry of the same key, so a key is in the list once.
        entries.remove_if ([hashCode] (const Entry& e) { return e.key == hashCode; });
        entries.push_front ({ hashCode, {} });
        juce::MemoryOutputStream out (entries.front().data, false);
        thumbnail.saveTo (out);
        while ((int) entries.size() > maxThumbnails)
            entries.pop_back();
    }
    // Called after entriesLock is released, because removeThumb takes the base class's own lock.
    removeThumb (hashCode);
}

bool SongThumbnailCache::loadNewThumb (juce::AudioThumbnailBase& thumbnail, juce::int64 hashCode)
{
    const juce::ScopedLock sl (entriesLock);
    const auto it =
        std::find_if (entries.begin(), entries.end(), [hashCode] (const Entry& e) { return e.key == hashCode; });
    if (it == entries.end())
    {
        ++misses;
        return false;
    }
    // Moves the node to the front without copying its data; eviction takes from the back.
    entries.splice (entries.begin(), entries, it);
    // The stream reads the entry's block in place, so the lock must be held until loadFrom
    // returns.
    juce::MemoryInputStream in (entries.front().data, false);
    thumbnail.loadFrom (in);
    ++hits;
    return true;
}

} // namespace kalvo
