/*
 * Tests PatternNoteIndex by comparing its answers with a plain scan of the whole note list.
 * scanAll is the reference and query asks the index; both return pairs of list index and wrapped
 * position. Random lists and windows cover the general case, and two short tests cover a changed
 * length and a replaced list. One index object serves many queries in a row, so whatever it
 * remembers from earlier calls is tested too.
 */
#include "composition/patterns/PatternNoteIndex.h"

#include "composition/patterns/LoopWrapping.h"

#include <gtest/gtest.h>

#include <random>

using namespace kalvo;

namespace
{
using Visited = std::vector<std::pair<size_t, double>>;

/** What a scan of the whole list finds in the window. */
Visited scanAll (const std::vector<Note>& notes, double length, double from, double to)
{
    Visited result;

    for (size_t n = 0; n < notes.size(); ++n)
    {
        // Notes at or past the length are left out, while starts below 0 stay in and are wrapped.
        if (notes[n].start >= length)
            continue;

        const auto p = LoopWrapping::wrapIntoLength (notes[n].start, length);

        // The window includes from but not to, so adjoining windows never report a note twice.
        if (p >= from && p < to)
            result.emplace_back (n, p);
    }

    return result;
}

Visited query (PatternNoteIndex& index, const PatternNoteList& notes, double length, double from, double to)
{
    Visited result;
    // The revision tells the index which version of the list it is given, so it must be read from
    // the list at each call.
    index.forEachInWindow (notes, notes.getRevision(), length, from, to,
                           [&] (size_t n, double p) { result.emplace_back (n, p); });
    return result;
}
} // namespace

TEST (PatternNoteIndex, FindsWhatAScanOfAllNotesFinds)
{
    // A fixed seed makes a failing trial repeat on the next run.
    std::mt19937 random (7);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const double lengths[] = { 1.0, 3.5, 4.0, 16.0 };

    for (int trial = 0; trial < 200; ++trial)
    {
        const auto length = lengths[trial % 4];
        // Lists have 0 to 39 notes, so empty ones occur.
        std::vector<Note> list ((size_t) (random() % 40));

        // Starts on a grid (shared starts and starts on window edges), some before 0 or past the length.
        for (auto& note : list)
            note.start = std::floor ((unit (random) * 1.5 - 0.25) * length * 8.0) / 8.0;

        // Every third trial keeps its list unsorted. The index must still report notes in list
        // order, since the result vectors are compared in order.
        if (trial % 3 != 0)
            Note::sortByStart (list);

        PatternNoteList notes (list);
        PatternNoteIndex index;
        double lastTo = 0.0;

        for (int w = 0; w < 100; ++w)
        {
            // Positions are multiples of 1/16 beat, which a double holds exactly, so results can
            // be compared without a tolerance.
            auto from = std::floor (unit (random) * length * 16.0) / 16.0;

            // Half the windows start where the last one ended, as playback steps do.
            if (w % 2 == 1 && lastTo < length)
                from = lastTo;

            auto to = from + std::floor (unit (random) * length * 4.0) / 16.0;

            if (w == 0)
                from = 0.0, to = length;
            else if (w == 1)
                from = length - 0.125, to = length;

            to = std::min (to, length);
            lastTo = to;
            ASSERT_EQ (query (index, notes, length, from, to), scanAll (list, length, from, to))
                << "trial " << trial << " window " << from << ".." << to << " length " << length;
        }
    }
}

TEST (PatternNoteIndex, ALengthChangeRebuildsTheIndex)
{
    PatternNoteList notes (std::vector<Note> { { 0.5 }, { 2.5 }, { 3.5 } });
    PatternNoteIndex index;

    EXPECT_EQ (query (index, notes, 4.0, 0.0, 4.0).size(), 3u);
    // The list and its revision are the same as before; only the length differs. At length 3 the
    // note at 3.5 must drop out.
    EXPECT_EQ (query (index, notes, 3.0, 0.0, 3.0), (Visited { { 0, 0.5 }, { 1, 2.5 } }));
}

TEST (PatternNoteIndex, ANewListIsSearchedAfreshFromWhereTheLastWindowEnded)
{
    PatternNoteList notes (std::vector<Note> { { 0.5 }, { 2.5 }, { 3.5 } });
    PatternNoteIndex index;

    EXPECT_EQ (query (index, notes, 4.0, 0.0, 1.0), (Visited { { 0, 0.5 } }));
    // The last window ended at 1.0, where the old list's next note had index 1. In the new list it
    // is index 3, so a remembered place would give the wrong note.
    notes = std::vector<Note> { { 0.25 }, { 0.5 }, { 0.75 }, { 1.25 }, { 1.75 } };
    EXPECT_EQ (query (index, notes, 4.0, 1.0, 1.5), (Visited { { 3, 1.25 } }));
    EXPECT_EQ (query (index, notes, 4.0, 1.5, 2.0), (Visited { { 4, 1.75 } }));
}
