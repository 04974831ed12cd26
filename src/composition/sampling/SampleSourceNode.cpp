/*
 * Keeps the state shared by nodes built on a single audio file: thumbnail, saved properties and
 * the step from a library wave to the subclass's loadAudioData. Loading is split with the
 * subclass: loadSampleSource fills the plain fields but only returns the file, so the caller
 * decides when audioFile changes. With a presetWaveId no file is returned; restorePresetWave
 * brings the audio back and must run after the id has been read.
 */
#include "composition/sampling/SampleSourceNode.h"

#include "base/Logger.h"
#include "base/RegularFileInputSource.h"
#include "composition/nodes/NodeTreeIds.h"
#include "engine/AudioFileDecoder.h"

namespace kalvo
{

namespace SampleSourceIds
{
static const juce::Identifier audioSampleRate ("audioSampleRate"), numChannels ("numChannels"),
    presetWaveId ("presetWaveId"), audioFile ("audioFile");
}

SampleSourceNode::SampleSourceNode (NodeType::Code type, const char* name) : CompositionNode (type), typeName (name)
{
    setName (typeName);
    engine::AudioFileDecoder::registerFormats (formatManager);
    // The thumbnail keeps references to formatManager and thumbnailCache, so both must stay
    // declared before it in the class and outlive it.
    thumbnail = std::make_unique<juce::AudioThumbnail> (thumbnailSamplesPerPixel, formatManager, thumbnailCache);
}

SampleSourceNode::~SampleSourceNode() = default;

void SampleSourceNode::refreshThumbnail (const juce::File& file)
{
    thumbnail->clear();
    juce::String refusal;

    // The reader is opened only as a test and dropped at once; a refused file leaves the thumbnail
    // empty. setSource takes ownership of the new input source.
    if (engine::AudioFileDecoder::openReader (file, formatManager, refusal) != nullptr)
        thumbnail->setSource (new RegularFileInputSource (file));
}

bool SampleSourceNode::loadLibraryWave (const WaveLibraryEntry& entry)
{
    const auto bytes = readWaveLibraryEntry (entry);

    if (bytes.isEmpty())
        return false;

    loadAudioData (bytes.getData(), (int) bytes.getSize(), entry.displayName);
    return true;
}

bool SampleSourceNode::restorePresetWave()
{
    const auto* entry = findWaveLibraryEntry (presetWaveId);

    if (entry == nullptr)
        return false;

    // The result tells whether the id is known, not whether its bytes could be read.
    loadLibraryWave (*entry);
    return true;
}

void SampleSourceNode::saveSampleSource (juce::ValueTree& tree) const
{
    tree.setProperty (NodeTreeIds::nodeType, typeName, nullptr);
    tree.setProperty (SampleSourceIds::audioSampleRate, audioSampleRate, nullptr);
    tree.setProperty (SampleSourceIds::numChannels, numChannels, nullptr);
    tree.setProperty (SampleSourceIds::presetWaveId, presetWaveId, nullptr);

    if (presetWaveId.isEmpty() && audioFile.existsAsFile())
        tree.setProperty (SampleSourceIds::audioFile, audioFile.getFullPathName(), nullptr);
}

juce::File SampleSourceNode::loadSampleSource (const juce::ValueTree& tree)
{
    audioSampleRate = tree.getProperty (SampleSourceIds::audioSampleRate, 44100.0);
    numChannels = tree.getProperty (SampleSourceIds::numChannels, 0);
    presetWaveId = tree.getProperty (SampleSourceIds::presetWaveId, juce::String()).toString();

    if (presetWaveId.isNotEmpty())
        return {};

    const auto path = tree.getProperty (SampleSourceIds::audioFile).toString();

    // The absolute check comes first because juce::File asserts on a relative path; a missing
    // property reads as an empty string and stops here too.
    if (! juce::File::isAbsolutePath (path) || ! juce::File (path).exists())
        return {};

    // A pipe there would block the load for ever, a device would never end.
    if (const auto refusal = engine::AudioFileDecoder::checkFile (juce::File (path)); refusal.isNotEmpty())
    {
        KALVO_LOG_WARN ("%s '%s': its audio file is not used: %s", typeName, name.toRawUTF8(), refusal.toRawUTF8());
        return {};
    }

    return juce::File (path);
}

} // namespace kalvo
