#pragma once

#include "audio/samples/NodeAudioSnapshotExchange.h"
#include "audio/samples/PluginMidiQueue.h"
#include "engine/Plugin.h"

namespace kalvo
{

/** The shared shape of the plug-ins that play a sample node's audio (slicer,
    granular): a synth without audio input and with two outputs, fed the node's
    audio as snapshots and notes through a MIDI queue.

    setAudioSnapshot and getAudioSnapshot: any thread but the audio thread; the
    snapshot a new one replaces is released there, never on the audio thread.
    queueMidiMessage: clock or message thread. beginBlock: the audio thread.
*/
class SampleSourcePlugin : public engine::Plugin
{
    KALVO_CLASS_TAG (SampleSourcePlugin, engine::Plugin)
public:
    ~SampleSourcePlugin() override;

    void deinitialise() override {}
    bool takesAudioInput() override { return false; }
    bool takesMidiInput() override { return true; }
    bool isSynth() override { return true; }
    int getNumOutputChannelsGivenInputs (int) override { return 2; }

    /** Null stands for no audio. */
    void setAudioSnapshot (NodeAudioSnapshotPtr);
    NodeAudioSnapshotPtr getAudioSnapshot() const { return snapshots.getLatest(); }

    /** False when the message was dropped. */
    bool queueMidiMessage (const juce::MidiMessage& message) noexcept { return midiQueue.push (message); }
    int getNumDroppedMessages() const noexcept { return midiQueue.getNumDropped(); }

protected:
    explicit SampleSourcePlugin (const engine::PluginCreationInfo&);

    /** Takes the current snapshot, clears the block of the destination and hands the block's
        MIDI, then the queued MIDI, to handleMessage; the snapshot stays valid for the block. */
    const NodeAudioSnapshot& beginBlock (const engine::PluginRenderContext&) noexcept;
    virtual void handleMessage (const juce::MidiMessage&, const NodeAudioSnapshot&) noexcept = 0;

    NodeAudioSnapshotExchange snapshots;
    PluginMidiQueue midiQueue;
    double deviceRate = 44100.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleSourcePlugin)
};

} // namespace kalvo
