/*
 * Keeps automation points twice: in a sorted vector for lookup and in a state tree for saving.
 * Edits change the vector and write through to the tree without an undo manager, while
 * reloadFromState rebuilds the vector from the tree. Lookup reads only the vector, so a tree
 * changed from outside has no effect until it is reloaded.
 */
#include "engine/AutomationCurve.h"

#include <algorithm>
#include <cmath>

namespace kalvo::engine
{

const juce::Identifier AutomationCurve::stateType ("AUTOMATIONCURVE");
const juce::Identifier AutomationCurve::pointType ("POINT");
const juce::Identifier AutomationCurve::positionProperty ("t");
const juce::Identifier AutomationCurve::valueProperty ("v");
const juce::Identifier AutomationCurve::timeBaseProperty ("timeBase");
const juce::Identifier AutomationCurve::bypassProperty ("bypass");

namespace
{
constexpr const char* secondsName = "seconds";
/** Stored curves beyond this many points are cut (a damaged file). */
constexpr int maxStoredPoints = 1000000;
}

AutomationCurve::AutomationCurve() = default;

void AutomationCurve::setTimeBase (TimeBase base)
{
    timeBase = base;
    state.setProperty (timeBaseProperty, base == TimeBase::seconds ? secondsName : "beats", nullptr);
}

int AutomationCurve::addPoint (double position, float value)
{
    // upper_bound lands after points at the same position, so equal positions keep the order they
    // were added in: a point at 4 added to 0, 4, 8 gets index 2. The index is taken before the
    // insert, which invalidates the iterator.
    auto it = std::upper_bound (points.begin(), points.end(), position,
                                [] (double p, const Point& point) { return p < point.position; });
    auto index = (int) std::distance (points.begin(), it);
    points.insert (it, { position, value });
    state.addChild (juce::ValueTree (pointType, { { positionProperty, position }, { valueProperty, (double) value } }),
                    index, nullptr);
    return index;
}

void AutomationCurve::removePoint (int index)
{
    if (juce::isPositiveAndBelow (index, (int) points.size()))
    {
        points.erase (points.begin() + index);
        writePoints();
    }
}

void AutomationCurve::clear()
{
    points.clear();
    writePoints();
}

void AutomationCurve::setBypass (bool shouldBypass)
{
    bypassed = shouldBypass;
    state.setProperty (bypassProperty, shouldBypass, nullptr);
}

void AutomationCurve::writePoints()
{
    // Runs backwards because a removal shifts the children after it; children of other types stay.
    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i).hasType (pointType))
            state.removeChild (i, nullptr);

    for (const auto& p : points)
        state.appendChild (
            juce::ValueTree (pointType, { { positionProperty, p.position }, { valueProperty, (double) p.value } }),
            nullptr);
}

void AutomationCurve::setState (const juce::ValueTree& newState)
{
    if (! newState.hasType (stateType))
        return;

    // A ValueTree is a handle to shared data, so later edits write into the caller's tree.
    state = newState;
    reloadFromState();
}

void AutomationCurve::reloadFromState()
{
    // A missing or unknown name reads as beats.
    timeBase = state[timeBaseProperty].toString() == secondsName ? TimeBase::seconds : TimeBase::beats;
    bypassed = (bool) state.getProperty (bypassProperty, false);
    points.clear();

    for (const auto& child : state)
    {
        if (! child.hasType (pointType) || (int) points.size() >= maxStoredPoints)
            continue;

        const auto position = (double) child[positionProperty];
        const auto value = (float) (double) child[valueProperty];

        // Tested after narrowing to float; a NaN position would break the ordering that the sort
        // and the search need.
        if (std::isfinite (position) && std::isfinite (value))
            points.push_back ({ position, value });
    }

    std::stable_sort (points.begin(), points.end(),
                      [] (const Point& a, const Point& b) { return a.position < b.position; });
}

float AutomationCurve::getValueAt (double position, float fallback) const noexcept
{
    return valueAt (points, position, fallback);
}

float AutomationCurve::valueAt (const std::vector<Point>& pts, double position, float fallback) noexcept
{
    if (pts.empty())
        return fallback;

    if (position <= pts.front().position)
        return pts.front().value;

    if (position >= pts.back().position)
        return pts.back().value;

    // The end tests leave a position between two points, so both neighbours exist. Where inner
    // points share a position, the last of them becomes a, which makes a jump.
    auto it = std::upper_bound (pts.begin(), pts.end(), position,
                                [] (double p, const Point& point) { return p < point.position; });
    auto& b = *it;
    auto& a = *(it - 1);
    auto span = b.position - a.position;

    if (span <= 0.0)
        return b.value;

    // From 0.2 at 4 to 0.6 at 8, position 5 gives t = 0.25 and the value 0.3.
    auto t = (float) ((position - a.position) / span);
    return a.value + (b.value - a.value) * t;
}

} // namespace kalvo::engine
