#pragma once

#include "composition/nodes/CompositionNode.h"
#include "composition/io/MpeChannelAllocator.h"
#include "engine/MidiOutputPort.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <bitset>
#include <functional>
#include <memory>

namespace kalvo
{

class SongMidiInputQueue;

/** Sends what reaches it in the graph (node type 10) to one MIDI destination:
    a MIDI output device, or the in-app destination "#host" (two sinks the
    project installs). Notes become note-on/off with their MPE expression,
    optionally one MPE member channel per note; raw MIDI passes through with
    the node's channel; the node can send MIDI beat clock and transport; and
    song playback hands it timed blocks through its SongOutputHandle. While a
    song input queue is set, notes and raw messages go into that queue instead.

    Threads:
    - clock thread, under the graph lock: receiveNoteEvent, sendMidiMessage,
      updateMidiClock while playing;
    - message thread: every setter, openDevice, stopAndSilence, saving and
      loading, updateMidiClock while stopped (under the graph lock). Each of
      them holds the graph lock while it changes what the clock thread reads;
    - audio thread: sendMidiBuffer, only through the SongOutputHandle. Every
      reconfiguration first takes the node out of the handle and waits until
      no audio-thread user is left, so song playback never meets a half-changed
      node.
*/
class MidiOutputNode : public CompositionNode
{
    KALVO_CLASS_TAG (MidiOutputNode, CompositionNode)
public:
    /** The device identifier of the in-app destination. */
    static constexpr const char* hostIdentifier = "#host";
    static constexpr int defaultPitchBendRange = 48;
    static constexpr int maxPitchBendRange = 96;
    static constexpr int ticksPerBeat = 24;

    using HostSink = std::function<void (const juce::MidiMessage&)>;
    using HostTimedSink = std::function<void (const juce::MidiMessage&, double beat)>;

    /** The node as song playback reaches it from the audio thread. */
    struct SongOutputHandle
    {
        std::atomic<MidiOutputNode*> node { nullptr };
        std::atomic<int> users { 0 };

        /** Audio thread: passes a block to the node when it is there; false when not. */
        bool sendMidiBuffer (const juce::MidiBuffer& buffer, const double* beats, int count, double startMs,
                             double sampleRate, bool immediate) noexcept;
    };

    MidiOutputNode();
    ~MidiOutputNode() override;

    //==============================================================================
    // Traffic
    /** Clock thread: a note from the graph. */
    void receiveNoteEvent (const NoteEvent& event);
    /** A message that is not a note (a controller of a CC output node, a pitch wheel). */
    void sendMidiMessage (const juce::MidiMessage& message);
    /** Beat clock and transport: 24 Timing Clocks a beat while playing, Stop when
        stopped, Song Position Pointer and Continue when starting after beat 0. */
    void updateMidiClock (bool playing, double beat, bool devicesAllowed);
    /** Song MIDI with a beat per message; see SongOutputHandle. */
    void sendMidiBuffer (const juce::MidiBuffer& buffer, const double* beats, int count, double startMs,
                         double sampleRate, bool immediate) noexcept;

    //==============================================================================
    // Destination (message thread)
    /** Silences and closes the old destination and opens the new one, unless the
        identifier is unchanged and the node has a destination. */
    void setDeviceIdentifier (const juce::String& identifier);
    juce::String getDeviceIdentifier() const;
    /** Opens the device the identifier names ("#host": closes the device). */
    void openDevice();
    /** Stop, sustain and sound off on every channel song MIDI used, note-offs for
        what sounds, then closes the device. */
    void stopAndSilence();

    void setHostSink (HostSink sink);
    void setHostTimedSink (HostTimedSink sink);
    void setSongMidiInputQueue (std::shared_ptr<SongMidiInputQueue> queue, std::function<double()> beatFunction);
    std::shared_ptr<SongOutputHandle> getSongOutputHandle() const noexcept { return songOutputHandle; }

    /** A song input queue, an open device, or "#host" with a host sink. */
    bool hasDestination() const noexcept;
    bool hasOpenDevice() const noexcept { return device != nullptr; }
    /** The open device's name, or empty. */
    juce::String getOpenDeviceName() const;

    //==============================================================================
    // Settings (message thread; each under the graph lock)
    void setSendClock (bool shouldSend);
    bool getSendClock() const noexcept { return sendClock.load(); }
    /** 0 keeps each note's channel; 1..16 forces that channel. */
    void setMidiChannel (int channel);
    int getMidiChannel() const noexcept { return midiChannel; }
    /** Silences what sounds first; switching on sends the MPE configuration. */
    void setMpeEnabled (bool shouldUseMpe);
    bool isMpeEnabled() const noexcept { return mpeEnabled; }
    /** Clamped to 1..96 semitones. */
    void setMpePitchBendRange (int semitones);
    int getMpePitchBendRange() const noexcept { return mpePitchBendRange; }

    /** Channels 1..16 that song MIDI used since the last silence, as bit c - 1. */
    std::uint16_t getChannelUsedMask() const noexcept { return channelUsedMask.load(); }

    //==============================================================================
    // CompositionNode
    int getActivityCount() const override { return activityCount.load (std::memory_order_relaxed); }
    RouteTargetKind getRouteTargetKind() const override { return RouteTargetKind::midiOut; }
    void advance (double) override {}
    bool wantsClockSteps() const noexcept override { return false; }
    /** Note-offs for what sounds and controller resets; forgets the sounding notes. */
    void reset() override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

private:
    //==============================================================================
    /** Keeps song playback out while the node changes (re-entrant). */
    class ReconfigurationGuard
    {
    public:
        explicit ReconfigurationGuard (MidiOutputNode&);
        ~ReconfigurationGuard();

    private:
        MidiOutputNode& owner;
        JUCE_DECLARE_NON_COPYABLE (ReconfigurationGuard)
    };

    void deliverMidiMessage (const juce::MidiMessage& message);
    void sendRealtimeMessage (const juce::MidiMessage& message, double beat);
    void deliverPlainNote (const NoteEvent& event, int velocityByte);
    void deliverMpeNote (const NoteEvent& event, int velocityByte);
    void sendMpeConfiguration();
    void startMidiClock (double beat);
    void stopMidiClock (double beat);
    void closeDevice();
    void waitForSongUsers();

    //==============================================================================
    std::atomic<bool> sendClock { false };
    bool clockRunning = false;
    juce::int64 clockTickCount = 0; // index of the next Timing Clock
    double clockLastBeat = 0.0;
    juce::MidiBuffer scratchBuffer; // single real-time messages for the device's sender

    std::unique_ptr<engine::MidiOutputPort> device;
    HostSink hostSink;
    HostTimedSink hostTimedSink;

    std::shared_ptr<SongMidiInputQueue> songQueue;
    std::atomic<SongMidiInputQueue*> songQueueForSending { nullptr };
    std::function<double()> songBeat;
    std::shared_ptr<SongOutputHandle> songOutputHandle;

    int reconfigurationDepth = 0; // message thread
    bool alive = true;
    std::atomic<std::uint16_t> channelUsedMask { 0 };

    juce::String deviceIdentifier;
    bool hostSelected = false; // deviceIdentifier is "#host"
    int midiChannel = 1;
    std::atomic<int> activityCount { 0 };
    std::bitset<128> soundingPitches; // note-on sent, no note-off yet (without MPE)
    bool mpeEnabled = false;
    int mpePitchBendRange = defaultPitchBendRange;
    MpeChannelAllocator mpeAllocator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOutputNode)
};

} // namespace kalvo
