#pragma once

#include "composition/nodes/CompositionNode.h"
#include "composition/sampling/WaveLibrary.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace kalvo
{

/** The shared part of the nodes that play one audio file (Waveform, Slicer,
    Granular): the file copied into the waves folder, its sample rate and
    channel count, the library wave it may come from, the thumbnail, and the
    saved keys for all of these.

    A node with a library wave (presetWaveId) saves no file: after a load the
    project calls restorePresetWave, which hands the wave's bytes to
    loadAudioData.

    Message thread.
*/
class SampleSourceNode : public CompositionNode
{
    KALVO_CLASS_TAG (SampleSourceNode, CompositionNode)
public:
    ~SampleSourceNode() override;

    /** Writes bytes as name + ".wav" into the waves folder and takes them as the node's audio;
        nothing for no data. */
    virtual void loadAudioData (const void* data, int size, const juce::String& name) = 0;
    /** Hands the entry's file bytes, or its built-in bytes, to loadAudioData with its display name;
        false, with the node unchanged, when there are none (a file that cannot be read). */
    bool loadLibraryWave (const WaveLibraryEntry&);
    /** Loads the library wave presetWaveId names; false when it is empty or unknown. */
    bool restorePresetWave();

    /** "Waveform", "Slicer" or "Granular": the saved node type. */
    const char* getTypeName() const noexcept { return typeName; }

    juce::AudioThumbnail& getThumbnail() noexcept { return *thumbnail; }
    /** Clears the thumbnail and points it at the file when a reader accepts it. */
    void refreshThumbnail (const juce::File&);

    double audioSampleRate = 44100.0;
    int numChannels = 0;
    juce::String presetWaveId;
    juce::File audioFile;

    static constexpr int thumbnailSamplesPerPixel = 512;

protected:
    /** typeName is the saved node type and the node's first name. */
    SampleSourceNode (NodeType::Code, const char* typeName);

    /** Writes the node type, the sample rate, the channel count, presetWaveId and, for a
        node without a library wave, the file. */
    void saveSampleSource (juce::ValueTree&) const;
    /** Reads what saveSampleSource wrote but the file; returns the saved file when the node
        has no library wave and the file exists, else a default File. */
    juce::File loadSampleSource (const juce::ValueTree&);

    const char* const typeName;
    juce::AudioFormatManager formatManager;

private:
    juce::AudioThumbnailCache thumbnailCache { 1 };
    std::unique_ptr<juce::AudioThumbnail> thumbnail;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleSourceNode)
};

} // namespace kalvo
