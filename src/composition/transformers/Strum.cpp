/*
 * Collects the note-ons that arrive between two calls of advance, then orders them and sends them
 * out one after another, a fixed spread apart. receiveNoteEvent fills the buffer and delays
 * note-offs, while advance empties the buffer into the base class's pending events. The offset
 * given to each note is remembered until its note-off takes it, so notes keep their length. Since
 * receiveNoteEvent is replaced here, transform plays no part.
 */
#include "composition/transformers/Strum.h"

#include "base/SavedValues.h"

#include <algorithm>

namespace kalvo
{

Strum::Strum() : Transformer ("Strum") { spreadParameter = addParameter ("spread", "Spread", 0.0f, 1.0f, 0.03f); }

void Strum::setSpread (double beats)
{
    const ScopedGraphLock lock (*this);
    storeValue (spreadParameter, spread, juce::jlimit (0.0, 1.0, beats));
}

void Strum::setDirection (int newDirection)
{
    const ScopedGraphLock lock (*this);
    direction = newDirection;
}

double Strum::getSpread() const { return storedValue (spreadParameter, spread); }

void Strum::receiveNoteEvent (const NoteEvent& event)
{
    // The base version of this method is not called, so activity is counted here, for bypassed
    // notes too.
    if (event.isNoteOn)
        countNoteOn();

    if (! handlesEvent (event))
    {
        emitEvent (event);
        return;
    }

    if (event.isNoteOn)
    {
        chordBuffer.push_back (event);
        return;
    }

    const int key = SoundingNoteMap<double>::keyOf (event.note);
    auto buffered =
        std::find_if (chordBuffer.begin(), chordBuffer.end(),
                      [key] (const NoteEvent& e) { return SoundingNoteMap<double>::keyOf (e.note) == key; });
    // The note-on has not been sent yet, so a note-off in the same tick removes it from the buffer
    // and neither event goes out.
    if (buffered != chordBuffer.end())
    {
        chordBuffer.erase (buffered);
        return;
    }

    // A note-on played 0.06 beats late gets its note-off 0.06 beats late. With no stored offset
    // the note-off leaves at once.
    scheduleEvent (event, offsetOfNote.take (key).value_or (0.0));
}

void Strum::advance (double beats)
{
    // Earlier strums are released first. Notes scheduled below would otherwise lose this step's
    // beats from their remaining time straight away.
    Transformer::advance (beats);

    if (chordBuffer.empty())
        return;

    // Read once, so all the notes of a chord share the same spacing.
    const double s = effectiveValue (spreadParameter, spread);
    const auto byPitch = [] (const NoteEvent& a, const NoteEvent& b) { return a.note.pitch < b.note.pitch; };

    if (direction == strumUp)
        std::sort (chordBuffer.begin(), chordBuffer.end(), byPitch);
    else if (direction == strumDown)
        std::sort (chordBuffer.rbegin(), chordBuffer.rend(), byPitch);
    else if (direction == strumRandom)
        shuffle (chordBuffer);

    // The first note is emitted inside the loop, and emitting can lead back into this node.
    // Emptying the buffer beforehand keeps such a note-on out of the list being walked.
    const auto strum = std::exchange (chordBuffer, {});
    for (size_t i = 0; i < strum.size(); ++i)
    {
        // Four notes at a spread of 0.03 get the offsets 0, 0.03, 0.06 and 0.09 beats.
        const double offset = (double) i * s;
        offsetOfNote.push (SoundingNoteMap<double>::keyOf (strum[i].note), offset);
        scheduleEvent (strum[i], offset);
    }
}

void Strum::reset()
{
    Transformer::reset();
    // Buffered note-ons were never emitted, so they can be dropped without note-offs.
    chordBuffer.clear();
    offsetOfNote.clear();
}

juce::String Strum::getStatusText() const
{
    const char* name = direction == strumDown ? "Down" : (direction == strumRandom ? "Rnd" : "Up");
    return juce::String (name) + " " + formatTrimmed (getSpread());
}

juce::ValueTree Strum::saveState() const
{
    const ScopedGraphLock lock (*this);
    auto tree = Transformer::saveState();
    tree.setProperty ("spread", getSpread(), nullptr);
    tree.setProperty ("direction", direction, nullptr);
    return tree;
}

void Strum::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock lock (*this);
    Transformer::loadState (state);
    setSpread (state.getProperty ("spread", 0.03));
    direction = SavedValues::readInt (state, "direction", (int) strumUp);
}

} // namespace kalvo
