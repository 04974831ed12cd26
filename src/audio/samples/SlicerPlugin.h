#pragma once

#include "audio/samples/SampleSourcePlugin.h"

#include <array>

namespace kalvo
{

/** Plays the slices of a slicer node's audio from notes ("kalvo_slicer").

    Note 48 plays slice 0, 49 slice 1 and so on; notes past the last slice wrap
    round to slice 0 an octave up (twice the speed), notes below 48 wrap down
    at half the speed per wrap. Up to eight slices sound at once: a ninth note
    steals the voice furthest through its slice; a note-off fades its voices
    out over 64 samples; all-notes-off silences at once. The audio and slice
    starts come from the node's snapshot; the slice set that sounds is written
    into the snapshot's counter after every block. The plug-in replaces the
    audio that reaches it.

    Notes arrive through the plug-in's MIDI queue (note router, note preview)
    and the block's MIDI; all of them act at the start of the block. The
    snapshot arrives through setAudioSnapshot (SampleSourcePlugin).
*/
class SlicerPlugin : public SampleSourcePlugin
{
    KALVO_CLASS_TAG (SlicerPlugin, SampleSourcePlugin)
public:
    explicit SlicerPlugin (const engine::PluginCreationInfo&);
    ~SlicerPlugin() override;

    static constexpr const char* xmlTypeName = "kalvo_slicer";
    static constexpr int numVoices = 8;
    static constexpr int releaseSamples = 64;
    static constexpr int firstSliceNote = 48;

    juce::String getName() const override { return "Slicer"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getSelectableDescription() override { return "Slicer Plugin"; }

    void initialise (const engine::PluginInitialisationInfo&) override;
    void applyToBuffer (const engine::PluginRenderContext&) noexcept override;

    //==============================================================================
    /** The slice count of the last snapshot handed over. */
    int getNumSlices() const;

    /** The slice and speed a note plays with numSlices slices (numSlices > 0). */
    struct NoteSlice
    {
        int slice = 0;
        double rate = 1.0;
    };
    static NoteSlice sliceForNote (int note, int numSlices) noexcept;

    /** Voices sounding after the last block. */
    int getNumActiveVoices() const noexcept { return activeVoices.load (std::memory_order_relaxed); }

private:
    struct SliceVoice
    {
        bool active = false;
        int sliceIndex = -1;
        juce::int64 startSample = 0, endSample = 0;
        double rate = 1.0;
        double position = 0.0; // samples from startSample
        float gain = 1.0f;
        int note = -1;
        bool releasing = false;
        int releaseCounter = 0;
    };

    void handleMessage (const juce::MidiMessage&, const NodeAudioSnapshot&) noexcept override;
    void startVoice (int note, float velocity, const NodeAudioSnapshot&) noexcept;
    void renderVoice (SliceVoice&, const NodeAudioSnapshot&, juce::AudioBuffer<float>&, int start, int count) noexcept;

    std::array<SliceVoice, numVoices> voices;
    std::atomic<int> activeVoices { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlicerPlugin)
};

} // namespace kalvo
