#pragma once

#include "composition/sampling/DecodedSampleNode.h"

namespace kalvo
{

/** The slice-playback source node (type 8): one audio file decoded whole into
    memory and the sample positions where its slices start. The node renders
    nothing; the project puts a SlicerPlugin on the node's track and hands it
    the node's audio as a NodeAudioSnapshot, which plays slice n for note 48 + n.

    Markers are kept sorted, without repeats and inside the audio on every
    change (loaded, detected, imported or edited), so the plug-in never reads
    outside its buffer.

    Message thread, except countNoteOn (clock thread, under the graph lock).
    sliceLock guards sliceMarkers against publishing and saving.
*/
class Slicer : public DecodedSampleNode
{
    KALVO_CLASS_TAG (Slicer, DecodedSampleNode)
public:
    Slicer();
    ~Slicer() override;

    bool capturesAudioInput() const override { return true; }
    RouteTargetKind getRouteTargetKind() const override { return RouteTargetKind::slicerQueue; }
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree&) override;

    //==============================================================================
    /** Copies the file into the waves folder and decodes it; false, with the reason in error,
        when it is missing, unreadable or refused (too large, damaged). Does not slice. */
    bool loadAudioFile (const juce::File& source, juce::String* error = nullptr);
    /** Writes bytes as name + ".wav" into the waves folder and decodes them; markers stay. */
    void loadAudioData (const void* data, int size, const juce::String& newName) override;
    /** Imports a REX loop with its slices; the node is unchanged, and false returned with the
        reason, when the loop cannot be loaded or its audio cannot be written to the waves folder. */
    bool loadRexFile (const juce::File& source, juce::String* error = nullptr);

    /** mode 1: eighths; any other: sixteenths. */
    void applyStraightSlices (int mode);
    void applyTransientDetection();
    /** The position snapped to the nearest zero crossing within 1024 samples. */
    std::int64_t refineSlicePoint (std::int64_t position) const;

    /** Replaces the markers (made safe first) and publishes. */
    void setSliceMarkers (std::vector<std::int64_t>);
    std::vector<std::int64_t> getSliceMarkers() const;
    void publishAudioSnapshot();

    //==============================================================================
    double length = 4.0; // beats the whole file spans
    double lengthInSeconds = 0.0;
    int sliceMode = 0; // 0 detected (or REX), 1 eighths, 2 sixteenths
    float transientSensitivity = 0.5f;
    std::shared_ptr<std::atomic<std::uint64_t>> activeSliceMask = std::make_shared<std::atomic<std::uint64_t>> (0);

    static constexpr int refineWindow = 1024;

private:
    mutable juce::SpinLock sliceLock;
    std::vector<std::int64_t> sliceMarkers;

    /** Takes the decoded audio's length and publishes it with the markers made safe for it. */
    void audioDecoded (bool ok) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Slicer)
};

} // namespace kalvo
