/*
 * Ends notes on its own schedule: a handled note-on with a positive duration goes out scaled, and
 * its note-off is scheduled in the same call. The counts in ownNoteOffs then tell receiveNoteEvent
 * which incoming note-offs to drop. Events that handlesEvent refuses pass unchanged.
 */
#include "composition/transformers/GateLength.h"

namespace kalvo
{

namespace
{
constexpr float minAmount = 0.05f, maxAmount = 4.0f;
}

GateLength::GateLength() : Transformer ("Gate Length")
{
    amountParameter = addParameter ("amount", "Amount", minAmount, maxAmount, 1.0f);
}

void GateLength::setAmount (float newAmount)
{
    const ScopedGraphLock lock (*this);
    storeValue (amountParameter, amount, juce::jlimit (minAmount, maxAmount, newAmount));
}

float GateLength::getAmount() const { return storedValue (amountParameter, amount); }

void GateLength::receiveNoteEvent (const NoteEvent& event)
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
        // A count rather than a flag, since a key can be struck again before its first note-off:
        // two scaled note-ons swallow two note-offs, and a third passes.
        auto own = ownNoteOffs.find (key);
        if (own == ownNoteOffs.end())
        {
            emitEvent (event);
        }
        else if (--own->second <= 0)
        {
            ownNoteOffs.erase (own);
        }
        return;
    }

    // There is no length to scale, so nothing is added to ownNoteOffs and the source's note-off
    // still ends this note.
    if (event.note.duration <= 0.0)
    {
        emitEvent (event);
        return;
    }

    auto copy = event;
    // At amount 0.5 a duration of 2 becomes 1, and the note-off is scheduled with a delay of 1.
    copy.note.duration = effectiveValue (amountParameter, amount) * event.note.duration;
    emitEvent (copy);
    scheduleEvent (makeNoteOff (copy), copy.note.duration);
    ++ownNoteOffs[key];
}

void GateLength::reset()
{
    Transformer::reset();
    // Counts left over would swallow note-offs of notes played after the reset.
    ownNoteOffs.clear();
}

juce::String GateLength::getStatusText() const
{
    return juce::String (juce::CharPointer_UTF8 ("\xc3\x97 ")) + juce::String (getAmount(), 2);
}

juce::ValueTree GateLength::saveState() const
{
    const ScopedGraphLock lock (*this);
    auto tree = Transformer::saveState();
    tree.setProperty ("amount", (double) getAmount(), nullptr);
    return tree;
}

void GateLength::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock lock (*this);
    Transformer::loadState (state);
    storeValue (amountParameter, amount,
                juce::jlimit (minAmount, maxAmount, (float) (double) state.getProperty ("amount", 1.0)));
}

} // namespace kalvo
