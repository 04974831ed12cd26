/*
 * Adds a random whole number of semitones to the pitch of each note-on, drawn evenly from the
 * range between two bounds. The bounds are stored as members and node parameters, and transform
 * reads them with modulation at every note-on. Because remapsPitch is true, the base class records
 * the pitch that was sent and releases that same pitch later, so the random shift is never drawn
 * again for a note-off.
 */
#include "composition/transformers/RandomTranspose.h"

#include "base/SavedValues.h"

namespace kalvo
{

namespace
{
constexpr int maxShift = 24;
}

RandomTranspose::RandomTranspose() : Transformer ("Random Transpose")
{
    minSemiParameter = addParameter ("minSemi", "Min Semitones", (float) -maxShift, (float) maxShift, -12.0f);
    maxSemiParameter = addParameter ("maxSemi", "Max Semitones", (float) -maxShift, (float) maxShift, 12.0f);
}

void RandomTranspose::setMinSemitones (int semitones)
{
    const ScopedGraphLock lock (*this);
    storeValue (minSemiParameter, minSemitones, juce::jlimit (-maxShift, maxShift, semitones));
}

void RandomTranspose::setMaxSemitones (int semitones)
{
    const ScopedGraphLock lock (*this);
    storeValue (maxSemiParameter, maxSemitones, juce::jlimit (-maxShift, maxShift, semitones));
}

int RandomTranspose::getMinSemitones() const { return (int) storedValue (minSemiParameter, (float) minSemitones); }
int RandomTranspose::getMaxSemitones() const { return (int) storedValue (maxSemiParameter, (float) maxSemitones); }

bool RandomTranspose::transform (NoteEvent& event)
{
    // Only a note-off without a recorded output pitch gets here, for example after its note-on was
    // dropped or a reset; it leaves unchanged.
    if (! event.isNoteOn)
        return true;

    // The casts cut toward zero, so a modulated bound of -2.7 counts as -2.
    const int a = (int) effectiveValue (minSemiParameter, (float) minSemitones);
    const int b = (int) effectiveValue (maxSemiParameter, (float) maxSemitones);
    // The bounds may be crossed, so they are ordered here. Without this, hi - lo could be negative
    // and turn into a huge unsigned count.
    const int lo = std::min (a, b), hi = std::max (a, b);
    // The + 1 makes both ends reachable: -12 and 12 give 25 choices, k runs from 0 to 24, and
    // pitch 60 lands in 48..72. Equal bounds leave one choice.
    const int k = (int) nextRandomIndex ((std::uint64_t) (hi - lo) + 1);
    // Shifts past the MIDI range collapse onto its edge: pitch 120 with a shift of 12 becomes 127,
    // not 132.
    event.note.pitch = juce::jlimit (0, 127, event.note.pitch + lo + k);
    return true;
}

juce::String RandomTranspose::getStatusText() const
{
    return juce::String (getMinSemitones()) + ".." + juce::String (getMaxSemitones()) + " st";
}

juce::ValueTree RandomTranspose::saveState() const
{
    const ScopedGraphLock lock (*this);
    auto tree = Transformer::saveState();
    tree.setProperty ("minSemitones", getMinSemitones(), nullptr);
    tree.setProperty ("maxSemitones", getMaxSemitones(), nullptr);
    return tree;
}

void RandomTranspose::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock lock (*this);
    Transformer::loadState (state);
    // Each bound is loaded on its own and may end up above or below the other, which transform
    // allows for.
    setMinSemitones (SavedValues::readInt (state, "minSemitones", -12));
    setMaxSemitones (SavedValues::readInt (state, "maxSemitones", 12));
}

} // namespace kalvo
