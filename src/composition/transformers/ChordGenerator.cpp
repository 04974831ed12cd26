/*
 * Expands each event into the tones of a chord taken from a fixed table. The settings are stored
 * as given and only checked where they are used, so transform and the status text cope with any
 * number. Nothing is remembered between events: the pitches follow from the incoming pitch and the
 * current settings alone.
 */
#include "composition/transformers/ChordGenerator.h"

#include "base/SavedValues.h"

namespace kalvo
{

namespace
{
struct ChordShape
{
    const char* name;
    std::vector<int> intervals;
};

// chordType is an index into this table and is saved as such, so reordering rows would change the
// chords of saved states. Each row needs at least one interval, because transform reads the first.
const std::vector<ChordShape>& chordTable()
{
    static const std::vector<ChordShape> table { { "Major", { 0, 4, 7 } },
                                                 { "Minor", { 0, 3, 7 } },
                                                 { "Diminished", { 0, 3, 6 } },
                                                 { "Augmented", { 0, 4, 8 } },
                                                 { "Major 7", { 0, 4, 7, 11 } },
                                                 { "Minor 7", { 0, 3, 7, 10 } },
                                                 { "Dominant 7", { 0, 4, 7, 10 } },
                                                 { "Sus2", { 0, 2, 7 } },
                                                 { "Sus4", { 0, 5, 7 } },
                                                 { "Power", { 0, 7 } },
                                                 { "Octave", { 0, 12 } } };
    return table;
}

bool isInTable (int index) { return index >= 0 && index < (int) chordTable().size(); }
}

ChordGenerator::ChordGenerator() : Transformer ("Chord Generator") {}

const juce::StringArray& ChordGenerator::getChordTypeNames()
{
    // Built from the table itself, so a name's position is the index setChordType expects.
    static const juce::StringArray names = []
    {
        juce::StringArray result;
        for (const auto& shape : chordTable())
            result.add (shape.name);
        return result;
    }();
    return names;
}

void ChordGenerator::setChordType (int index)
{
    const ScopedGraphLock lock (*this);
    chordType = index;
}

void ChordGenerator::setInversion (int count)
{
    const ScopedGraphLock lock (*this);
    inversion = count;
}

std::vector<int> ChordGenerator::getChordIntervals() const
{
    return isInTable (chordType) ? chordTable()[(size_t) chordType].intervals : std::vector<int> { 0 };
}

bool ChordGenerator::transform (NoteEvent& event)
{
    auto intervals = getChordIntervals();
    // Major with inversion 1 becomes { 12, 4, 7 }: note 60 emits 64 and 67, then leaves as 72. A
    // count above the number of tones raises each of them once; a negative count raises none.
    for (int i = 0; i < std::min (inversion, (int) intervals.size()); ++i)
        intervals[(size_t) i] += 12;

    const int root = event.note.pitch;
    // Starts at the second tone because the first leaves as the event itself, through the return
    // value.
    for (size_t i = 1; i < intervals.size(); ++i)
    {
        auto tone = event;
        // Tones above the range gather at the limit: a Major chord on 125 gives 127 for both upper
        // tones.
        tone.note.pitch = juce::jlimit (0, 127, root + intervals[i]);
        emitEvent (tone);
    }

    event.note.pitch = juce::jlimit (0, 127, root + intervals.front());
    return true;
}

juce::String ChordGenerator::getStatusText() const
{
    auto text = isInTable (chordType) ? juce::String (chordTable()[(size_t) chordType].name) : juce::String();
    // A negative inversion has no effect in transform, so it is not shown.
    if (inversion > 0)
        text << " inv" << inversion;
    return text;
}

juce::ValueTree ChordGenerator::saveState() const
{
    const ScopedGraphLock lock (*this);
    auto tree = Transformer::saveState();
    tree.setProperty ("chordType", chordType, nullptr);
    tree.setProperty ("inversion", inversion, nullptr);
    return tree;
}

void ChordGenerator::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock lock (*this);
    Transformer::loadState (state);
    // Read without limits: an unknown type falls back to the single interval 0.
    chordType = SavedValues::readInt (state, "chordType", 0);
    inversion = SavedValues::readInt (state, "inversion", 0);
}

} // namespace kalvo
