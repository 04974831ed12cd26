/*
 * Keeps whole decoded files in a map keyed by full path and hands out shared pointers to them, so
 * that readers of one file share one copy of its samples. A lookup compares the file's size and
 * modification time with those stored beside the audio, and decodes through AudioFileDecoder on a
 * mismatch. The lock guards the map, the use counter and the budget, but is free during decoding.
 * Readers hold their own pointer, so an entry can leave the map while they play.
 */
#include "engine/AudioFileCache.h"

#include "base/Logger.h"

namespace kalvo::engine
{

namespace
{
juce::int64 bytesOf (const AudioFileCache::Audio& audio)
{
    return audio.buffer == nullptr ? 0
                                   : (juce::int64) audio.buffer->getNumChannels() * audio.buffer->getNumSamples()
                                         * (juce::int64) sizeof (float);
}
} // namespace

AudioFileCache::AudioFileCache (juce::AudioFormatManager& f) : formats (f) {}

AudioFileCache::~AudioFileCache() = default;

AudioFileCache::Audio AudioFileCache::getAudio (const juce::File& file, juce::String& error)
{
    error.clear();
    const auto key = file.getFullPathName();
    // Size and time are taken before decoding. If the file is rewritten meanwhile, the entry
    // carries the old stamp, and the next lookup sees the difference and decodes again.
    const auto size = file.getSize();
    const auto modified = file.getLastModificationTime();

    {
        const juce::ScopedLock sl (lock);
        auto found = entries.find (key);

        if (found != entries.end() && found->second.fileSize == size && found->second.modified == modified
            && file.existsAsFile())
        {
            found->second.lastUsed = ++useCounter;
            return found->second.audio;
        }
    }

    // Decoding takes a while: outside the lock, so other files are not held up.
    auto decoded = AudioFileDecoder::decodeFile (file, formats, limits);

    if (! decoded.wasOk())
    {
        error = decoded.error;
        const juce::ScopedLock sl (lock);
        entries.erase (key);
        return {};
    }

    Entry entry;
    entry.audio.buffer = std::move (decoded.buffer);
    entry.audio.sampleRate = decoded.sampleRate;
    entry.fileSize = size;
    entry.modified = modified;

    const juce::ScopedLock sl (lock);
    entry.lastUsed = ++useCounter;
    // This second pointer raises the use count above one, so trimUnused cannot drop the new entry
    // even when it alone exceeds the budget.
    auto audio = entry.audio;
    entries[key] = std::move (entry);
    trimUnused();
    return audio;
}

std::unique_ptr<AudioFileCache::Reader> AudioFileCache::createReader (const juce::File& file)
{
    juce::String error;
    auto audio = getAudio (file, error);

    if (! audio.isValid())
    {
        KALVO_LOG_WARN ("Cannot read audio file: %s", error.toRawUTF8());
        return {};
    }

    return std::unique_ptr<Reader> (new Reader (std::move (audio)));
}

void AudioFileCache::releaseFile (const juce::File& file)
{
    const juce::ScopedLock sl (lock);
    entries.erase (file.getFullPathName());
}

void AudioFileCache::setMaxUnusedBytes (juce::int64 bytes)
{
    const juce::ScopedLock sl (lock);
    maxUnusedBytes = juce::jmax ((juce::int64) 0, bytes);
    trimUnused();
}

juce::int64 AudioFileCache::getCachedBytes() const
{
    const juce::ScopedLock sl (lock);
    juce::int64 total = 0;

    for (auto& [key, entry] : entries)
        total += bytesOf (entry.audio);

    return total;
}

void AudioFileCache::trimUnused()
{
    for (;;)
    {
        juce::int64 unused = 0;
        auto oldest = entries.end();

        for (auto it = entries.begin(); it != entries.end(); ++it)
        {
            if (it->second.audio.buffer.use_count() > 1)
                continue; // a clip or reader still plays it

            unused += bytesOf (it->second.audio);

            if (oldest == entries.end() || it->second.lastUsed < oldest->second.lastUsed)
                oldest = it;
        }

        if (unused <= maxUnusedBytes || oldest == entries.end())
            return;

        // One entry goes per pass and the sum is taken afresh. With a budget of 256 MB and unused
        // files of 100, 200 and 50 MB, oldest first, the first pass drops the 100 and the second
        // stops at 250.
        entries.erase (oldest);
    }
}

//==============================================================================
bool AudioFileCache::Reader::readSamples (float* const* destChannels, int numDestChannels, int destStartSample,
                                          int numSamples, int timeOutMs) noexcept
{
    juce::ignoreUnused (timeOutMs);
    const auto& source = *audio.buffer;
    const auto length = (juce::int64) source.getNumSamples();
    const auto sourceChannels = source.getNumChannels();

    for (int c = 0; c < numDestChannels; ++c)
    {
        auto* dest = destChannels[c];

        if (dest == nullptr)
            continue;

        dest += destStartSample;
        const auto* src = source.getReadPointer (juce::jmin (c, sourceChannels - 1));

        for (int i = 0; i < numSamples; ++i)
        {
            // The position may lie before or beyond the file: with 100 samples and a position of
            // 98, a read of 4 gives samples 98 and 99, then two zeros.
            const auto p = position + i;
            dest[i] = p >= 0 && p < length ? src[p] : 0.0f;
        }
    }

    position += numSamples;
    return true;
}

} // namespace kalvo::engine
