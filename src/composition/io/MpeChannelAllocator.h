#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace kalvo
{

/** Hands out the fifteen member channels of an MPE lower zone (2..16; channel 1
    is the zone's master channel) to sounding notes, one channel per note.

    When every channel is taken the oldest allocation is stolen. The caller owns
    the MIDI side: on a steal it sends the stolen note's note-off first, and it
    releases a note that may still hold a channel before allocating it again.
    Not thread-safe: each user keeps its allocator on one thread.
*/
class MpeChannelAllocator
{
public:
    static constexpr int firstMemberChannel = 2;
    static constexpr int lastMemberChannel = 16;

    struct Allocation
    {
        int channel = 0; // 0 when no channel could be given
        bool stolen = false;
        int stolenNote = 0;
        int stolenChannel = 0;
    };

    MpeChannelAllocator();

    Allocation allocate (int note);

    /** The channel the note held, now free again, or 0 when it held none. */
    int release (int note);

    /** Frees every channel and forgets all notes; ages keep counting, so later
        steals still follow allocation order. */
    void reset();

    /** (note, channel) of every note holding a channel, in ascending note order. */
    std::vector<std::pair<int, int>> getActiveNotes() const;

    int getNumFreeChannels() const noexcept { return (int) freeChannels.size(); }

private:
    struct Assignment
    {
        int channel = 0;
        uint64_t age = 0;
    };

    void freeAllChannels();

    std::set<int> freeChannels;
    std::map<int, Assignment> notes;
    uint64_t ageCounter = 0;
};

} // namespace kalvo
