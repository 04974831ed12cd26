/*
 * Reads a control stream at a beat, holding the first or last value outside the points and
 * blending linearly between neighbours. The binary search needs points sorted by beat; an empty
 * stream or a NaN beat gives 0.
 */
#include "song/DeterministicControlStream.h"

#include <algorithm>
#include <cmath>

namespace kalvo::song
{

float DeterministicControlStream::valueAt (double beat) const noexcept
{
    if (points.empty() || std::isnan (beat))
        return 0.0f;

    if (beat <= points.front().beat)
        return points.front().value;

    if (beat >= points.back().beat)
        return points.back().value;

    const auto next = std::upper_bound (points.begin(), points.end(), beat,
                                        [] (double b, const ControlPoint& p) { return b < p.beat; });
    const auto& a = *(next - 1);
    const auto span = next->beat - a.beat;

    if (! (span > 0.0))
        return next->value;

    return a.value + (next->value - a.value) * (float) ((beat - a.beat) / span);
}

} // namespace kalvo::song
