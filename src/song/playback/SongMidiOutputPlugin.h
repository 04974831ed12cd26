#pragma once

#include "composition/io/MidiOutputNode.h"
#include "engine/Plugin.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace kalvo::song
{

/** Sends a song part's MIDI out through a MIDI output node ("Song MIDI Output").
    It sits on the part's track right after the part's song player; each block it
    takes the track's MIDI, stamps every message with its sample position and its
    beat in the edit, hands the lot to the node (device or in-app sink) and
    removes it from the track. Detaching or replacing the node first silences
    what the old one may hold (sustain off, all sound off, all notes off on every
    channel). Offline renders pass the MIDI on untouched.

    Threads: setOutputNode on the message thread; applyToBuffer on the audio
    thread, which takes no lock and allocates nothing (the buffer and the beat
    stamps are reserved here). The node is reached through its shared song
    output handle; every handle ever attached is kept until the plug-in goes, so
    the audio thread never drops the last reference to one.
*/
class SongMidiOutputPlugin : public engine::Plugin
{
    KALVO_CLASS_TAG (SongMidiOutputPlugin, engine::Plugin)
public:
    static constexpr const char* xmlTypeName = "kalvo_song_midi_output";
    static constexpr int maxBlockMessages = 16384;
    /** Storage reserved for one block's outgoing messages; a message takes its
        size plus the buffer's own header (a sample position and a length). */
    static constexpr int reservedBufferBytes = 524288;
    static constexpr int bufferHeaderBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));

    explicit SongMidiOutputPlugin (const engine::PluginCreationInfo&);
    ~SongMidiOutputPlugin() override;

    juce::String getName() const override { return "Song MIDI Output"; }
    juce::String getPluginType() override { return xmlTypeName; }
    bool takesMidiInput() override { return true; }
    bool producesMidiOutput() override { return true; }

    void initialise (const engine::PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext&) noexcept override;

    /** Message thread: the node whose output the part's MIDI leaves through (null detaches). */
    void setOutputNode (MidiOutputNode* node);

    /** A block held more MIDI than one block may send. */
    bool hasOverflowed() const noexcept { return overflowed.load (std::memory_order_acquire); }

private:
    double sampleRate = 48000.0;
    juce::MidiBuffer outBuffer;
    std::array<double, maxBlockMessages> beatStamps {};
    std::vector<std::shared_ptr<MidiOutputNode::SongOutputHandle>> retainedHandles;
    std::atomic<MidiOutputNode::SongOutputHandle*> currentHandle { nullptr };
    std::atomic<int> busy { 0 };
    std::atomic<double> lastBeat { 0.0 };
    std::atomic<bool> overflowed { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongMidiOutputPlugin)
};

} // namespace kalvo::song
