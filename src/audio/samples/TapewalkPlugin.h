#pragma once

#include "audio/samples/NodeAudioSnapshotExchange.h"
#include "base/TryLock.h"
#include "engine/Plugin.h"

namespace kalvo
{

/** The audio scrubber ("kalvo_tapewalk"): plays a sample node's audio where the
    pointer is, at the speed the pointer's height sets, in short grains that
    restart at the pointer (snapping to slice starts when the audio has
    slices), and records what it plays into a 60-second stereo buffer. While
    it sits on a track the track's own audio is replaced by its output.

    The controls are single relaxed atomics the editor writes on the message
    thread; the source arrives through loadFromFile or setAudioSnapshot and is
    released off the audio thread. The record buffer is sized on the message
    thread (prepareRecordBuffer, initialise) while the plug-in does not render,
    and handed to the editor by finishRecording: the audio thread records only
    while it holds recordLock, which it merely tries.
*/
class TapewalkPlugin : public engine::Plugin
{
    KALVO_CLASS_TAG (TapewalkPlugin, engine::Plugin)
public:
    explicit TapewalkPlugin (const engine::PluginCreationInfo&);
    ~TapewalkPlugin() override;

    static constexpr const char* xmlTypeName = "kalvo_tapewalk";
    static constexpr int fadeFrames = 64;
    static constexpr int minGrainFrames = 64;
    static constexpr double recordSeconds = 60.0;

    juce::String getName() const override { return "Tapewalk"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getSelectableDescription() override { return "Tapewalk Plugin"; }

    void initialise (const engine::PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext&) noexcept override;

    bool takesAudioInput() override { return false; }
    int getNumOutputChannelsGivenInputs (int) override { return 2; }

    //==============================================================================
    /** Decodes a file into a new source; an unreadable file keeps the old one. Message thread. */
    bool loadFromFile (const juce::File&);
    /** Any thread but the audio thread; null stands for no audio. */
    void setAudioSnapshot (NodeAudioSnapshotPtr);

    /** Sizes the record buffer to 60 seconds at the rate and starts recording from its beginning. */
    void prepareRecordBuffer (double sampleRate);

    /** The speed the editor sets for a pointer height y (0 top .. 1 bottom): 4x at the top, 0.25x at the bottom. */
    static double rateForPointerHeight (double y) noexcept { return std::pow (2.0, (0.5 - y) * 4.0); }

    // Controls, written by the editor.
    std::atomic<double> target { 0.0 }; // place in the source, 0 .. 1
    std::atomic<double> rate { 1.0 };
    std::atomic<bool> scrubbing { false };
    std::atomic<float> grainLengthMs { 100.0f };

    /** The read position as a fraction of the source after the last block. */
    std::atomic<float> playhead { 0.0f };

    /** Ends scrubbing and waits until the audio thread has left a block that may still be
        recording; returns the frames recorded. The record buffer then stays as it is until
        scrubbing starts again. Message thread. */
    int finishRecording() noexcept;

    const juce::AudioBuffer<float>& getRecordBuffer() const noexcept { return recordBuffer; }
    int getRecordPosition() const noexcept { return recordPosition.load(); }
    double getRecordSampleRate() const noexcept { return recordSampleRate; }

private:
    int findSlice (const NodeAudioSnapshot&, double framePosition) const noexcept;

    NodeAudioSnapshotExchange snapshots;
    double deviceRate = 44100.0;

    // Audio thread
    double readPosition = 0.0;
    int grainFramesLeft = 0;
    int currentSlice = -1;
    bool wasScrubbing = false;
    int fadeInCounter = 0;

    TryLock recordLock; // the record buffer: a block that records holds it, finishRecording waits for it
    juce::AudioBuffer<float> recordBuffer;
    std::atomic<int> recordPosition { 0 };
    double recordSampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapewalkPlugin)
};

} // namespace kalvo
