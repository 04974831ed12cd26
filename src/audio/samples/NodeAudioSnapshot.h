#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kalvo
{

/** The immutable audio record a sample node publishes for its plug-in: the
    decoded audio (shared with the node, never copied), the slice starts, the
    sample rate and a mask the plug-in writes its sounding slices or grains into.
    Built completely on the message thread and never changed once published.
*/
struct NodeAudioSnapshot
{
    /** The whole file, all channels; null for no audio. */
    std::shared_ptr<const juce::AudioBuffer<float>> buffer;
    /** Start frame of each slice, ascending, each inside the buffer (see sanitiseMarkers). */
    std::vector<std::int64_t> sliceMarkers;
    double sampleRate = 44100.0;
    /** Bit i: slice i (Slicer) or grain i (Granular) sounds. Written by the plug-in on the
        audio thread, read by the node's card; null when nobody reads it. */
    std::shared_ptr<std::atomic<std::uint64_t>> soundingMask;

    int getNumFrames() const noexcept { return buffer != nullptr ? buffer->getNumSamples() : 0; }
    bool hasAudio() const noexcept { return getNumFrames() > 0 && buffer->getNumChannels() > 0; }

    /** Makes markers safe to play: sorted ascending, without repeats, and within
        0 .. numFrames - 1 (only raised to 0 while numFrames is not known, i.e. 0). */
    static void sanitiseMarkers (std::vector<std::int64_t>& markers, std::int64_t numFrames);
};

using NodeAudioSnapshotPtr = std::shared_ptr<const NodeAudioSnapshot>;

/** The shared empty snapshot (44100 Hz, no audio) that stands for no audio; made on first use. */
const NodeAudioSnapshotPtr& getEmptyNodeAudioSnapshot();

/** Where a node keeps its last published snapshot: any thread may store or load.
    Storing null stores the empty snapshot; a load never returns null. */
class NodeAudioSnapshotHolder
{
public:
    NodeAudioSnapshotHolder();

    void store (NodeAudioSnapshotPtr);
    NodeAudioSnapshotPtr load() const;

private:
    std::atomic<NodeAudioSnapshotPtr> snapshot;
};

/** The holder's snapshot, or the empty one for no holder. */
NodeAudioSnapshotPtr loadAudioSnapshot (const NodeAudioSnapshotHolder*);

} // namespace kalvo
