#pragma once

#include <cstdint>
#include <vector>

namespace kalvo
{

/** Where a dragged slice marker may go: never the first marker (slice 0 starts the
    audio), and every other one at least minGap samples after the marker before it
    and before the next marker (or the end of the audio), so no slice is ever empty,
    negative or out of order, whatever the mouse or a zero-crossing snap asks. */
struct SliceMarkerLimits
{
    static constexpr std::int64_t minGap = 64;

    /** The position marker index takes when wanted is asked for; where its neighbours
        leave no room it stays where it is. */
    static std::int64_t limit (const std::vector<std::int64_t>& markers, std::size_t index, std::int64_t wanted,
                               std::int64_t frames);
};

} // namespace kalvo
