/*
 * Keeps two sets of channel and pitch keys: those physically down and those left sounding. A
 * note-off only shrinks the first; the next note-on that finds it empty releases the second before
 * a new chord starts.
 */
#include "composition/Latch.h"

namespace kalvo
{

Latch::Latch() : Transformer ("Latch") {}

void Latch::releaseAll()
{
    const ScopedGraphLock lock (*this);
    // Emptied before any note-off goes out, so code reached through emitEvent already sees nothing
    // latched.
    const auto keys = std::exchange (latched, {});
    numLatched = 0;
    for (int key : keys)
    {
        NoteEvent off;
        off.isNoteOn = false;
        off.note.pitch = SoundingNoteMap<int>::pitchOfKey (key);
        off.note.channel = SoundingNoteMap<int>::channelOfKey (key);
        emitEvent (off);
    }
}

void Latch::receiveNoteEvent (const NoteEvent& event)
{
    if (event.isNoteOn)
        countNoteOn();

    if (! enabled)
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

    if (heldKeys.empty())
        releaseAll();

    heldKeys.insert (key);
    // With C and E latched and C still down, striking E again sends nothing, so each latched note
    // needs just one note-off.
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
