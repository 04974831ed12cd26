#pragma once

#include "composition/io/MidiImportOptions.h"
#include "composition/patterns/Pattern.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace kalvo
{

/** Turns Standard MIDI Files into pattern notes.

    A beat is a quarter note: in files timed in ticks per quarter note the ticks
    give the beats, so tempo changes do not bend the grid; files timed in frames
    are read at one tempo (the first that is not about 120 BPM). Note-ons pair
    first-in first-out with note-offs per channel and key, and
    the pattern's length is rounded up to whole 4-beat bars. Input is parsed
    completely before the pattern is touched, so a file that fails to open or
    parse leaves the pattern as it was. Runs on the caller's thread; the
    pattern's own operations take its lock.

    An import is bounded: a file of more than maxFileEvents events, or one that
    would leave more than maxPatternNotes notes in the pattern, is refused (its
    bytes are counted before JUCE's reader keeps an object per event), and the
    refusal says the limit.
*/
class MidiImporter
{
public:
    static constexpr double beatsPerBar = 4.0;
    static constexpr double minNoteBeats = 0.0625;
    static constexpr double unmatchedNoteBeats = 1.0;

    /** The most notes an import leaves in a pattern, over all its states: a long
        piano piece holds a few thousand, and a pattern of this many is still only
        some megabytes of a project file. */
    static constexpr int maxPatternNotes = 50000;
    /** The most events (of every kind, in all tracks) a file may hold: JUCE's
        reader keeps an object of some 60 bytes for each. */
    static constexpr int maxFileEvents = 1000000;

    /** Adds the file's notes to the target's active state (a frame-timed file's time
        stamps are converted to seconds). True when the active state then holds a note.
        Refused, with the target untouched and the reason in refusal, when the target
        would then hold more than maxPatternNotes notes. */
    static bool importMidiFile (juce::MidiFile& file, Pattern& target, MidiImportOptions options,
                                juce::String* refusal = nullptr);

    /** Reads and imports a file; false (and an ERROR line) when it cannot be
        opened or parsed, or holds more than the bounds allow (then with the reason
        in refusal), with the target untouched. */
    static bool importFileIntoPattern (Pattern& target, const juce::File& file, MidiImportOptions options,
                                       juce::String* refusal = nullptr);

    /** A new pattern named after the file, or null (with the reason of a refusal). */
    static std::unique_ptr<Pattern> createPatternFromFile (const juce::File& file, juce::String* refusal = nullptr);

    /** A new pattern made from MIDI file bytes (not copied), or null. */
    static std::unique_ptr<Pattern> importDataIntoPattern (const void* data, size_t size, const juce::String& name);

    /** Parses a whole MIDI file from a stream; false when it is not one, or when its
        time division is 0 ticks (per quarter note or per frame). */
    static bool readMidiFile (juce::InputStream& input, juce::MidiFile& result);

    /** Why notes of an import that leaves kept notes of the target alone are too many,
        for a user: "It holds more than 50000 notes; a pattern holds at most 50000." */
    static juce::String describeTooManyNotes (int kept);
    /** The notes of the pattern's states other than the active one. */
    static int countNotesOutsideActiveState (const Pattern& pattern);

    /** The notes of one track, its time stamps turned into beats by beatsPerTimeUnit. */
    static std::vector<Note> collectTrackNotes (const juce::MidiMessageSequence& track, double beatsPerTimeUnit);

    /** The tempo a frame-timed file is read at: the first tempo of each track in
        turn, until one differs from 120 by more than 0.1. */
    static double findTempo (const juce::MidiFile& file);
};

} // namespace kalvo
