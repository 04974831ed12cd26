/*
 * Runs SliceMarkerLimits::limit over a table of marker moves and compares the results with
 * expected frames. Each result then replaces the moved marker in a copy of its row's list. That
 * copy must still ascend and end before the audio does.
 */
#include "ui/editors/samples/SliceMarkerLimits.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
struct MarkerCase
{
    const char* what;
    std::vector<std::int64_t> markers;
    std::size_t index;
    std::int64_t wanted, frames, expected;
};

// Moves are held 64 frames away from a neighbour or the end of the audio: 2500, aimed past the
// marker at 2000, becomes 2000 - 64 = 1936.
const MarkerCase markerCases[] {
    { "a free move", { 0, 1000, 2000, 3000 }, 1, 1500, 4000, 1500 },
    { "past the next marker stops before it", { 0, 1000, 2000, 3000 }, 1, 2500, 4000, 1936 },
    { "past the one before stops after it", { 0, 1000, 2000, 3000 }, 2, 10, 4000, 1064 },
    { "below the start", { 0, 1000, 2000, 3000 }, 1, -500, 4000, 64 },
    { "the last marker to the very end", { 0, 1000, 2000, 3000 }, 3, 99999, 4000, 3936 },
    { "the last marker to the start", { 0, 1000, 2000, 3000 }, 3, 0, 4000, 2064 },
    { "the first marker never moves", { 0, 1000, 2000 }, 0, 500, 4000, 0 },
    { "no room between neighbours: it stays", { 0, 100, 120 }, 1, 110, 4000, 100 },
    { "audio ending just after the last marker", { 0, 1000 }, 1, 1020, 1030, 966 },
    { "exactly one gap of room", { 0, 64, 128 }, 1, 90, 4000, 64 },
};
} // namespace

TEST (SliceMarkerLimits, AMarkerStaysBetweenItsNeighboursAndInsideTheAudio)
{
    for (const auto& c : markerCases)
    {
        const auto got = SliceMarkerLimits::limit (c.markers, c.index, c.wanted, c.frames);
        EXPECT_EQ (got, c.expected) << c.what;

        auto after = c.markers;
        after[c.index] = got;

        // Only the order is checked here, not the gap, because the row without room keeps markers
        // 100 and 120, which are 20 frames apart.
        for (size_t i = 1; i < after.size(); ++i)
            EXPECT_LT (after[i - 1], after[i]) << c.what << ": ascending at " << i;

        EXPECT_LT (after.back(), c.frames) << c.what << ": the last slice is not empty";
    }
}
