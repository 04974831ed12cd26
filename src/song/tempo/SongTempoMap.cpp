/*
 * Turns a song document's tempo lane into a list of tempo points ordered by beat, and reads a
 * tempo back from such a list. The builder starts from the clamped base tempo, takes the usable
 * envelopes in start order, lets them write through one append helper, and then drops steps that
 * change nothing. The lookup is a binary search followed by a straight ramp. Both halves rely on
 * beats that rise through the list, and the append helper is what keeps them so.
 */
#include "song/tempo/SongTempoMap.h"

#include "song/document/SongDocument.h"

#include <algorithm>
#include <cmath>

namespace kalvo::song
{

namespace
{
// endGap is a hundred times sameBeat, so a point set that far before an end stays apart from the
// point at the end itself.
constexpr double sameBeat = 1.0e-6, sameTempo = 1.0e-6, endGap = 1.0e-4;
constexpr int curveDivisions = 8;

/** A point at the last point's beat (or before it) replaces its tempo. */
void addPoint (SongTempoPoints& points, double beat, double bpm, bool step)
{
    // The old beat stays and just the tempo changes, so beats keep rising by more than sameBeat.
    // getTempoAt's binary search needs that order.
    if (! points.empty() && beat <= points.back().beat + sameBeat)
    {
        points.back().bpm = bpm;
        points.back().step = step;
        return;
    }

    points.push_back ({ beat, bpm, step });
}

void addEnvelope (SongTempoPoints& points, const AutomationEnvelope& envelope, double end)
{
    const auto d = envelope.startBeat;
    const auto& p = envelope.points;
    const auto tempoAt = [&envelope] (double offset) { return songTempoOfValue (envelope.valueAt (offset)); };

    // The opening point is a step when the envelope's own first point lies later, so the tempo
    // holds flat until then.
    addPoint (points, std::max (d, 0.0), tempoAt (0.0), p.front().beat > sameBeat);

    for (size_t i = 0; i < p.size(); ++i)
    {
        const auto b = d + p[i].beat;

        if (b >= end - sameBeat)
            break;

        if (b < d)
            continue;

        const bool last = i + 1 == p.size();
        addPoint (points, std::max (b, 0.0), songTempoOfValue (p[i].value),
                  last || p[i].interpolation == AutomationInterpolation::step);

        if (! last && p[i].interpolation == AutomationInterpolation::curve)
        {
            // A curve becomes eight straight ramps. From offset 0 to 4 the inner points fall at
            // 0.5, 1.0 and so on up to 3.5, and the next envelope point closes the curve. A curve
            // cut off by end spreads its points over the shorter span.
            const auto span = std::min (d + p[i + 1].beat, end) - b;

            for (int l = 1; l < curveDivisions; ++l)
            {
                const auto r = p[i].beat + l * span / curveDivisions;
                addPoint (points, std::max (r + d, 0.0), tempoAt (r), false);
            }
        }
    }

    // A ramp still open here would run on towards whatever point follows. Closing it just before
    // end, at 7.9999 for an end of 8, lets the tempo jump at 8 instead.
    if (! points.back().step)
        addPoint (points, std::max (end - endGap, 0.0), tempoAt (end - d), true);
}
} // namespace

double songTempoOfValue (double value) noexcept
{
    // Value 0.5 gives 20 + 280 * 0.5 = 160.
    return std::clamp (minSongTempo + (maxSongTempo - minSongTempo) * std::clamp (value, 0.0, 1.0), minSongTempo,
                       maxSongTempo);
}

SongTempoPoints buildSongTempoPoints (const SongDocument& document)
{
    const auto base = std::clamp (std::isfinite (document.tempo) ? document.tempo : 120.0, minSongTempo, maxSongTempo);
    SongTempoPoints points { { 0.0, base, true } };
    const auto* lane = document.findTempoLane();

    if (lane == nullptr || ! lane->enabled)
        return points;

    std::vector<const AutomationEnvelope*> envelopes;

    for (const auto& e : lane->envelopes)
        if (e.enabled && ! e.points.empty() && e.lengthBeats > 0.0)
            envelopes.push_back (&e);

    // Of two envelopes with the same start, the earlier in the lane is cut to length zero by its
    // successor and skipped below, so the later one wins. A stable sort makes that dependable.
    std::stable_sort (envelopes.begin(), envelopes.end(),
                      [] (const auto* a, const auto* b) { return a->startBeat < b->startBeat; });

    for (size_t i = 0; i < envelopes.size(); ++i)
    {
        const auto& envelope = *envelopes[i];
        const auto* next = i + 1 < envelopes.size() ? envelopes[i + 1] : nullptr;
        const auto d = envelope.startBeat;
        auto e = d + envelope.lengthBeats;

        if (next != nullptr)
            e = std::min (e, next->startBeat);

        if (e <= d)
            continue;

        addEnvelope (points, envelope, e);

        // Base tempo returns just where a gap follows. With an end at 8, a next start at 10 puts a
        // base point at 8, while a next start at 8 adds none.
        if (next == nullptr || e + sameBeat < next->startBeat)
            addPoint (points, std::max (e, 0.0), base, true);
    }

    // A step that repeats the step before it changes nothing.
    SongTempoPoints collapsed;

    for (const auto& p : points)
        if (collapsed.empty()
            || ! (p.step && collapsed.back().step && std::abs (p.bpm - collapsed.back().bpm) <= sameTempo))
            collapsed.push_back (p);

    return collapsed;
}

double SongTempoMap::getTempoAt (double beat) const noexcept
{
    if (points.empty())
        return 120.0;

    // Finds the first point strictly after beat, so a beat exactly on a point already takes that
    // point's tempo.
    const auto next = std::upper_bound (points.begin(), points.end(), beat,
                                        [] (double x, const SongTempoPoint& p) { return x < p.beat; });

    if (next == points.begin())
        return points.front().bpm;

    const auto& p = *(next - 1);

    if (p.step || next == points.end())
        return p.bpm;

    // Between 120 at beat 4 and 140 at beat 8, beat 5 gives t = 0.25 and 125. The lower bound on
    // the divisor keeps it from reaching zero.
    const auto t = std::clamp ((beat - p.beat) / std::max (next->beat - p.beat, sameBeat), 0.0, 1.0);
    return p.bpm + (next->bpm - p.bpm) * t;
}

bool SongTempoMap::isConstant (const SongTempoPoints& points) noexcept
{
    return std::all_of (points.begin(), points.end(),
                        [&points] (const SongTempoPoint& p)
                        { return std::abs (p.bpm - points.front().bpm) <= sameTempo; });
}

} // namespace kalvo::song
