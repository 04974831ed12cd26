/*
 * Sweeps over the start and end beats of the usable envelopes to build sorted bounds with one
 * winning list index per gap, and answers value queries from that table. valueAt finds the gap
 * with a cursor kept between calls, then hands the winner a beat relative to its own start. The
 * cursor and the segment hints change during queries, so two threads must not query one instance
 * at once.
 */
#include "song/automation/EnvelopeTimeline.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kalvo::song
{

EnvelopeTimeline::EnvelopeTimeline (const std::vector<AutomationEnvelope>& list)
    : envelopes (&list), segments (list.size(), 0)
{
    struct Event
    {
        double beat;
        int envelope;
        bool starts;
    };

    std::vector<Event> events;

    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& e = list[i];

        if (e.enabled && ! e.points.empty() && e.lengthBeats > 0.0 && std::isfinite (e.startBeat)
            && std::isfinite (e.lengthBeats))
        {
            events.push_back ({ e.startBeat, (int) i, true });
            events.push_back ({ e.startBeat + e.lengthBeats, (int) i, false });
        }
    }

    // Different envelopes need no order at equal beats, because the loop below applies all events
    // of a beat before recording a bound.
    std::sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.beat < b.beat; });
    std::set<int> active;

    for (size_t i = 0; i < events.size();)
    {
        const auto beat = events[i].beat;

        for (; i < events.size() && events[i].beat == beat; ++i)
        {
            if (events[i].starts)
                active.insert (events[i].envelope);
            else
                active.erase (events[i].envelope);
        }

        bounds.push_back (beat);
        // The highest index wins: envelope 0 over [0, 8) and 1 over [4, 6) give bounds 0, 4, 6, 8
        // and winners 0, 1, 0.
        winners.push_back (active.empty() ? -1 : *active.rbegin());
    }

    // The last bound closes the last interval; no interval starts there.
    if (! winners.empty())
        winners.pop_back();
}

std::optional<float> EnvelopeTimeline::valueAt (double beat) noexcept
{
    if (winners.empty() || ! std::isfinite (beat) || beat < bounds.front() || beat >= bounds.back())
        return std::nullopt;

    if (! (bounds[interval] <= beat && beat < bounds[interval + 1]))
    {
        // Tries the next interval first, as in forward playback; after a jump, the last bound not
        // above the beat starts the interval.
        if (interval + 2 < bounds.size() && bounds[interval + 1] <= beat && beat < bounds[interval + 2])
            ++interval;
        else
            interval = (size_t) (std::upper_bound (bounds.begin(), bounds.end(), beat) - bounds.begin()) - 1;
    }

    const auto winner = winners[interval];

    if (winner < 0)
        return std::nullopt;

    const auto& e = (*envelopes)[(size_t) winner];
    return e.valueAt (beat - e.startBeat, segments[(size_t) winner]);
}

} // namespace kalvo::song
