#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace kalvo
{

/** The single note record of the node model; a plain value. Times are in beats. */
struct Note
{
    double start = 0.0; // beats from the beginning of the pattern
    double duration = 1.0; // beats
    int pitch = 60; // MIDI note number 0..127
    float velocity = 0.8f; // 0..1
    int channel = 1; // MIDI channel, from 1
    double timingOffset = 0.0; // beats; positive delays the note-on in playback
    float velocityVar = 0.0f; // velocity variation, carried unchanged
    float aftertouch = 0.0f; // 0..1, 0 = none
    float pressure = 0.0f; // 0..1, 0 = none
    float slide = 0.0f; // 0..1, 0 = none
    float pitchBend = 0.0f; // -1..1 of the receiver's bend range, 0 = none

    bool operator== (const Note& other) const noexcept;
    bool operator!= (const Note& other) const noexcept { return ! operator== (other); }

    //==============================================================================
    // Note lists, saved as "Notes" with one "Note" child per note.

    /** The "Notes" element for a list, in list order. */
    static juce::ValueTree listToState (const std::vector<Note>& notes);

    /** Every child of a "Notes" element read as a note (whatever its name), in
        file order, missing attributes at their defaults. An invalid tree gives
        an empty list. Does not sort. */
    static std::vector<Note> listFromState (const juce::ValueTree& notesElement);

    static juce::ValueTree toState (const Note& note);
    static Note fromState (const juce::ValueTree& noteElement);

    /** Sorts by start alone; notes with equal starts keep no particular order. */
    static void sortByStart (std::vector<Note>& notes);
};

} // namespace kalvo
