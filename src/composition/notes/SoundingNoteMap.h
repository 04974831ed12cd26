#pragma once

#include "composition/notes/Note.h"

#include <deque>
#include <map>
#include <optional>

namespace kalvo
{

/** What a transformer remembers about each sounding note until its note-off,
    keyed by channel and pitch. A key can sound more than once at a time (a
    second note-on before the first one's note-off), so each key keeps a queue:
    every note-on adds an entry and every note-off takes the oldest one. */
template <typename Value>
class SoundingNoteMap
{
public:
    /** The key of a note: its channel shifted left by 7 bits, ORed with the low 7 bits of its pitch. */
    static int keyOf (const Note& note) noexcept { return (note.channel << 7) | (note.pitch & 0x7f); }
    static int channelOfKey (int key) noexcept { return key >> 7; }
    static int pitchOfKey (int key) noexcept { return key & 0x7f; }

    void push (int key, Value value) { entries[key].push_back (std::move (value)); }

    /** Removes and returns the oldest entry of the key, if any. */
    std::optional<Value> take (int key)
    {
        auto found = entries.find (key);
        if (found == entries.end())
            return std::nullopt;

        auto value = std::move (found->second.front());
        found->second.pop_front();
        if (found->second.empty())
            entries.erase (found);
        return value;
    }

    bool contains (int key) const { return entries.find (key) != entries.end(); }
    bool empty() const noexcept { return entries.empty(); }
    void clear() { entries.clear(); }

    /** Number of sounding entries of all keys. */
    size_t size() const noexcept
    {
        size_t n = 0;
        for (const auto& [key, queue] : entries)
            n += queue.size();
        return n;
    }

    /** Calls f (key, value) for every entry, keys ascending, oldest first. */
    template <typename Function>
    void forEach (Function&& f) const
    {
        for (const auto& [key, queue] : entries)
            for (const auto& value : queue)
                f (key, value);
    }

private:
    std::map<int, std::deque<Value>> entries;
};

} // namespace kalvo
