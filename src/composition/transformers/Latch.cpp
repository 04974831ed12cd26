/*
 * Keeps a chord sounding by dropping incoming note-offs and sending its own later. heldKeys
 * follows the keys that are down, latched the notes still sounding; a note-on that finds heldKeys
 * empty first releases everything in latched.
 */
#include "composition/transformers/Latch.h"

#include <limits>

namespace kalvo
{

Latch::Latch() : Transformer ("Latch") {}

void Latch::releaseAll() { releaseAllAt (std::numeric_limits<double>::quiet_NaN()); }

void Latch::releaseAllAt (double dueBeat)
{
    const ScopedGraphLock lock (*this);
    // Emptied before anything is emitted, so a nested call finds no note to release twice.
    // heldKeys stays as it is: with a key still down, the next note-on joins the chord.
    const auto keys = std::exchange (latched, {});
    numLatched = 0;
    for (int key : keys)
    {
        NoteEvent off;
        off.isNoteOn = false;
        off.note.pitch = SoundingNoteMap<int>::pitchOfKey (key);
        off.note.channel = SoundingNoteMap<int>::channelOfKey (key);
        off.dueBeat = dueBeat;
        emitEvent (off);
    }
}

void Latch::receiveNoteEvent (const NoteEvent& event)
{
    if (event.isNoteOn)
        countNoteOn();

    if (! handlesEvent (event))
    {
        emitEvent (event);
        return;
    }

    const int key = SoundingNoteMap<int>::keyOf (event.note);

    if (! event.isNoteOn)
    {
        heldKeys.erase (key);
        return;
    }

    // A new chord ends the latched one where it starts.
    if (heldKeys.empty())
        releaseAllAt (event.dueBeat);

    heldKeys.insert (key);
    // A key already latched is not sent again, so each sounding note needs just one note-off.
    if (latched.insert (key).second)
    {
        numLatched = (int) latched.size();
        emitEvent (event);
    }
}

void Latch::reset()
{
    Transformer::reset();
    releaseAll();
    heldKeys.clear();
}

juce::String Latch::getStatusText() const
{
    const int count = getNumLatched();
    return count == 0 ? juce::String ("Empty") : juce::String (count) + " held";
}

} // namespace kalvo
