#pragma once

#include "base/CachePrefetch.h"
#include "composition/patterns/PatternNoteList.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace kalvo
{

/** The notes of one list by their place in the pattern (start wrapped into the
    length), so that a playback step finds the notes of its window by binary search.

    Rebuilt only when the revision or the length the caller passes differs from what it
    was built from (the caller may keep the list's revision beside its other hot values); the rebuild reuses its storage, so steps allocate nothing once it
    has grown to the list's size. Not thread-safe: playback owns it.
*/
class PatternNoteIndex
{
public:
    /** Calls visit (noteIndex, place) for every note whose place lies in [from, to), in list
        order, as a scan of the whole list would; notes starting at or past the length are left out. */
    template <typename Visit>
    void forEachInWindow (const PatternNoteList& notes, std::uint64_t notesRevision, double length, double from,
                          double to, Visit&& visit)
    {
        refresh (notes, notesRevision, length);

        // A step's window starts where the last one ended: its first entry and that entry's
        // place are known then, without reading the entries.
        const auto atCursor = from == cursorPlace;
        const auto first = atCursor ? (size_t) cursor : lowerBound (from);

        // Most steps' windows hold no note: then the next window starts at this same entry.
        if (first == entries.size())
        {
            keepCursor (to, first, 0.0);
            return;
        }

        const auto firstPlace = atCursor ? cursorEntryPlace : entries[first].place;

        if (firstPlace >= to)
        {
            keepCursor (to, first, firstPlace);
            return;
        }

        const auto last = lowerBound (to);
        keepCursor (to, last, last < entries.size() ? entries[last].place : 0.0);

        if (! inListOrder)
        {
            // Places out of list order (a list edited but not sorted again): visit in list order.
            scratch.assign (entries.begin() + (std::ptrdiff_t) first, entries.begin() + (std::ptrdiff_t) last);
            sortByNoteIndex (scratch);

            for (const auto& e : scratch)
                visit (e.noteIndex, e.place);
            return;
        }

        for (auto i = first; i < last; ++i)
            visit (entries[i].noteIndex, entries[i].place);
    }

    /** The least place at or after `place`, or infinity; the same arguments as forEachInWindow. */
    double firstPlaceFrom (const PatternNoteList& notes, std::uint64_t notesRevision, double length, double place)
    {
        refresh (notes, notesRevision, length);
        const auto i = lowerBound (place);
        return i < entries.size() ? entries[i].place : std::numeric_limits<double>::infinity();
    }

    /** The greatest place below `place`, or minus infinity. */
    double lastPlaceBefore (const PatternNoteList& notes, std::uint64_t notesRevision, double length, double place)
    {
        refresh (notes, notesRevision, length);
        const auto i = lowerBound (place);
        return i > 0 ? entries[i - 1].place : -std::numeric_limits<double>::infinity();
    }

    /** Asks the cache for the entry the next window starts at. */
    void prefetchNextWindow() const noexcept
    {
        if (cursor < entries.size())
            cacheprefetch::prefetchLine (entries.data() + cursor);
    }

private:
    struct Entry
    {
        double place;
        std::uint32_t noteIndex;
    };

    // What every step reads fits one cache line; scratch is only for lists out of order.
    std::vector<Entry> entries;
    std::uint64_t builtRevision = 0;
    double builtLength = -1.0;
    // lowerBound (cursorPlace) in the entries as built (not a number: none kept).
    double cursorPlace = std::numeric_limits<double>::quiet_NaN();
    double cursorEntryPlace = 0.0; // entries[cursor].place while the cursor is kept and inside
    std::uint32_t cursor = 0;
    bool built = false, inListOrder = true;
    std::vector<Entry> scratch;

    void keepCursor (double place, size_t index, double entryPlace) noexcept
    {
        cursorPlace = place;
        cursor = (std::uint32_t) index;
        cursorEntryPlace = entryPlace;
    }

    void refresh (const PatternNoteList& notes, std::uint64_t notesRevision, double length);
    size_t lowerBound (double place) const noexcept;
    static void sortByNoteIndex (std::vector<Entry>& list) noexcept;
};

} // namespace kalvo
