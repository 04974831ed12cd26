#pragma once

#include "audio/samples/NodeAudioSnapshot.h"
#include "composition/CompositionNode.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace kalvo
{

/** The granular source node (type 16): one audio file decoded whole into
    memory, the eight grain parameters and two settings (free-running or
    note-triggered grains, and the grain window). The node renders nothing; the
    project puts a GranularPlugin on the node's track, hands it the node's audio
    as a NodeAudioSnapshot and copies the parameters into it.

    Message thread, except countNoteOn (clock thread, under the graph lock).
*/
class Granular : public CompositionNode
{
public:
    Granular();
    ~Granular() override;

    int getActivityCount() const override { return activityCount.load (std::memory_order_relaxed); }
    RouteTargetKind getRouteTargetKind() const override { return RouteTargetKind::granularQueue; }
    void advance (double) override {}
    void reset() override { activityCount = 0; }
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree&) override;

    /** Copies the file into the waves folder and decodes it; the node keeps its name. False,
        with the reason, when it is missing, unreadable or refused (too large, damaged). */
    bool loadAudioFile (const juce::File& source, juce::String* error = nullptr);
    /** Writes bytes as name + ".wav" into the waves folder and decodes them. */
    void loadAudioData (const void* data, int size, const juce::String& name);

    const juce::AudioBuffer<float>& getAudioBuffer() const noexcept;
    NodeAudioSnapshotPtr getAudioSnapshot() const { return audioSnapshot.load(); }
    void countNoteOn (const NoteEvent&) noexcept;

    /** The ids of the parameters the plug-in takes, in order. */
    static const char* const parameterIds[8];

    double audioSampleRate = 44100.0;
    int numChannels = 0;
    juce::String presetWaveId;
    int granularMode = 0; // 0 free-running, 1 note-triggered
    int envelopeType = 0; // 0 Hann, 1 triangle, 2 trapezoid, other flat
    juce::File audioFile;

private:
    std::atomic<int> activityCount { 0 };
    std::shared_ptr<const juce::AudioBuffer<float>> decodedAudio;
    NodeAudioSnapshotHolder audioSnapshot;

    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { 1 };
    std::unique_ptr<juce::AudioThumbnail> thumbnail;

    bool decode (juce::String& error);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Granular)
};

} // namespace kalvo
