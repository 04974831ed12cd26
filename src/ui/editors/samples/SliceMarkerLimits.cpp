/*
 * Clamps a dragged slice marker between its neighbours, as a pure calculation without state.
 */
#include "ui/editors/samples/SliceMarkerLimits.h"

#include <algorithm>

namespace kalvo
{

std::int64_t SliceMarkerLimits::limit (const std::vector<std::int64_t>& markers, std::size_t index, std::int64_t wanted,
                                       std::int64_t frames)
{
    if (index >= markers.size())
        return wanted;

    if (index == 0)
        return markers[0];

    // With markers 0, 1000 and 2000, index 1 may take 64 to 1936, so a wanted 1990 gives 1936.
    const auto lower = markers[index - 1] + minGap;
    const auto upper = (index + 1 < markers.size() ? markers[index + 1] : frames) - minGap;

    // std::clamp is undefined when lower exceeds upper.
    if (lower > upper)
        return markers[index];

    return std::clamp (wanted, lower, upper);
}

} // namespace kalvo
