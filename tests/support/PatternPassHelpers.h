#pragma once

#include "composition/patterns/Pattern.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace kalvo::test
{
using PatternOnsets = std::vector<std::tuple<double, int, float>>; // (start, pitch, velocity) of each note-on

/** Plays one pass of the pattern's loop from a reset, in 1/16-beat steps, and gives its note-ons.
    Takes over the pattern's note output. */
inline PatternOnsets playPatternPass (Pattern& pattern)
{
    PatternOnsets onsets;
    pattern.setNoteEventCallback (
        [&onsets] (const NoteEvent& e)
        {
            if (e.isNoteOn)
                onsets.emplace_back (e.note.start, e.note.pitch, e.note.velocity);
        });

    pattern.reset();
    onsets.clear();
    const auto length = pattern.getEffectiveLoopEnd();

    for (double played = 0.0; played + 1e-9 < length; played += 0.0625)
        pattern.advance (0.0625);

    pattern.setNoteEventCallback ({});
    return onsets;
}

/** What such a pass must play when the loop is the whole pattern: the notes inside the length, by start. */
inline PatternOnsets expectedPatternPass (const Pattern& pattern)
{
    auto notes = pattern.copyNotes();
    std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });

    PatternOnsets onsets;
    for (const auto& n : notes)
        if (n.start >= 0.0 && n.start < pattern.getActiveStateData().length)
            onsets.emplace_back (n.start, n.pitch, n.velocity);
    return onsets;
}
} // namespace kalvo::test
