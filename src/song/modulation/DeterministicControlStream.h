#pragma once

#include <memory>
#include <vector>

namespace kalvo::song
{

/** One point of pre-rendered modulation: a song beat and the normalised
    offset the modulation routes add there. */
struct ControlPoint
{
    double beat = 0.0;
    float value = 0.0f;
};

/** The pre-rendered modulation of one song parameter over the song, points in
    increasing beat order. Built once on the preparation worker, then shared
    read-only (any thread, the audio thread included). */
struct DeterministicControlStream
{
    std::vector<ControlPoint> points;

    /** 0 when empty or for NaN; the first value up to the first point, the last
        from the last point; linear in between (binary search, no allocation). */
    float valueAt (double beat) const noexcept;
    /** The same, starting from the segment a hint names and leaving the one found in it. */
    float valueAt (double beat, size_t& segmentHint) const noexcept;
};

using ControlStreamPtr = std::shared_ptr<const DeterministicControlStream>;

} // namespace kalvo::song
