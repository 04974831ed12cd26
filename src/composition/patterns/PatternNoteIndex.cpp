/*
 * Builds the table of note places that the window searches run on. refresh() refills it when the
 * revision or the length has changed, and lowerBound() searches it by halves, relying on the
 * ascending order refresh() leaves behind.
 */
#include "composition/patterns/PatternNoteIndex.h"

#include "composition/patterns/LoopWrapping.h"

#include <algorithm>
#include <cmath>

namespace kalvo
{

void PatternNoteIndex::refresh (const PatternNoteList& notes, std::uint64_t notesRevision, double length)
{
    if (built && builtRevision == notesRevision && builtLength == length)
        return;

    entries.clear();
    inListOrder = true;
    // Not a number equals nothing, so the next window searches afresh instead of using a cursor
    // into the old entries.
    cursorPlace = std::numeric_limits<double>::quiet_NaN();

    for (size_t n = 0; n < notes.size(); ++n)
    {
        const auto start = notes[n].start;

        if (start >= length)
            continue;

        const auto place = LoopWrapping::wrapIntoLength (start, length);

        // A start that is not a number would fall in every window.
        if (! std::isfinite (place))
            continue;

        if (! entries.empty() && place < entries.back().place)
            inListOrder = false;

        // n is the place in the list, which differs from the place in entries once a note has been
        // left out.
        entries.push_back ({ place, (std::uint32_t) n });
    }

    if (! inListOrder)
        std::sort (entries.begin(), entries.end(),
                   [] (const Entry& a, const Entry& b)
                   { return a.place < b.place || (a.place == b.place && a.noteIndex < b.noteIndex); });

    // Room for the largest possible window, so the assign in forEachInWindow does not allocate.
    scratch.reserve (entries.size());
    builtRevision = notesRevision;
    builtLength = length;
    built = true;
}

size_t PatternNoteIndex::lowerBound (double place) const noexcept
{
    const auto it =
        std::lower_bound (entries.begin(), entries.end(), place, [] (const Entry& e, double p) { return e.place < p; });
    return (size_t) (it - entries.begin());
}

void PatternNoteIndex::sortByNoteIndex (std::vector<Entry>& list) noexcept
{
    std::sort (list.begin(), list.end(), [] (const Entry& a, const Entry& b) { return a.noteIndex < b.noteIndex; });
}

} // namespace kalvo
