/*
 * Decodes an audio file whole into a shared buffer and publishes it, with its rate, as a snapshot
 * for the plug-in. decode() works on the current audioFile and replaces the node's audio even when
 * it fails, while importAndDecode() changes the node only once the copy has decoded. Both pass a
 * good result to takeDecodedAudio(), which ends by publishing and refreshing the thumbnail.
 */
#include "composition/sampling/DecodedSampleNode.h"

#include "base/Logger.h"
#include "composition/sampling/SampleImport.h"
#include "engine/AudioFileDecoder.h"

namespace kalvo
{

DecodedSampleNode::~DecodedSampleNode() = default;

const juce::AudioBuffer<float>& DecodedSampleNode::getAudioBuffer() const noexcept
{
    // Static, so the reference handed out while there is no decoded audio outlives the call.
    static const juce::AudioBuffer<float> empty;
    return decodedAudio != nullptr ? *decodedAudio : empty;
}

void DecodedSampleNode::countNoteOn (const NoteEvent& e) noexcept
{
    if (e.isNoteOn)
        activityCount.fetch_add (1, std::memory_order_relaxed);
}

bool DecodedSampleNode::decode (juce::String& error)
{
    auto result = engine::AudioFileDecoder::decodeFile (audioFile, formatManager);
    const auto ok = result.wasOk();

    if (ok)
    {
        takeDecodedAudio (std::move (result));
        return true;
    }

    error = result.error;
    // An empty buffer, not null: the snapshot published through audioDecoded then no longer offers
    // the previous file's audio.
    decodedAudio = std::make_shared<const juce::AudioBuffer<float>>();
    KALVO_LOG_WARN ("%s: cannot use the audio of %s: %s", typeName, audioFile.getFullPathName().toRawUTF8(),
                    error.toRawUTF8());
    audioDecoded (false);
    refreshThumbnail (juce::File());
    return false;
}

void DecodedSampleNode::takeDecodedAudio (engine::AudioFileDecoder::Result result)
{
    // Buffer and rate must be set before audioDecoded, which puts both into the snapshot. Callers
    // set audioFile beforehand, since the thumbnail is made from it.
    decodedAudio = std::move (result.buffer);
    audioSampleRate = result.sampleRate;
    numChannels = decodedAudio->getNumChannels();
    audioDecoded (true);
    refreshThumbnail (audioFile);
}

void DecodedSampleNode::audioDecoded (bool)
{
    // Filled completely before the store, so whoever loads it sees a buffer and rate that belong
    // together. The buffer is shared, not copied.
    auto s = std::make_shared<NodeAudioSnapshot>();
    s->buffer = decodedAudio;
    s->sampleRate = audioSampleRate;
    s->soundingMask = soundingMask;
    audioSnapshot.store (std::move (s));
}

std::optional<bool> DecodedSampleNode::importAndDecode (const juce::File& source, const juce::String& logPrefix,
                                                        juce::String& error)
{
    const auto destination = SampleImport::importFile (*this, source, logPrefix, error);

    // Nullopt means no copy was made and importFile has set error; a copy that exists but does not
    // decode gives false instead.
    if (! destination.existsAsFile())
        return std::nullopt;

    // Decoded before anything changes: audio that cannot be used leaves the node as it was.
    auto result = engine::AudioFileDecoder::decodeFile (destination, formatManager);

    if (! result.wasOk())
    {
        error = result.error;
        KALVO_LOG_WARN ("%s: cannot use the audio of %s: %s", logPrefix.toRawUTF8(),
                        source.getFullPathName().toRawUTF8(), error.toRawUTF8());
        return false;
    }

    audioFile = destination;
    takeDecodedAudio (std::move (result));
    return true;
}

void DecodedSampleNode::loadAudioData (const void* data, int size, const juce::String& name)
{
    if (data == nullptr || size <= 0)
        return;

    juce::String error;
    const auto destination = SampleImport::importData (*this, data, (size_t) size, name, error);

    if (destination.existsAsFile())
    {
        audioFile = destination;
        decode (error);
    }
}

} // namespace kalvo
