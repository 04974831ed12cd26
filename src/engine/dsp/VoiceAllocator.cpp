/*
 * Decides which voice plays a note and returns an Action for the caller to carry out. Each slot
 * records a voice's note, channel, key and pedal flags and starting order; mono and legato use
 * slot 0 plus a list of the keys held down. A released voice keeps its slot until voiceFinished
 * clears it, so a new note can tell it from an idle one.
 */
#include "engine/dsp/VoiceAllocator.h"

#include <algorithm>

namespace kalvo::engine
{

void VoiceAllocator::setMode (Mode newMode) noexcept
{
    if (newMode != mode)
    {
        mode = newMode;
        numHeldNotes = 0;
    }
}

// At least one voice remains, so findVoiceToUse always has one to return.
void VoiceAllocator::setNumVoices (int newCount) noexcept { numVoices = std::clamp (newCount, 1, maxVoices); }

void VoiceAllocator::reset() noexcept
{
    slots = {};
    numHeldNotes = 0;
    pedalDown = false;
}

void VoiceAllocator::voiceFinished (int voice) noexcept
{
    if (voice >= 0 && voice < maxVoices)
        slots[(size_t) voice] = {};
}

int VoiceAllocator::findVoiceToUse() const noexcept
{
    // An idle voice first, then the oldest released one, then the oldest held one.
    int oldestReleased = -1, oldestHeld = -1;

    for (int i = 0; i < numVoices; ++i)
    {
        const auto& s = slots[(size_t) i];

        if (s.note < 0)
            return i;

        // A voice kept by the pedal counts as held. With start orders 1 held, 2 released and 3
        // released, the voice of order 2 is taken.
        const bool released = ! s.held && ! s.sustained;
        int& best = released ? oldestReleased : oldestHeld;

        if (best < 0 || s.startOrder < slots[(size_t) best].startOrder)
            best = i;
    }

    return oldestReleased >= 0 ? oldestReleased : oldestHeld;
}

VoiceAllocator::Action VoiceAllocator::noteOn (int note, int channel) noexcept
{
    Action action;
    action.note = note;
    action.channel = channel;

    if (mode == Mode::poly)
    {
        // The same key struck again on a voice that still sounds restarts that voice.
        int voice = -1;

        for (int i = 0; i < numVoices && voice < 0; ++i)
            if (slots[(size_t) i].note == note && slots[(size_t) i].channel == channel)
                voice = i;

        if (voice < 0)
            voice = findVoiceToUse();

        auto& s = slots[(size_t) voice];
        // Read before the slot is overwritten, since the old note tells a steal from a start.
        action.type = s.note >= 0 ? Action::Type::steal : Action::Type::start;
        action.voice = voice;
        s = { note, channel, true, false, ++orderCounter };
        return action;
    }

    // Mono and legato play on voice 0.
    removeHeldNote (note, channel);

    // The key was just removed from the list, so it appears once, at the end. If the list is full
    // the note still plays, but can't be returned to later.
    if (numHeldNotes < (int) heldNotes.size())
        heldNotes[(size_t) numHeldNotes++] = { note, channel };

    auto& s = slots[0];
    action.voice = 0;

    // Legato retunes only while a key or the pedal keeps the voice; one already in its release is
    // restarted.
    if (s.note < 0)
        action.type = Action::Type::start;
    else if (mode == Mode::legato && (s.held || s.sustained))
        action.type = Action::Type::retune;
    else
        action.type = Action::Type::steal;

    s = { note, channel, true, false, ++orderCounter };
    return action;
}

void VoiceAllocator::removeHeldNote (int note, int channel) noexcept
{
    // remove_if keeps the order, so the newest key stays last: 60, 64, 67 without 64 is 60, 67.
    auto* end = std::remove_if (heldNotes.begin(), heldNotes.begin() + numHeldNotes,
                                [=] (const HeldNote& h) { return h.note == note && h.channel == channel; });
    numHeldNotes = (int) (end - heldNotes.begin());
}

VoiceAllocator::Action VoiceAllocator::noteOff (int note, int channel) noexcept
{
    Action action;
    action.note = note;
    action.channel = channel;

    if (mode != Mode::poly)
    {
        removeHeldNote (note, channel);
        auto& s = slots[0];

        // Lifting a key that isn't the one sounding only takes it off the list: hold 60, then 64,
        // lift 60, and 64 plays on.
        if (s.note != note || s.channel != channel || ! s.held)
            return action;

        action.voice = 0;

        // Hold 60, then 64, lift 64, and voice 0 goes back to 60. With the pedal down, 64 is
        // sustained instead.
        if (numHeldNotes > 0 && ! pedalDown)
        {
            // Back to the most recent key still held.
            const auto previous = heldNotes[(size_t) numHeldNotes - 1];
            action.type = mode == Mode::legato ? Action::Type::retune : Action::Type::steal;
            action.note = previous.note;
            action.channel = previous.channel;
            s = { previous.note, previous.channel, true, false, ++orderCounter };
            return action;
        }

        s.held = false;

        if (pedalDown)
        {
            s.sustained = true;
            return {};
        }

        action.type = Action::Type::release;
        return action;
    }

    // Scans past numVoices, so voices still sounding after the count was lowered get their
    // release.
    for (int i = 0; i < maxVoices; ++i)
    {
        auto& s = slots[(size_t) i];

        if (s.note == note && s.channel == channel && s.held)
        {
            s.held = false;

            if (pedalDown)
            {
                s.sustained = true;
                return {};
            }

            action.type = Action::Type::release;
            action.voice = i;
            return action;
        }
    }

    return action;
}

// releasedOut needs room for maxVoices actions, as every slot may be sustained.
void VoiceAllocator::setSustainPedal (bool down, Action* releasedOut, int& numReleased) noexcept
{
    numReleased = 0;
    pedalDown = down;

    if (down)
        return;

    for (int i = 0; i < maxVoices; ++i)
    {
        auto& s = slots[(size_t) i];

        // A key struck again under the pedal has had this flag cleared by noteOn, so lifting the
        // pedal doesn't cut it off.
        if (s.note >= 0 && s.sustained)
        {
            s.sustained = false;
            releasedOut[numReleased++] = { Action::Type::release, i, s.note, s.channel };
        }
    }
}

} // namespace kalvo::engine
