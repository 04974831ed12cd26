/*
 * Turns graph notes, raw messages and timed song blocks into MIDI for one destination. Notes and
 * raw messages end in deliverMidiMessage, which tries the song queue, then the device, then the
 * host sink; song blocks come from the audio thread through SongOutputHandle and go past the
 * queue. Methods that swap a destination, sink or queue open a ReconfigurationGuard before taking
 * the graph lock, so playback finds no node while those members change. A change of device
 * silences the old receiver first, since its note-offs can no longer reach it once the port is
 * closed.
 */
#include "composition/io/MidiOutputNode.h"

#include "base/Logger.h"
#include "base/SavedValues.h"
#include "composition/io/ScopedEventOrigin.h"
#include "composition/io/SongMidiInputQueue.h"
#include "engine/MidiDeviceBackend.h"

#include <cmath>
#include <thread>

namespace kalvo
{

namespace
{
namespace ids
{
static const juce::Identifier deviceIdentifier ("deviceIdentifier");
static const juce::Identifier midiChannel ("midiChannel");
static const juce::Identifier mpeEnabled ("mpeEnabled");
static const juce::Identifier mpePitchBendRange ("mpePitchBendRange");
static const juce::Identifier sendClock ("sendClock");
}

constexpr int numMidiChannels = 16;
constexpr int mpeMasterChannel = 1;
constexpr int mpeMemberChannels = 15;
// Middle of the 14-bit wheel range 0..16383, which means no bend.
constexpr int pitchWheelCentre = 8192;
constexpr int pitchWheelMax = 16383;
constexpr int slideController = 74;
constexpr int slideCentre = 64;
constexpr int sustainController = 64;
constexpr int allSoundOffController = 120;
constexpr int allNotesOffController = 123;
// Origin in force while reset() sends; deliverMidiMessage passes the current origin to the queue
// with each message.
constexpr uint8_t resetEventOrigin = 1;
constexpr int scratchBufferBytes = 256;

/** A 0..1 quantity as a 7-bit value: truncated, clamped to 0..127 (NaN gives 0). */
int toSevenBit (float value) noexcept
{
    // Infinity gives 0 too, not 127, because this test comes before the clamp.
    if (! std::isfinite (value))
        return 0;

    // 0.5 gives 63.5 and is cut to 63; 1.2 gives about 152 and is clamped to 127.
    return (int) juce::jlimit (0.0, 127.0, std::trunc ((double) value * 127.0));
}

/** Receivers read a note-on of velocity 0 as a note-off: a sounding note gets at least 1. */
int toNoteOnVelocity (float velocity) noexcept { return juce::jmax (1, toSevenBit (velocity)); }

// The clamp also keeps the result a valid index into the 128 bits of soundingPitches.
int toPitch (int pitch) noexcept { return juce::jlimit (0, 127, pitch); }
}

//==============================================================================
bool MidiOutputNode::SongOutputHandle::sendMidiBuffer (const juce::MidiBuffer& buffer, const double* beats, int count,
                                                       double startMs, double sampleRate, bool immediate) noexcept
{
    // The caller counts itself before it reads the pointer, while waitForSongUsers clears the
    // pointer before it reads the count. So either this call sees null or the waiter sees the
    // user. With these two lines swapped, a caller could hold the node unnoticed while it is being
    // changed.
    users.fetch_add (1);
    auto* target = node.load();

    if (target != nullptr)
        target->sendMidiBuffer (buffer, beats, count, startMs, sampleRate, immediate);

    // Given up after the send has returned, because a count of zero tells the waiter that no block
    // is still inside the node.
    users.fetch_sub (1);
    return target != nullptr;
}

MidiOutputNode::ReconfigurationGuard::ReconfigurationGuard (MidiOutputNode& n) : owner (n)
{
    // Only the outermost guard waits. Nested ones, as when setDeviceIdentifier calls
    // stopAndSilence and openDevice, find the node already out of the handle.
    if (owner.reconfigurationDepth++ == 0)
        owner.waitForSongUsers();
}

MidiOutputNode::ReconfigurationGuard::~ReconfigurationGuard()
{
    // Inner guards leave the handle empty, so playback cannot slip in between closing one device
    // and opening the next. Once the destructor has cleared alive, the pointer stays null, and a
    // handle still shared elsewhere no longer leads to the node.
    if (--owner.reconfigurationDepth == 0 && owner.alive)
        owner.songOutputHandle->node.store (&owner);
}

void MidiOutputNode::waitForSongUsers()
{
    // Cleared before the wait so that new callers get null and the count can run down to zero.
    songOutputHandle->node.store (nullptr);

    while (songOutputHandle->users.load() != 0)
        std::this_thread::yield();
}

//==============================================================================
MidiOutputNode::MidiOutputNode()
    : CompositionNode (NodeType::midiOutput), songOutputHandle (std::make_shared<SongOutputHandle>())
{
    setName ("MIDI Output");
    // Reserved up front so that sendRealtimeMessage can add its single message without allocating.
    scratchBuffer.ensureSize (scratchBufferBytes);
    songOutputHandle->node.store (this);
}

MidiOutputNode::~MidiOutputNode()
{
    // Has to come first: the guards inside the calls below would otherwise put the node back into
    // the handle when they close.
    alive = false;
    // With the queue gone, the note-offs sent by reset() go to the device or host sink, where
    // earlier notes may still sound.
    setSongMidiInputQueue (nullptr, {});
    waitForSongUsers();
    reset();
    stopAndSilence();
}

bool MidiOutputNode::hasDestination() const noexcept
{
    // A timed sink alone does not count: with the host selected but no hostSink, graph notes are
    // dropped, while sendMidiBuffer can still use the timed sink.
    return songQueueForSending.load() != nullptr || device != nullptr || (hostSelected && hostSink != nullptr);
}

juce::String MidiOutputNode::getOpenDeviceName() const
{
    return device != nullptr ? device->getName() : juce::String();
}

juce::String MidiOutputNode::getDeviceIdentifier() const
{
    const ScopedGraphLock sl (*this);
    return deviceIdentifier;
}

//==============================================================================
void MidiOutputNode::deliverMidiMessage (const juce::MidiMessage& message)
{
    // A set queue takes the message and nothing reaches the device or host. The beat is 0 when no
    // beat function was given.
    if (auto* queue = songQueueForSending.load())
    {
        queue->push (message, songBeat != nullptr ? songBeat() : 0.0, ScopedEventOrigin::current());
        return;
    }

    if (device != nullptr)
        device->sendMessageNow (message);
    else if (hostSelected && hostSink != nullptr)
        hostSink (message);
}

void MidiOutputNode::sendRealtimeMessage (const juce::MidiMessage& message, double beat)
{
    // The queue is not a target here, so real-time messages reach the device or host even while
    // graph notes are being diverted into it.
    if (device != nullptr)
    {
        // Beside timed song blocks the message has to join the same scheduler,
        // or it would overtake what is already queued.
        if (songQueueForSending.load() != nullptr)
        {
            // A block with one message at sample 0, starting now. At position 0 the sample rate
            // does not shift its time.
            scratchBuffer.clear();
            scratchBuffer.addEvent (message, 0);
            device->sendBlockOfMessages (scratchBuffer, juce::Time::getMillisecondCounterHiRes(), 1000.0);
        }
        else
        {
            device->sendMessageNow (message);
        }
    }
    else if (hostSelected)
    {
        if (hostTimedSink != nullptr)
            hostTimedSink (message, beat);
        else if (hostSink != nullptr)
            hostSink (message);
    }
}

//==============================================================================
void MidiOutputNode::receiveNoteEvent (const NoteEvent& event)
{
    if (! hasDestination())
        return;

    // Computed for note-offs as well, but both deliver methods send those with velocity 0.
    const auto velocity = toNoteOnVelocity (event.note.velocity);

    if (mpeEnabled)
        deliverMpeNote (event, velocity);
    else
        deliverPlainNote (event, velocity);
}

void MidiOutputNode::deliverPlainNote (const NoteEvent& event, int velocityByte)
{
    const auto& note = event.note;
    // With midiChannel 0, a note on channel 20 leaves on 16; with midiChannel 5 it leaves on 5.
    // Note-on and note-off must resolve alike, so the setting may not change while notes sound.
    const auto channel = midiChannel != 0 ? midiChannel : juce::jlimit (1, numMidiChannels, note.channel);
    const auto pitch = toPitch (note.pitch);

    if (event.isNoteOn)
    {
        deliverMidiMessage (juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) velocityByte));

        // Expression at 0 sends nothing here, so the channel keeps its last pressure and slide.
        // deliverMpeNote sends both for each new note instead.
        if (note.aftertouch > 0.0f)
            deliverMidiMessage (juce::MidiMessage::aftertouchChange (channel, pitch, toSevenBit (note.aftertouch)));

        if (note.pressure > 0.0f)
            deliverMidiMessage (juce::MidiMessage::channelPressureChange (channel, toSevenBit (note.pressure)));

        if (note.slide > 0.0f)
            deliverMidiMessage (juce::MidiMessage::controllerEvent (channel, slideController, toSevenBit (note.slide)));

        // One bit per pitch, without its channel, which is why reset() has to try all sixteen
        // channels when midiChannel is 0.
        soundingPitches.set ((size_t) pitch);
    }
    else
    {
        deliverMidiMessage (juce::MidiMessage::noteOff (channel, pitch, (juce::uint8) 0));
        soundingPitches.reset ((size_t) pitch);
    }

    activityCount.fetch_add (1, std::memory_order_relaxed);
}

void MidiOutputNode::deliverMpeNote (const NoteEvent& event, int velocityByte)
{
    const auto& note = event.note;
    const auto pitch = toPitch (note.pitch);

    if (! event.isNoteOn)
    {
        // A result of 0 or below is taken as no channel held for this pitch, and then no note-off
        // goes out.
        if (const auto channel = mpeAllocator.release (pitch); channel > 0)
            deliverMidiMessage (juce::MidiMessage::noteOff (channel, pitch, (juce::uint8) 0));

        activityCount.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    // Channels are looked up by pitch alone, so a repeated pitch has to end its earlier note
    // first; a single release later could not end both.
    if (const auto previous = mpeAllocator.release (pitch); previous > 0)
        deliverMidiMessage (juce::MidiMessage::noteOff (previous, pitch, (juce::uint8) 0));

    const auto allocation = mpeAllocator.allocate (pitch);

    // The stolen channel's old note gets its note-off here, and bend, pressure and slide return to
    // rest so they do not colour the next note on that channel.
    if (allocation.stolen)
    {
        const auto stolen = allocation.stolenChannel;
        deliverMidiMessage (juce::MidiMessage::noteOff (stolen, allocation.stolenNote, (juce::uint8) 0));
        deliverMidiMessage (juce::MidiMessage::pitchWheel (stolen, pitchWheelCentre));
        deliverMidiMessage (juce::MidiMessage::channelPressureChange (stolen, 0));
        deliverMidiMessage (juce::MidiMessage::controllerEvent (stolen, slideController, slideCentre));
    }

    const auto channel = allocation.channel;

    // No usable member channel: the note is dropped and not counted as activity.
    if (channel < MpeChannelAllocator::firstMemberChannel)
        return;

    // Scales the bend to half the wheel range: 0.5 gives 4096, so the wheel is 12288; 1.0 gives
    // 16384, clamped to 16383; -1.0 gives 0. A bend that is not finite counts as none.
    const auto bend = std::isfinite (note.pitchBend) ? std::trunc (8192.0 * (double) note.pitchBend) : 0.0;
    const auto wheel = (int) juce::jlimit (0.0, (double) pitchWheelMax, pitchWheelCentre + bend);

    // The wheel goes out before the note-on, so the note starts at its bent pitch instead of
    // jumping there.
    deliverMidiMessage (juce::MidiMessage::pitchWheel (channel, wheel));
    deliverMidiMessage (juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) velocityByte));

    if (note.aftertouch > 0.0f)
        deliverMidiMessage (juce::MidiMessage::aftertouchChange (channel, pitch, toSevenBit (note.aftertouch)));

    // Sent even when the note has neither, because the channel may still carry the previous note's
    // values. Slide then falls back to its centre, 64.
    deliverMidiMessage (
        juce::MidiMessage::channelPressureChange (channel, note.pressure > 0.0f ? toSevenBit (note.pressure) : 0));
    deliverMidiMessage (juce::MidiMessage::controllerEvent (channel, slideController,
                                                            note.slide > 0.0f ? toSevenBit (note.slide) : slideCentre));

    activityCount.fetch_add (1, std::memory_order_relaxed);
}

void MidiOutputNode::sendMidiMessage (const juce::MidiMessage& message)
{
    // Notes belong in receiveNoteEvent, which records them; if sent from here, reset() would not
    // know that they sound.
    if (! hasDestination() || message.isNoteOnOrOff())
        return;

    auto copy = message;

    // Messages without a channel, such as SysEx, report 0 and pass unchanged. Under MPE, channel
    // messages go to the master channel, where they apply to the whole zone.
    if (copy.getChannel() > 0)
    {
        if (mpeEnabled)
            copy.setChannel (mpeMasterChannel);
        else if (midiChannel != 0)
            copy.setChannel (midiChannel);
    }

    deliverMidiMessage (copy);
}

void MidiOutputNode::sendMpeConfiguration()
{
    if (! hasDestination())
        return;

    // MPE configuration (RPN 6) on the master channel: a lower zone of fifteen
    // member channels; then pitch-bend sensitivity (RPN 0) on every member.
    const auto sendRpn = [this] (int channel, int rpn, int value)
    {
        // Controllers 101 and 100 select the parameter and controller 6 then sets its value, so
        // the order matters: a value sent first would land on whichever parameter was selected
        // before.
        deliverMidiMessage (juce::MidiMessage::controllerEvent (channel, 101, 0));
        deliverMidiMessage (juce::MidiMessage::controllerEvent (channel, 100, rpn));
        deliverMidiMessage (juce::MidiMessage::controllerEvent (channel, 6, value));
    };

    sendRpn (mpeMasterChannel, 6, mpeMemberChannels);

    for (int channel = mpeMasterChannel + 1; channel <= numMidiChannels; ++channel)
        sendRpn (channel, 0, mpePitchBendRange);
}

//==============================================================================
void MidiOutputNode::reset()
{
    const ScopedGraphLock sl (*this);
    const ScopedEventOrigin origin (resetEventOrigin);

    // The generation moves on before the note-offs below are pushed, so they follow the change
    // rather than precede it.
    if (auto* queue = songQueueForSending.load())
        queue->advanceGeneration();

    if (hasDestination())
    {
        if (mpeEnabled)
        {
            for (const auto& [note, channel] : mpeAllocator.getActiveNotes())
                deliverMidiMessage (juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0));

            // Covers member channels without an active note too, as a released note can leave its
            // bend or slide behind.
            for (int channel = MpeChannelAllocator::firstMemberChannel; channel <= numMidiChannels; ++channel)
            {
                deliverMidiMessage (juce::MidiMessage::controllerEvent (channel, allNotesOffController, 0));
                deliverMidiMessage (juce::MidiMessage::pitchWheel (channel, pitchWheelCentre));
                deliverMidiMessage (juce::MidiMessage::channelPressureChange (channel, 0));
                deliverMidiMessage (juce::MidiMessage::controllerEvent (channel, slideController, slideCentre));
            }
        }
        else
        {
            const auto silenceChannel = [this] (int channel)
            {
                // The channel of each pitch is not known, so when midiChannel is 0 three held
                // pitches give 48 note-offs, three on each of sixteen channels.
                for (int pitch = 0; pitch < 128; ++pitch)
                    if (soundingPitches.test ((size_t) pitch))
                        deliverMidiMessage (juce::MidiMessage::noteOff (channel, pitch, (juce::uint8) 0));

                deliverMidiMessage (juce::MidiMessage::controllerEvent (channel, allNotesOffController, 0));
            };

            if (midiChannel != 0)
                silenceChannel (midiChannel);
            else
                for (int channel = 1; channel <= numMidiChannels; ++channel)
                    silenceChannel (channel);
        }
    }

    // Cleared even without a destination, so that stale notes are not carried over to the next
    // one.
    mpeAllocator.reset();
    soundingPitches.reset();
}

void MidiOutputNode::stopAndSilence()
{
    const ReconfigurationGuard guard (*this);
    const ScopedGraphLock sl (*this);

    if (clockRunning)
    {
        clockRunning = false;
        sendRealtimeMessage (juce::MidiMessage::midiStop(), 0.0);
    }

    clockTickCount = 0;
    clockLastBeat = 0.0;

    // Read and cleared in one step, so a repeated call finds no channels left to silence. The
    // guard already keeps sendMidiBuffer from adding bits.
    const auto usedChannels = channelUsedMask.exchange (0);

    // Song messages still waiting in the device's scheduler would otherwise sound after the
    // silence.
    if (device != nullptr && usedChannels != 0)
        device->clearAllPendingMessages();

    for (int channel = 1; channel <= numMidiChannels; ++channel)
    {
        // Bit c - 1 stands for channel c: a mask of 0x201 silences channels 1 and 10.
        if ((usedChannels & (1u << (channel - 1))) == 0)
            continue;

        for (const auto& message : { juce::MidiMessage::controllerEvent (channel, sustainController, 0),
                                     juce::MidiMessage::controllerEvent (channel, allSoundOffController, 0) })
        {
            // Sent directly rather than through deliverMidiMessage, because song blocks went to
            // the device or host and a set queue would swallow these messages.
            if (device != nullptr)
                device->sendMessageNow (message);
            else if (hostSelected && hostSink != nullptr)
                hostSink (message);
        }
    }

    // Ends the graph's own notes, which channelUsedMask does not cover, and needs the device still
    // open.
    reset();
    closeDevice();
}

void MidiOutputNode::closeDevice() { device.reset(); }

//==============================================================================
void MidiOutputNode::openDevice()
{
    const ReconfigurationGuard guard (*this);
    const ScopedGraphLock sl (*this);

    if (hostSelected)
    {
        closeDevice();

        if (mpeEnabled && hostSink != nullptr)
            sendMpeConfiguration();

        return;
    }

    if (deviceIdentifier.isEmpty())
        return;

    // The old port is released before the new one opens, which matters where a port can be open
    // only once.
    closeDevice();
    device = engine::MidiDeviceBackend::getCurrent().openOutput (deviceIdentifier);

    // The identifier is kept, so passing the same one to setDeviceIdentifier tries again as long
    // as no song queue is set.
    if (device == nullptr)
    {
        KALVO_LOG_WARN ("MIDI output '%s' could not open device '%s'", name.toRawUTF8(), deviceIdentifier.toRawUTF8());
        return;
    }

    // Timed blocks are played by this thread, so it starts before the outermost guard lets song
    // playback back in.
    device->startBackgroundThread();

    if (mpeEnabled)
        sendMpeConfiguration();
}

void MidiOutputNode::setDeviceIdentifier (const juce::String& identifier)
{
    // Guard before lock: the wait for the audio thread then does not hold up the clock thread,
    // which needs the graph lock.
    const ReconfigurationGuard guard (*this);
    const ScopedGraphLock sl (*this);

    if (identifier == deviceIdentifier && hasDestination())
        return;

    // hostSelected still describes the old destination here; changed any earlier, it could send
    // the silencing messages to the wrong receiver.
    stopAndSilence();
    deviceIdentifier = identifier;
    hostSelected = identifier == hostIdentifier;
    openDevice();
}

void MidiOutputNode::setHostSink (HostSink sink)
{
    // sendMidiBuffer calls the sinks without the graph lock, so the guard protects the swap from
    // the audio thread and the lock protects it from the clock thread.
    const ReconfigurationGuard guard (*this);
    const ScopedGraphLock sl (*this);
    hostSink = std::move (sink);
}

void MidiOutputNode::setHostTimedSink (HostTimedSink sink)
{
    const ReconfigurationGuard guard (*this);
    const ScopedGraphLock sl (*this);
    hostTimedSink = std::move (sink);
}

void MidiOutputNode::setSongMidiInputQueue (std::shared_ptr<SongMidiInputQueue> queue,
                                            std::function<double()> beatFunction)
{
    const ReconfigurationGuard guard (*this);
    const ScopedGraphLock sl (*this);

    if (queue == songQueue)
        return;

    // The raw pointer does not keep the queue alive, songQueue does, so it is cleared before
    // songQueue lets go of the old one.
    songQueueForSending.store (nullptr);

    if (songQueue != nullptr)
    {
        songQueue->setEnabled (false);
        songQueue->advanceGeneration();
    }

    songQueue = std::move (queue);
    songBeat = std::move (beatFunction);

    if (songQueue != nullptr)
    {
        // Enabled before it is published, so the first message pushed meets a queue that is
        // already enabled.
        songQueue->setEnabled (true);
        songQueueForSending.store (songQueue.get());
    }
}

//==============================================================================
void MidiOutputNode::setMidiChannel (int channel)
{
    const ScopedGraphLock sl (*this);
    const auto clamped = juce::jlimit (0, numMidiChannels, channel);

    // Compared after clamping, so asking for 20 on a node already at 16 does not cut its sounding
    // notes.
    if (clamped == midiChannel)
        return;

    reset(); // note-offs leave on the channel their note-ons took
    midiChannel = clamped;
}

void MidiOutputNode::setMpeEnabled (bool shouldUseMpe)
{
    const ScopedGraphLock sl (*this);

    if (shouldUseMpe == mpeEnabled)
        return;

    // Runs while mpeEnabled still has its old value, since reset() uses it to choose between the
    // allocator's notes and soundingPitches.
    reset();
    mpeEnabled = shouldUseMpe;

    if (mpeEnabled)
        sendMpeConfiguration();
}

void MidiOutputNode::setMpePitchBendRange (int semitones)
{
    const ScopedGraphLock sl (*this);
    mpePitchBendRange = juce::jlimit (1, maxPitchBendRange, semitones);
}

//==============================================================================
void MidiOutputNode::sendMidiBuffer (const juce::MidiBuffer& buffer, const double* beats, int count, double startMs,
                                     double sampleRate, bool immediate) noexcept
{
    std::uint16_t used = 0;

    for (const auto metadata : buffer)
    {
        const auto channel = metadata.getMessage().getChannel();

        if (channel >= 1 && channel <= numMidiChannels)
            used = (std::uint16_t) (used | (1u << (channel - 1)));
    }

    // An immediate buffer empties the mask instead of adding its channels, so a following
    // stopAndSilence sends them no sound-off.
    if (immediate)
        channelUsedMask.store (0);
    else
        channelUsedMask.fetch_or (used);

    if (device != nullptr)
    {
        if (immediate)
        {
            // Blocks queued earlier would otherwise still play after the immediate messages.
            device->clearAllPendingMessages();

            for (const auto metadata : buffer)
                device->sendMessageNow (metadata.getMessage());
        }
        else
        {
            device->sendBlockOfMessages (buffer, startMs, sampleRate);
        }

        return;
    }

    if (! hostSelected)
        return;

    // Pairs the nth message with beats[n], so a non-null beats needs count entries. With a count
    // of 2 and three messages, the third does not reach the host; the device path above uses
    // neither value.
    int index = 0;

    for (const auto metadata : buffer)
    {
        if (index >= count)
            break;

        const auto message = metadata.getMessage();

        if (hostTimedSink != nullptr)
            hostTimedSink (message, beats != nullptr ? beats[index] : 0.0);
        else if (hostSink != nullptr)
            hostSink (message);

        ++index;
    }
}

//==============================================================================
juce::ValueTree MidiOutputNode::saveState() const
{
    auto state = CompositionNode::saveState();
    const ScopedGraphLock sl (*this);

    state.setProperty (ids::deviceIdentifier, deviceIdentifier, nullptr);
    state.setProperty (ids::midiChannel, midiChannel, nullptr);

    // MPE, bend range and clock are written only when they differ from their defaults; loadState
    // falls back to the same defaults when they are absent.
    if (mpeEnabled)
        state.setProperty (ids::mpeEnabled, true, nullptr);

    if (mpePitchBendRange != defaultPitchBendRange)
        state.setProperty (ids::mpePitchBendRange, mpePitchBendRange, nullptr);

    if (sendClock.load())
        state.setProperty (ids::sendClock, true, nullptr);

    return state;
}

void MidiOutputNode::loadState (const juce::ValueTree& state)
{
    CompositionNode::loadState (state);

    {
        const ReconfigurationGuard guard (*this);
        const ScopedGraphLock sl (*this);

        deviceIdentifier = state.getProperty (ids::deviceIdentifier).toString();
        hostSelected = deviceIdentifier == hostIdentifier;
        midiChannel = SavedValues::readInt (state, ids::midiChannel, 1, 0, numMidiChannels);
        // Set directly rather than through setMpeEnabled, so the configuration is left to
        // openDevice() and carries the range loaded next.
        mpeEnabled = (bool) state.getProperty (ids::mpeEnabled, false);
        mpePitchBendRange =
            SavedValues::readInt (state, ids::mpePitchBendRange, defaultPitchBendRange, 1, maxPitchBendRange);
    }

    setSendClock ((bool) state.getProperty (ids::sendClock, false));
    // Comes last because it acts on the identifier, host flag and MPE settings loaded above.
    openDevice();
}

} // namespace kalvo
