/*
 * Reads a pre-rendered curve by finding the two points around a beat and interpolating between
 * them; a caller that moves forward can keep the segment index between calls and avoid the search.
 */
#include "song/modulation/DeterministicControlStream.h"

#include <algorithm>
#include <cmath>

namespace kalvo::song
{

float DeterministicControlStream::valueAt (double beat) const noexcept
{
    size_t hint = 0;
    return valueAt (beat, hint);
}

float DeterministicControlStream::valueAt (double beat, size_t& segment) const noexcept
{
    if (points.empty() || std::isnan (beat))
        return 0.0f;

    if (beat <= points.front().beat)
        return points.front().value;

    if (beat >= points.back().beat)
        return points.back().value;

    // The segment [points[i], points[i + 1]) holding the beat.
    const auto inside = [this, beat] (size_t i)
    { return i + 1 < points.size() && points[i].beat <= beat && beat < points[i + 1].beat; };

    // Tries the hinted segment, then the next, then searches. The range checks above put the beat
    // strictly between the end points, so the search result always has a point on both sides: with
    // points at 0, 4 and 8, beat 5 finds index 2 and gives segment 1.
    if (! inside (segment))
    {
        if (inside (segment + 1))
            ++segment;
        else
            segment = (size_t) (std::upper_bound (points.begin(), points.end(), beat,
                                                  [] (double b, const ControlPoint& p) { return b < p.beat; })
                                - points.begin())
                      - 1;
    }

    const auto& a = points[segment];
    const auto& b = points[segment + 1];
    const auto span = b.beat - a.beat;

    if (! (span > 0.0))
        return b.value;

    return a.value + (b.value - a.value) * (float) ((beat - a.beat) / span);
}

} // namespace kalvo::song
