/*
 * Turns note events into MIDI messages and hands each message to the node's track or, when one is
 * published, to a song input queue. receiveNoteEvent picks the plain or the MPE form of a note;
 * both forms, like reset, end in deliverMidiMessage, which chooses the destination and the time.
 * Sounding keys, the MPE channel allocation and the configured flag carry over from one event to
 * the next, until reset clears them. The queue and the clock are read through atomic pointers,
 * which the binding methods swap.
 */
#include "composition/plugins/PluginNode.h"

#include "base/Logger.h"
#include "platform/MTSManager.h"
#include "composition/clock/PolyrhythmClock.h"
#include "composition/io/ScopedEventOrigin.h"
#include "composition/io/SongMidiInputQueue.h"

#include <cmath>
#include <limits>

namespace kalvo
{

namespace
{
constexpr int pitchWheelCentre = 8192;
constexpr int pitchWheelMax = 16383;
constexpr int slideController = 74;
constexpr int slideCentre = 64;
constexpr int numMidiChannels = 16;
constexpr int mpeMasterChannel = 1;
constexpr int mpeMemberChannels = 15;
constexpr uint8_t resetEventOrigin = 1;

/** A 0..1 quantity as a 7-bit value: truncated, clamped to 0..127. */
int toSevenBit (float value)
{
    // NaN passes through jlimit unchanged, and converting it to int is undefined, so it is caught
    // first.
    if (! std::isfinite (value))
        return 0;

    // 0.5 gives 63.5 and so 63; 1.0 gives 127; 1.2 is held at 127.
    return (int) juce::jlimit (0.0, 127.0, std::trunc ((double) value * 127.0));
}

juce::uint8 toVelocity (float velocity) { return (juce::uint8) toSevenBit (velocity); }
}

// Keeps the range at 1 or more, because computePitchWheel divides by it. loadState passes the
// value from the project through here too.
void PluginNode::setMpePitchBendRange (int semitones) noexcept
{
    mpePitchBendRange = juce::jlimit (1, maxPitchBendRange, semitones);
}

int PluginNode::computePitchWheel (double bendSemitones) const noexcept
{
    // 8192 - trunc (bend x (-8192 / R)): a bend of the full range R reaches the wheel's end.
    const auto range = (double) juce::jmax (1, mpePitchBendRange);
    // With a range of 2, a bend of +1 gives an offset of -4096 and a wheel of 12288. A bend of +2
    // gives 16384, which the clamp below brings to 16383, and -2 gives 0.
    const auto offset = bendSemitones * (-8192.0 / range);

    if (! std::isfinite (offset))
        return pitchWheelCentre;

    const auto wheel = (double) pitchWheelCentre - std::trunc (offset);
    return (int) juce::jlimit (0.0, (double) pitchWheelMax, wheel);
}

//==============================================================================
void PluginNode::receiveNoteEvent (const NoteEvent& event)
{
    // Counted before the early returns, so a note-on that goes no further is counted as well.
    // Relaxed order is enough for a counter that guards no other data.
    if (event.isNoteOn)
        noteOnCount.fetch_add (1, std::memory_order_relaxed);

    // A hosted MIDI effect takes no messages here; NoteRouter::deliverNoteToPluginNode tests the
    // same condition and passes the event on from this node.
    if (midiEffect && midiEffectHosting != Standalone)
        return;

    if (track == nullptr)
    {
        if (missingTrackReport.shouldReport())
            KALVO_LOG_WARN ("PluginNode %s: receiveNoteEvent but track is null!", name.toRawUTF8());

        return;
    }

    // The MPE form needs both a tuning mode other than off and an internal instrument type.
    if (MTSManager::instance().getMode() != MTSManager::off && internalType.isNotEmpty())
        deliverMpeNote (event);
    else
        deliverPlainNote (event);
}

void PluginNode::deliverPlainNote (const NoteEvent& event)
{
    const auto due = event.dueBeat;
    const auto& note = event.note;
    // A note without a channel of its own (0 or less) takes the node's default; either is then
    // held to 1..16.
    const auto channel = juce::jlimit (1, numMidiChannels, note.channel > 0 ? note.channel : defaultMidiChannel);
    const auto pitch = note.pitch & 127;
    // One number per channel and pitch: channel 1, pitch 60 is 188, and the highest is 16 * 128 +
    // 127 = 2175, so the set needs room for 2176 keys.
    const auto key = channel * 128 + pitch;

    // The note-off goes out whether or not the key is marked as sounding.
    if (! event.isNoteOn)
    {
        soundingKeys.reset ((size_t) key);
        deliverMidiMessage (juce::MidiMessage::noteOff (channel, pitch), due);
        return;
    }

    // A repeated note-on first ends the note already held on the same key, so one later note-off
    // is enough for both.
    if (soundingKeys.test ((size_t) key))
        deliverMidiMessage (juce::MidiMessage::noteOff (channel, pitch), due);

    // The note's bend is a fraction of the range, while computePitchWheel takes semitones: 0.5
    // with a range of 2 is 1 semitone, wheel 12288. It goes out before the note-on so that the
    // note starts at the bent pitch.
    if (note.pitchBend != 0.0f)
        deliverMidiMessage (
            juce::MidiMessage::pitchWheel (
                channel, computePitchWheel ((double) note.pitchBend * (double) juce::jmax (1, mpePitchBendRange))),
            due);

    deliverMidiMessage (juce::MidiMessage::noteOn (channel, pitch, toVelocity (note.velocity)), due);

    if (note.aftertouch > 0.0f)
        deliverMidiMessage (juce::MidiMessage::aftertouchChange (channel, pitch, toSevenBit (note.aftertouch)), due);

    if (note.pressure > 0.0f)
        deliverMidiMessage (juce::MidiMessage::channelPressureChange (channel, toSevenBit (note.pressure)), due);

    if (note.slide > 0.0f)
        deliverMidiMessage (juce::MidiMessage::controllerEvent (channel, slideController, toSevenBit (note.slide)),
                            due);

    soundingKeys.set ((size_t) key);
}

void PluginNode::deliverMpeNote (const NoteEvent& event)
{
    const auto due = event.dueBeat;
    auto& mts = MTSManager::instance();
    const auto& note = event.note;
    const auto pitch = note.pitch & 127;

    if (! event.isNoteOn)
    {
        // The channel comes from the allocator, not from the event. A pitch that holds no channel
        // sends nothing.
        if (const auto channel = mpeAllocator.release (pitch); channel > 0)
            deliverMidiMessage (juce::MidiMessage::noteOff (channel, pitch), due);

        return;
    }

    // Tested after the note-off branch, so a sounding note can still be ended once the filter
    // rejects its pitch.
    if (mts.shouldFilterNote (pitch))
        return;

    // Gives the pitch's old channel back before a new one is asked for, so a pitch holds at most
    // one channel.
    if (const auto previous = mpeAllocator.release (pitch); previous > 0)
        deliverMidiMessage (juce::MidiMessage::noteOff (previous, pitch), due);

    const auto allocation = mpeAllocator.allocate (pitch);

    // The stolen channel's note is ended and its wheel, pressure and slide return to neutral
    // before the new note uses it.
    if (allocation.stolen)
    {
        const auto stolen = allocation.stolenChannel;
        deliverMidiMessage (juce::MidiMessage::noteOff (stolen, allocation.stolenNote), due);
        deliverMidiMessage (juce::MidiMessage::pitchWheel (stolen, pitchWheelCentre), due);
        deliverMidiMessage (juce::MidiMessage::channelPressureChange (stolen, 0), due);
        deliverMidiMessage (juce::MidiMessage::controllerEvent (stolen, slideController, slideCentre), due);
    }

    const auto channel = allocation.channel;

    // Channel 1 is the zone's master, so notes may only use 2 and up.
    if (channel <= 1)
    {
        if (noMpeChannelReport.shouldReport())
            KALVO_LOG_WARN ("PluginNode %s: no MPE channel available for note %d", name.toRawUTF8(), pitch);

        return;
    }

    noMpeChannelReport.clear();

    // Must precede the first note, so that the receiver knows the zone and the bend range before a
    // wheel value arrives.
    if (! mpeConfigured)
        sendMpeConfiguration (due);

    const auto range = (double) juce::jmax (1, mpePitchBendRange);
    // Retuning is in semitones and adds to the bend: 0.25 of a range of 2, plus 0.5 of retuning,
    // is 1 semitone.
    const auto retune = mts.getRetuningSemitones (pitch);
    deliverMidiMessage (
        juce::MidiMessage::pitchWheel (channel, computePitchWheel ((double) note.pitchBend * range + retune)), due);
    deliverMidiMessage (juce::MidiMessage::noteOn (channel, pitch, toVelocity (note.velocity)), due);

    if (note.aftertouch > 0.0f)
        deliverMidiMessage (juce::MidiMessage::aftertouchChange (channel, pitch, toSevenBit (note.aftertouch)), due);

    // Pressure and slide are sent even when the note has none, since a reused channel would
    // otherwise keep the values of its last note.
    deliverMidiMessage (
        juce::MidiMessage::channelPressureChange (channel, note.pressure > 0.0f ? toSevenBit (note.pressure) : 0), due);
    deliverMidiMessage (juce::MidiMessage::controllerEvent (channel, slideController,
                                                            note.slide > 0.0f ? toSevenBit (note.slide) : slideCentre),
                        due);
}

void PluginNode::sendMpeConfiguration (double dueBeat)
{
    // The MPE configuration message (RPN 6) on the master channel: a lower zone
    // of fifteen member channels; then pitch-bend sensitivity (RPN 0) on each member.
    auto sendRpn = [this, dueBeat] (int channel, int rpn, int value)
    {
        // Controllers 101 and 100 select the parameter and 6 sets it, so the selection has to come
        // first.
        deliverMidiMessage (juce::MidiMessage::controllerEvent (channel, 101, 0), dueBeat);
        deliverMidiMessage (juce::MidiMessage::controllerEvent (channel, 100, rpn), dueBeat);
        deliverMidiMessage (juce::MidiMessage::controllerEvent (channel, 6, value), dueBeat);
    };

    sendRpn (mpeMasterChannel, 6, mpeMemberChannels);

    // Must be the range computePitchWheel scales by, or bends and retuning would sound at the
    // wrong size.
    for (int channel = mpeMasterChannel + 1; channel <= numMidiChannels; ++channel)
        sendRpn (channel, 0, juce::jlimit (1, maxPitchBendRange, mpePitchBendRange));

    mpeConfigured = true;
}

//==============================================================================
void PluginNode::sendMidiMessage (const juce::MidiMessage& message)
{
    // NaN stands for "no due beat"; deliverMidiMessage tests for it with isfinite.
    if (track != nullptr)
        deliverMidiMessage (message, std::numeric_limits<double>::quiet_NaN());
}

void PluginNode::deliverMidiMessage (const juce::MidiMessage& message, double dueBeat)
{
    // Pairs with the release store in clearTrackBinding.
    auto* queue = songQueueForDelivery.load (std::memory_order_acquire);
    const bool hasDueBeat = std::isfinite (dueBeat);

    if (queue == nullptr)
    {
        if (track == nullptr)
            return;

        // Offline the engine places the beat; live it plays at the beat's time on the
        // clock's time line (the device clock), or as soon as it can without a beat.
        engine::LiveMidiQueue::DueTime due;
        const auto* clock = timingClock.load (std::memory_order_acquire);

        if (hasDueBeat)
        {
            due.editBeat = dueBeat;

            if (clock != nullptr)
                due.deviceMs = clock->getMillisecondsAtBeat (dueBeat);
        }
        else if (clock != nullptr && clock->isRunning())
        {
            // Without a due beat, the clock's position is used, and only while it runs; otherwise
            // both fields of the due time keep their defaults.
            due.editBeat = clock->getPosition();
        }

        track->injectLiveMidiMessage (message, due, 0);
        return;
    }

    const auto origin = ScopedEventOrigin::current();
    // A message without a due beat takes the song's current beat, or 0 if no beat function was
    // given.
    const auto beat = hasDueBeat ? dueBeat : (songBeat != nullptr ? songBeat() : 0.0);
    queue->push (message, beat, origin);
}

// Only the pointer is kept, so the clock must stay alive until another one, or null, is set.
void PluginNode::setTimingClock (const PolyrhythmClock* clock) noexcept
{
    timingClock.store (clock, std::memory_order_release);
}

// Swaps the song queue; null sends later messages back to the track. With the queue already in use
// nothing changes, and the new beat function is not taken over either.
void PluginNode::clearTrackBinding (std::shared_ptr<SongMidiInputQueue> queue, std::function<double()> currentBeat)
{
    if (queue == songQueue)
        return;

    // Withdrawn before the old queue is disabled and let go, so that later deliveries do not pick
    // it up.
    songQueueForDelivery.store (nullptr, std::memory_order_release);

    if (songQueue != nullptr)
    {
        songQueue->setEnabled (false);
        songQueue->advanceGeneration();
    }

    songQueue = std::move (queue);
    songBeat = std::move (currentBeat);

    if (songQueue != nullptr)
        songQueue->setEnabled (true);

    // Published last, once the queue is enabled and its beat function is in place.
    songQueueForDelivery.store (songQueue.get(), std::memory_order_release);
}

void PluginNode::reset()
{
    const ScopedEventOrigin origin (resetEventOrigin);

    // Advanced before the messages below are pushed, so that they fall in the new generation.
    if (auto* queue = songQueueForDelivery.load (std::memory_order_acquire))
        queue->advanceGeneration();

    if (track != nullptr)
    {
        const auto now = std::numeric_limits<double>::quiet_NaN();

        // Five messages on each of 16 channels, 80 in all, sent without a due beat.
        for (int channel = 1; channel <= numMidiChannels; ++channel)
        {
            deliverMidiMessage (juce::MidiMessage::allSoundOff (channel), now);
            deliverMidiMessage (juce::MidiMessage::allNotesOff (channel), now);
            deliverMidiMessage (juce::MidiMessage::pitchWheel (channel, pitchWheelCentre), now);
            deliverMidiMessage (juce::MidiMessage::channelPressureChange (channel, 0), now);
            deliverMidiMessage (juce::MidiMessage::controllerEvent (channel, slideController, slideCentre), now);
        }
    }

    soundingKeys.reset();
    mpeAllocator.reset();
    // Makes the next MPE note send the zone configuration again.
    mpeConfigured = false;
    loopAccumulator = 0.0;
}

} // namespace kalvo
