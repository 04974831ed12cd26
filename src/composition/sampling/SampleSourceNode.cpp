#include "composition/sampling/SampleSourceNode.h"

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
    thumbnail = std::make_unique<juce::AudioThumbnail> (thumbnailSamplesPerPixel, formatManager, thumbnailCache);
}

SampleSourceNode::~SampleSourceNode() = default;

void SampleSourceNode::refreshThumbnail (const juce::File& file)
{
    thumbnail->clear();
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));

    if (reader != nullptr)
        thumbnail->setSource (new juce::FileInputSource (file, false));
}

void SampleSourceNode::loadLibraryWave (const WaveLibraryEntry& entry)
{
    const auto bytes = readWaveLibraryEntry (entry);

    if (! bytes.isEmpty())
        loadAudioData (bytes.getData(), (int) bytes.getSize(), entry.displayName);
}

bool SampleSourceNode::restorePresetWave()
{
    const auto* entry = findWaveLibraryEntry (presetWaveId);

    if (entry == nullptr)
        return false;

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

    if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
        return juce::File (path);

    return {};
}

} // namespace kalvo
