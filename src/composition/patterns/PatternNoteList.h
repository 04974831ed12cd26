#pragma once

#include "composition/notes/Note.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace kalvo
{

/** A pattern state's notes with a revision that every write moves on.

    Reads go through the const view; every write goes through a member that takes
    a fresh revision first, so playback can keep an index of the notes and rebuild
    it only when the revision it was built from is no longer the list's. A
    revision is unique across all lists: a copy carries its source's revision
    along with the same notes. `edit()` hands out the vector for one edit: take it
    again for the next one, never keep it.
*/
class PatternNoteList
{
public:
    PatternNoteList() = default;
    explicit PatternNoteList (std::vector<Note> initial) : notes (std::move (initial)) {}

    PatternNoteList& operator= (const std::vector<Note>& other)
    {
        edit() = other;
        return *this;
    }

    PatternNoteList& operator= (std::vector<Note>&& other)
    {
        edit() = std::move (other);
        return *this;
    }

    //==============================================================================
    const std::vector<Note>& get() const noexcept { return notes; }
    operator const std::vector<Note>&() const noexcept { return notes; }

    size_t size() const noexcept { return notes.size(); }
    bool empty() const noexcept { return notes.empty(); }
    const Note& operator[] (size_t index) const noexcept { return notes[index]; }
    const Note& at (size_t index) const { return notes.at (index); }
    std::vector<Note>::const_iterator begin() const noexcept { return notes.begin(); }
    std::vector<Note>::const_iterator end() const noexcept { return notes.end(); }
    const Note& front() const noexcept { return notes.front(); }
    const Note& back() const noexcept { return notes.back(); }

    bool operator== (const std::vector<Note>& other) const { return notes == other; }

    //==============================================================================
    /** The vector, for one edit; the revision moves on first. */
    std::vector<Note>& edit() noexcept
    {
        revision = nextRevision();
        return notes;
    }

    void push_back (const Note& note) { edit().push_back (note); }
    void clear() noexcept { edit().clear(); }
    void swap (std::vector<Note>& other) noexcept { edit().swap (other); }

    std::uint64_t getRevision() const noexcept { return revision; }

private:
    std::vector<Note> notes;
    std::uint64_t revision = nextRevision();

    static std::uint64_t nextRevision() noexcept
    {
        static std::atomic<std::uint64_t> counter { 0 };
        return counter.fetch_add (1, std::memory_order_relaxed) + 1;
    }
};

} // namespace kalvo
