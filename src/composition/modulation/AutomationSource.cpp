/*
 * Plays a curve of breakpoints over beats: setPosition() and advance() move the position, and
 * getValue() looks the curve up there. Every path that changes the curve keeps it sorted by beat,
 * which the binary searches depend on. Edits and takes share one store; methods that need a larger
 * one mostly allocate it outside the matrix lock and swap it in under the lock. A take runs from
 * beginRecording() through recordPoint() to endRecording(), with keepRecordingRoom() called along
 * the way, because recordPoint() itself never allocates. Ending a take thins the whole curve.
 */
#include "composition/modulation/AutomationSource.h"

#include "base/Logger.h"
#include "base/SavedValues.h"

#include <algorithm>
#include <cmath>

namespace kalvo
{

namespace
{
const juce::Identifier interpolationKey ("interpolation"), breakpointsKey ("Breakpoints"), pointKey ("BP"),
    beatKey ("beat"), valueKey ("value");

// A stable sort keeps points on the same beat in their given order, which decides the two sides of
// a vertical jump.
void sortByBeat (std::vector<AutomationSource::Breakpoint>& points)
{
    std::stable_sort (points.begin(), points.end(), [] (const auto& a, const auto& b) { return a.beat < b.beat; });
}

// Infinities go to the nearer end, so only NaN needs its own case: it would pass through the
// comparisons of jlimit.
float clampValue (float v) noexcept { return std::isnan (v) ? 0.0f : juce::jlimit (-1.0f, 1.0f, v); }

// Unlike in clampValue(), an infinite beat becomes 0 rather than the end of the range.
double finiteBeat (double beat) noexcept
{
    return std::isfinite (beat) ? juce::jlimit (-SavedValues::maxBeats, SavedValues::maxBeats, beat) : 0.0;
}
}

AutomationSource::AutomationSource() : ModSource (automation, "Auto") {}

// Weak references must read null before the members are destroyed, so the master is cleared first.
AutomationSource::~AutomationSource() { masterReference.clear(); }

//==============================================================================
float AutomationSource::valueAt (const std::vector<Breakpoint>& points, double beat, int interpolationType) noexcept
{
    if (points.empty())
        return 0.0f;

    // On the very first beat the first point wins, even if others share that beat. At later shared
    // beats the last of them wins, because the search below goes past equal beats.
    if (points.size() == 1 || beat <= points.front().beat)
        return points.front().value;

    // Together with the check above, this guarantees that the search finds neither the first point
    // nor the end, so both next and next - 1 can be read.
    if (beat >= points.back().beat)
        return points.back().value;

    // The first pair a, b with a.beat <= beat < b.beat: b is the first point past the beat.
    const auto next = std::upper_bound (points.begin(), points.end(), beat,
                                        [] (double p, const Breakpoint& point) { return p < point.beat; });
    const auto& b = *next;
    const auto& a = *(next - 1);
    // b lies strictly after a even when points share beats, so the difference is above 0. From (0,
    // 0) to (4, 1), beat 1 gives t = 0.25: step yields 0, linear 0.25 and smooth 0.15625.
    const auto t = (float) (beat - a.beat) / (float) (b.beat - a.beat);

    switch (interpolationType)
    {
        case step: return a.value;
        case smooth:
        {
            const auto shaped = t * t * (3.0f - 2.0f * t);
            return a.value + shaped * (b.value - a.value);
        }
        // An unknown interpolation number, for example from a saved tree, plays as linear.
        default: return a.value + t * (b.value - a.value);
    }
}

// Takes no lock itself while the editing methods swap the store, so the caller must make sure that
// no edit runs at the same time.
float AutomationSource::getValue() const { return valueAt (breakpoints, position.get(), interpolation.get()); }

void AutomationSource::advance (double elapsedSeconds)
{
    // At 120 BPM, 0.5 seconds move the position by 1 beat. A tempo of 0 or below holds it still.
    if (const auto t = tempo.get(); t > 0.0 && std::isfinite (elapsedSeconds))
        position = position.get() + t * elapsedSeconds / 60.0;
}

// Sets the base from which advance() carries on until the next call.
void AutomationSource::setPosition (double beat, double tempoBpm) noexcept
{
    position = beat;
    tempo = tempoBpm;
}

//==============================================================================
void AutomationSource::replaceCurve (std::vector<Breakpoint> points)
{
    sortByBeat (points);

    // A take keeps its room in the new store.
    if (recording.load())
        points.reserve (points.size() + (size_t) recordingRoomPoints);

    {
        const ScopedMatrixLock sl (*this);
        std::swap (breakpoints, points);
    }
    // The old curve is freed here, outside the lock.
}

// Makes sure that at least this many points can be added without allocating. The contents and
// their indices stay the same, but references into the old store become invalid.
void AutomationSource::makeRoom (size_t points)
{
    size_t capacity = 0, size = 0;

    {
        const ScopedMatrixLock sl (*this);
        capacity = breakpoints.capacity();
        size = breakpoints.size();
    }

    if (capacity - size >= points)
        return;

    std::vector<Breakpoint> bigger;
    // At least doubling keeps repeated calls from copying the curve each time. The recording room
    // is added on top, so a small curve gets plenty of space at once.
    bigger.reserve (std::max (capacity * 2, size + points + (size_t) recordingRoomPoints));

    {
        const ScopedMatrixLock sl (*this);
        bigger.assign (breakpoints.begin(), breakpoints.end()); // within the reserve: a copy, no allocation
        std::swap (breakpoints, bigger);
    }
    // The old store is freed here, outside the lock.
}

// The caller holds the lock and provides the room. A point on an occupied beat goes after those
// already there.
void AutomationSource::insertSorted (Breakpoint point)
{
    breakpoints.insert (std::upper_bound (breakpoints.begin(), breakpoints.end(), point.beat,
                                          [] (double beat, const Breakpoint& p) { return beat < p.beat; }),
                        point);
}

void AutomationSource::addBreakpoint (double beat, float value)
{
    // Comes before the lock, since it takes the lock itself and allocates outside it.
    makeRoom (1);
    const ScopedMatrixLock sl (*this);
    insertSorted ({ finiteBeat (beat), clampValue (value) });
}

void AutomationSource::setBreakpoint (int index, double beat, float value)
{
    const ScopedMatrixLock sl (*this);

    if (! juce::isPositiveAndBelow (index, (int) breakpoints.size()))
        return;

    // Erasing first frees a slot, so the insertion needs no allocation. The point's index may
    // change: moving the point at beat 1 to beat 5, past one at beat 3, turns index 0 into 1.
    breakpoints.erase (breakpoints.begin() + index);
    insertSorted ({ finiteBeat (beat), clampValue (value) });
}

void AutomationSource::removeBreakpoint (int index)
{
    const ScopedMatrixLock sl (*this);

    if (juce::isPositiveAndBelow (index, (int) breakpoints.size()))
        breakpoints.erase (breakpoints.begin() + index);
}

void AutomationSource::clearBreakpoints()
{
    const ScopedMatrixLock sl (*this);
    breakpoints.clear(); // the store keeps its room
}

std::vector<AutomationSource::Breakpoint> AutomationSource::getBreakpoints() const
{
    // Reserved outside the lock for as many points as the store holds, so the copy allocates nothing under it.
    size_t room = 0;

    {
        const ScopedMatrixLock sl (*this);
        room = breakpoints.capacity();
    }

    std::vector<Breakpoint> copy;
    copy.reserve (room);

    const ScopedMatrixLock sl (*this);
    copy.assign (breakpoints.begin(), breakpoints.end());
    return copy;
}

int AutomationSource::getNumBreakpoints() const
{
    const ScopedMatrixLock sl (*this);
    return (int) breakpoints.size();
}

//==============================================================================
void AutomationSource::beginRecording()
{
    // A second call during a take must not set its count of merged points back to 0.
    if (recording.load())
        return;

    // The room has to exist before the flag is set, because recordPoint() can only use what is
    // there.
    makeRoom ((size_t) recordingRoomPoints);

    const ScopedMatrixLock sl (*this);
    mergedPoints = 0;
    recording = true;
}

void AutomationSource::keepRecordingRoom()
{
    // Does nothing while half the recording room is still free, and otherwise grows the store
    // ahead of need. It has to be called often enough during a take that recordPoint() does not
    // use up that half first.
    if (recording.load())
        makeRoom ((size_t) recordingRoomPoints / 2);
}

// Neither locks nor allocates, so the caller must keep edits out while it runs. Beat and value are
// stored as given, without the limits of addBreakpoint().
void AutomationSource::recordPoint (double beat, float value) noexcept
{
    if (! recording.load() || ! std::isfinite (beat) || std::isnan (value))
        return;

    auto& points = breakpoints;
    const auto size = points.size();
    const auto hasRoom = size < points.capacity();

    // The usual case, a take moving forward. With 0.5 at beats 1 and 2, another 0.5 at beat 3
    // moves the second point to 3 instead of adding a third; two points are needed so that the
    // start of the run stays put.
    if (size == 0 || beat >= points.back().beat)
    {
        // A run of equal values only moves its end.
        if (size >= 2 && points[size - 1].value == value && points[size - 2].value == value)
            points.back().beat = beat;
        else if (hasRoom)
            points.push_back ({ beat, value }); // within the capacity: no allocation
        else if (size > 0)
        {
            // Out of room: the end moves on with the take, so the curve keeps its length.
            points.back() = { beat, value };
            ++mergedPoints;
        }
        else
            ++mergedPoints;

        return;
    }

    // Among later points (a take over an existing curve): shifted into place, no allocation.
    if (hasRoom)
        insertSorted ({ beat, value });
    else
        ++mergedPoints;
}

void AutomationSource::endRecording()
{
    int merged = 0;

    {
        const ScopedMatrixLock sl (*this);
        // Cleared before the thinning below, so that simplifyBreakpoints() takes its path for an
        // idle curve and does not allocate under the lock.
        recording = false;
        merged = mergedPoints.exchange (0);
    }

    if (merged > 0)
        KALVO_LOG_WARN ("Automation '%s': the recording outran its store; %d points were merged into their "
                        "neighbours",
                        name.toRawUTF8(), merged);

    // Thins the whole curve, including points that were there before the take.
    simplifyBreakpoints (recordingTolerance);
}

void AutomationSource::simplifyBreakpoints (float tolerance)
{
    if (! recording.load())
    {
        // Works on a copy, so the lock is held only for the copying and the final swap.
        replaceCurve (simplifyCurve (getBreakpoints(), tolerance));
        return;
    }

    // While a take adds points the thinning holds the lock, so that none is lost, and keeps the take's room.
    const ScopedMatrixLock sl (*this);
    auto kept = simplifyCurve (breakpoints, tolerance);
    // The thinned curve would otherwise come with a small store, leaving recordPoint() no room to
    // go on.
    kept.reserve (breakpoints.capacity());
    std::swap (breakpoints, kept);
}

//==============================================================================
std::vector<AutomationSource::Breakpoint> simplifyCurve (std::vector<AutomationSource::Breakpoint> points,
                                                         float tolerance)
{
    // This is the Ramer-Douglas-Peucker method: a span is drawn as a straight line, and its
    // farthest point is kept and splits the span if it lies too far off. The distances below rely
    // on the order by beat.
    sortByBeat (points);

    if (points.size() < 3)
        return points;

    std::vector<bool> keep (points.size(), false);
    // Both ends always stay, so the curve keeps its extent.
    keep.front() = keep.back() = true;

    // Spans still to look at, left spans first (a stack, so no deep recursion).
    std::vector<std::pair<size_t, size_t>> spans { { 0, points.size() - 1 } };

    while (! spans.empty())
    {
        const auto [s, f] = spans.back();
        spans.pop_back();

        // Neighbouring points have nothing between them to drop.
        if (f < s + 2)
            continue;

        const auto& a = points[s];
        const auto& b = points[f];
        const auto db = b.beat - a.beat;
        const auto dv = (double) b.value - (double) a.value;
        const auto length = std::sqrt (db * db + dv * dv);

        auto farthest = s + 1;
        auto farthestDistance = -1.0;

        for (auto i = s + 1; i < f; ++i)
        {
            const auto& p = points[i];
            // Distance from the line through a and b, with beats and values weighted alike: for
            // (0, 0) to (4, 0), the point (2, 0.5) is 0.5 away. If a and b coincide there is no
            // line to divide by, so the difference in value counts instead.
            const auto distance =
                length < 1.0e-10
                    ? std::abs ((double) p.value - (double) a.value)
                    : std::abs ((a.beat - p.beat) * dv - ((double) a.value - (double) p.value) * db) / length;

            if (distance > farthestDistance)
            {
                farthestDistance = distance;
                farthest = i;
            }
        }

        // The comparison is strict, so a tolerance of 0 still drops points exactly on the line.
        // The farthest point lies inside the span, so both halves are shorter and the loop ends.
        if (farthestDistance > (double) tolerance)
        {
            keep[farthest] = true;
            spans.push_back ({ farthest, f }); // right, so that the left is taken first
            spans.push_back ({ s, farthest });
        }
    }

    std::vector<AutomationSource::Breakpoint> kept;

    for (size_t i = 0; i < points.size(); ++i)
        if (keep[i])
            kept.push_back (points[i]);

    return kept;
}

//==============================================================================
juce::ValueTree AutomationSource::toValueTree() const
{
    auto tree = ModSource::toValueTree();
    tree.setProperty (interpolationKey, interpolation.get(), nullptr);

    juce::ValueTree points (breakpointsKey);

    // Goes through a copy, so the tree is built without holding the lock.
    for (const auto& p : getBreakpoints())
    {
        juce::ValueTree point (pointKey);
        point.setProperty (beatKey, p.beat, nullptr);
        point.setProperty (valueKey, (double) p.value, nullptr);
        points.appendChild (point, nullptr);
    }

    tree.appendChild (points, nullptr);
    return tree;
}

void AutomationSource::fromValueTree (const juce::ValueTree& tree)
{
    ModSource::fromValueTree (tree);
    interpolation = SavedValues::readInt (tree, interpolationKey, linear);

    std::vector<Breakpoint> points;
    const auto saved = tree.getChildWithName (breakpointsKey);

    for (const auto& point : saved)
    {
        const auto beat = (double) point.getProperty (beatKey, 0.0);
        const auto value = (double) point.getProperty (valueKey, 0.0);

        // Values are kept as stored; a point that is not a number cannot be placed and is left out.
        if (std::isfinite (beat) && std::isfinite (value))
            points.push_back ({ finiteBeat (beat), (float) juce::jlimit (-1.0e30, 1.0e30, value) });
    }

    // Sorts the points, so their saved order does not matter, and replaces the whole curve. A tree
    // without breakpoints leaves an empty curve, which reads as 0.
    replaceCurve (std::move (points));
}

} // namespace kalvo
