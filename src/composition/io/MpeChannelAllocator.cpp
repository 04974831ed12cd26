/*
 * Keeps each member channel in exactly one place: in freeChannels, or in the notes entry of the
 * note that holds it. allocate moves a channel from the first to the second, release moves it
 * back, and a steal does both in one call. ageCounter orders the entries so that the oldest can be
 * found.
 */
#include "composition/io/MpeChannelAllocator.h"

namespace kalvo
{

MpeChannelAllocator::MpeChannelAllocator() { freeAllChannels(); }

void MpeChannelAllocator::freeAllChannels()
{
    freeChannels.clear();

    for (int channel = firstMemberChannel; channel <= lastMemberChannel; ++channel)
        freeChannels.insert (channel);
}

MpeChannelAllocator::Allocation MpeChannelAllocator::allocate (int note)
{
    Allocation result;

    // A caller that forgot to release the note would otherwise lose its old channel until reset.
    release (note);

    if (freeChannels.empty())
    {
        if (notes.empty())
            return result;

        // The map is ordered by note number, so the lowest age has to be searched for.
        auto oldest = notes.begin();

        for (auto it = notes.begin(); it != notes.end(); ++it)
            if (it->second.age < oldest->second.age)
                oldest = it;

        result.stolen = true;
        result.stolenNote = oldest->first;
        result.stolenChannel = oldest->second.channel;
        // This is now the one free channel, so it goes straight to the new note. If note 60 came
        // first and took channel 2, a sixteenth note gets channel 2 with stolenNote 60.
        freeChannels.insert (oldest->second.channel);
        notes.erase (oldest);
    }

    const auto channel = *freeChannels.begin();
    freeChannels.erase (freeChannels.begin());
    result.channel = channel;

    notes[note] = { channel, ageCounter };
    ++ageCounter;
    return result;
}

int MpeChannelAllocator::release (int note)
{
    const auto it = notes.find (note);

    if (it == notes.end())
        return 0;

    const auto channel = it->second.channel;
    freeChannels.insert (channel);
    notes.erase (it);
    return channel;
}

void MpeChannelAllocator::reset()
{
    notes.clear();
    freeAllChannels();
}

std::vector<std::pair<int, int>> MpeChannelAllocator::getActiveNotes() const
{
    std::vector<std::pair<int, int>> active;
    active.reserve (notes.size());

    for (const auto& [note, assignment] : notes)
        active.emplace_back (note, assignment.channel);

    return active;
}

} // namespace kalvo
