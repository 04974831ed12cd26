#pragma once

#include "audio/samples/NodeAudioSnapshot.h"
#include "composition/sampling/SampleSourceNode.h"
#include "engine/AudioFileDecoder.h"

#include <atomic>
#include <memory>
#include <optional>

namespace kalvo
{

/** A sample source whose file is decoded whole into memory and handed to its
    plug-in as a NodeAudioSnapshot (Slicer, Granular). The node renders nothing
    and counts the note-ons that reach it.

    Message thread, except countNoteOn (clock thread, under the graph lock).
*/
class DecodedSampleNode : public SampleSourceNode
{
    KALVO_CLASS_TAG (DecodedSampleNode, SampleSourceNode)
public:
    ~DecodedSampleNode() override;

    int getActivityCount() const override { return activityCount.load (std::memory_order_relaxed); }
    void advance (double) override {}
    bool wantsClockSteps() const noexcept override { return false; }
    void reset() override { activityCount = 0; }

    /** Decodes the bytes written as name + ".wav" into the waves folder. */
    void loadAudioData (const void* data, int size, const juce::String& name) override;

    const juce::AudioBuffer<float>& getAudioBuffer() const noexcept;
    NodeAudioSnapshotPtr getAudioSnapshot() const { return audioSnapshot.load(); }
    void countNoteOn (const NoteEvent&) noexcept;

protected:
    using SampleSourceNode::SampleSourceNode;

    /** Copies the file into the waves folder and decodes the copy; only when that works does the
        copy become audioFile with its audio. Nothing (the node unchanged) when the copy fails,
        else whether the decode succeeded (false: the node unchanged too); the reason in error
        when the file is missing, unreadable or refused (too large, damaged). */
    std::optional<bool> importAndDecode (const juce::File& source, const juce::String& logPrefix, juce::String& error);
    /** Decodes audioFile (empty audio when it is refused, with the reason in error), takes its
        rate and channels, calls audioDecoded and refreshes the thumbnail. */
    bool decode (juce::String& error);
    /** Makes decoded audio the node's (of audioFile): rate, channels, snapshot and thumbnail. */
    void takeDecodedAudio (engine::AudioFileDecoder::Result);
    /** After each decode; publishes a snapshot of the audio. */
    virtual void audioDecoded (bool ok);

    std::shared_ptr<const juce::AudioBuffer<float>> decodedAudio;
    NodeAudioSnapshotHolder audioSnapshot;
    /** Published with each snapshot for the plug-in to write into; null: nobody reads it. */
    std::shared_ptr<std::atomic<std::uint64_t>> soundingMask;

private:
    std::atomic<int> activityCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DecodedSampleNode)
};

} // namespace kalvo
