/*
 * Answers what an audio file holds by opening a reader on it, without decoding it whole, and
 * remembers the answer per path until the file's size or modification time changes. Refusals are
 * remembered in the same way. The lock guards the map of facts and is not held while a file is
 * read.
 */
#include "engine/AudioFileManager.h"
#include "engine/AudioFileDecoder.h"

namespace kalvo::engine
{

// The cache is given a reference to formatManager, which is declared before it and so is built
// first and destroyed after it.
AudioFileManager::AudioFileManager (Engine& e) : engine (e), cache (formatManager)
{
    AudioFileDecoder::registerFormats (formatManager);
}

AudioFileManager::~AudioFileManager() = default;

AudioFileInfo AudioFileManager::readInfo (const juce::File& file)
{
    AudioFileInfo info;
    info.file = file;

    if (! file.existsAsFile())
    {
        info.error = "'" + file.getFullPathName() + "' does not exist";
        return info;
    }

    if (file.getSize() <= 0)
    {
        info.error = "'" + file.getFileName() + "' is empty";
        return info;
    }

    juce::String refusal;
    const auto reader = AudioFileDecoder::openReader (file, formatManager, refusal);

    if (reader == nullptr)
    {
        info.error = refusal;
        return info;
    }

    info.sampleRate = reader->sampleRate;
    info.numChannels = (int) reader->numChannels;
    info.lengthInSamples = reader->lengthInSamples;
    info.bitsPerSample = (int) reader->bitsPerSample;
    info.formatName = reader->getFormatName();
    // The facts above stay filled in even when this check refuses the file, so callers must ask
    // isValid().
    info.error = AudioFileDecoder::checkReader (*reader, file.getSize(), file.getFileName(), cache.limits);
    return info;
}

AudioFileInfo AudioFileManager::getAudioFile (const juce::File& file)
{
    const auto key = file.getFullPathName();
    const auto size = file.getSize();
    const auto modified = file.getLastModificationTime();

    {
        const juce::ScopedLock sl (lock);
        auto found = infos.find (key);

        if (found != infos.end() && found->second.fileSize == size && found->second.modified == modified)
            return found->second.info;
    }

    InfoEntry entry { readInfo (file), size, modified };
    const juce::ScopedLock sl (lock);
    infos[key] = entry;
    return entry.info;
}

void AudioFileManager::checkFileForChanges (const juce::File& file)
{
    {
        const juce::ScopedLock sl (lock);
        infos.erase (file.getFullPathName());
    }

    const auto info = getAudioFile (file);

    // A file that changed but is still usable keeps its entry here; the cache compares size and
    // time itself on the next getAudio.
    if (! info.isValid())
        cache.releaseFile (file);
}

} // namespace kalvo::engine
