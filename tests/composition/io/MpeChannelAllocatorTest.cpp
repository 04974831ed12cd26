/*
 * Pins how MPE notes are given channels 2 to 16. allocate() takes a free channel while there is
 * one and otherwise steals from the note held longest, naming the note and channel it took;
 * release() returns the freed channel, or 0 for a note that isn't held. Age is the order of
 * allocation, whatever the pitch.
 */
#include "composition/io/MpeChannelAllocator.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

TEST (MpeChannelAllocator, FifteenNotesTakeChannelsTwoToSixteenThenTheOldestIsStolen)
{
    MpeChannelAllocator allocator;

    for (int i = 0; i < 15; ++i)
    {
        const auto a = allocator.allocate (40 + i);
        EXPECT_EQ (a.channel, 2 + i);
        EXPECT_FALSE (a.stolen);
    }

    const auto sixteenth = allocator.allocate (80);
    EXPECT_EQ (sixteenth.channel, 2);
    EXPECT_TRUE (sixteenth.stolen);
    // The channel belongs to the new note from here on, so the result has to name the old one for
    // the caller to end it.
    EXPECT_EQ (sixteenth.stolenNote, 40);
    EXPECT_EQ (sixteenth.stolenChannel, 2);

    const auto next = allocator.allocate (81);
    EXPECT_TRUE (next.stolen);
    // Note 80 now counts as the newest although it sits on channel 2, so 41 is next.
    EXPECT_EQ (next.stolenNote, 41);
    EXPECT_EQ (next.channel, 3);
}

TEST (MpeChannelAllocator, ReleaseOfUnknownNoteChangesNothing)
{
    MpeChannelAllocator allocator;
    allocator.allocate (60);
    EXPECT_EQ (allocator.release (61), 0);
    EXPECT_EQ (allocator.getNumFreeChannels(), 14);
    EXPECT_EQ (allocator.release (60), 2);
    EXPECT_EQ (allocator.release (60), 0);
    EXPECT_EQ (allocator.getNumFreeChannels(), 15);
}

TEST (MpeChannelAllocator, ReleasedChannelIsReusedWithoutStealing)
{
    MpeChannelAllocator allocator;

    for (int i = 0; i < 15; ++i)
        allocator.allocate (40 + i);

    EXPECT_EQ (allocator.release (43), 5); // the fourth note sits on channel 5
    // Note 40 is older, but a free channel comes before stealing.
    const auto a = allocator.allocate (90);
    EXPECT_EQ (a.channel, 5);
    EXPECT_FALSE (a.stolen);
}

TEST (MpeChannelAllocator, ResetFreesChannelsButKeepsAgeOrder)
{
    MpeChannelAllocator allocator;
    allocator.allocate (60);
    allocator.reset();
    EXPECT_EQ (allocator.getNumFreeChannels(), 15);
    EXPECT_TRUE (allocator.getActiveNotes().empty());

    // Pitches fall from 70 to 56, so the oldest note is also the highest; stealing the lowest
    // pitch would show up below.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (allocator.allocate (70 - i).channel, 2 + i);

    const auto stolen = allocator.allocate (100);
    EXPECT_EQ (stolen.stolenNote, 70);
    EXPECT_EQ (stolen.stolenChannel, 2);
}

TEST (MpeChannelAllocator, ReallocatingAHeldNoteKeepsEveryChannelAccountedFor)
{
    MpeChannelAllocator allocator;
    allocator.allocate (60);
    // A held note gets its channel back rather than a second one, so 14 stay free.
    const auto again = allocator.allocate (60);
    EXPECT_EQ (again.channel, 2);
    EXPECT_EQ (allocator.getNumFreeChannels(), 14);
    EXPECT_EQ (allocator.getActiveNotes(), (std::vector<std::pair<int, int>> { { 60, 2 } }));
}

TEST (MpeChannelAllocator, EndlessNotesWithoutReleaseKeepFifteenSounding)
{
    MpeChannelAllocator allocator;

    for (int i = 0; i < 100; ++i)
        EXPECT_GE (allocator.allocate (i).channel, 2);

    EXPECT_EQ ((int) allocator.getActiveNotes().size(), 15);
}

} // namespace
} // namespace kalvo
