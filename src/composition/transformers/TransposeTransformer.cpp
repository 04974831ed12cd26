/*
 * Moves the pitch of the events it is given by a whole number of semitones kept in one parameter.
 * Loading passes the saved value through setSemitones, so it meets the same limits as one set from
 * outside, and changes are made under the graph lock.
 */
#include "composition/transformers/TransposeTransformer.h"

#include "base/SavedValues.h"

namespace kalvo
{

namespace
{
constexpr int maxSemitones = 48;
}

TransposeTransformer::TransposeTransformer() : Transformer ("Transpose")
{
    semitonesParameter = addParameter ("semitones", "Semitones", (float) -maxSemitones, (float) maxSemitones, 0.0f);
}

void TransposeTransformer::setSemitones (int newSemitones)
{
    const ScopedGraphLock lock (*this);
    storeValue (semitonesParameter, semitones, juce::jlimit (-maxSemitones, maxSemitones, newSemitones));
}

int TransposeTransformer::getSemitones() const { return (int) storedValue (semitonesParameter, (float) semitones); }

bool TransposeTransformer::transform (NoteEvent& event)
{
    // The cast drops the fraction towards zero: an effective 2.9 shifts by 2 and -2.9 by -2.
    const int shift = (int) effectiveValue (semitonesParameter, (float) semitones);
    event.note.pitch = juce::jlimit (0, 127, event.note.pitch + shift);
    return true;
}

juce::String TransposeTransformer::getStatusText() const
{
    const int value = getSemitones();
    return (value > 0 ? "+" : "") + juce::String (value) + " st";
}

juce::ValueTree TransposeTransformer::saveState() const
{
    const ScopedGraphLock lock (*this);
    auto tree = Transformer::saveState();
    tree.setProperty ("semitones", getSemitones(), nullptr);
    return tree;
}

void TransposeTransformer::loadState (const juce::ValueTree& state)
{
    // setSemitones takes this lock again, which works because the graph lock is recursive.
    const ScopedGraphLock lock (*this);
    Transformer::loadState (state);
    setSemitones (SavedValues::readInt (state, "semitones", 0));
}

} // namespace kalvo
