#include "engine/AutomationCurve.h"

#include <algorithm>

namespace kalvo::engine
{

int AutomationCurve::addPoint (double position, float value)
{
    auto it = std::upper_bound (points.begin(), points.end(), position,
                                [] (double p, const Point& point) { return p < point.position; });
    auto index = (int) std::distance (points.begin(), it);
    points.insert (it, { position, value });
    return index;
}

void AutomationCurve::removePoint (int index)
{
    if (juce::isPositiveAndBelow (index, (int) points.size()))
        points.erase (points.begin() + index);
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

    auto it = std::upper_bound (pts.begin(), pts.end(), position,
                                [] (double p, const Point& point) { return p < point.position; });
    auto& b = *it;
    auto& a = *(it - 1);
    auto span = b.position - a.position;

    if (span <= 0.0)
        return b.value;

    auto t = (float) ((position - a.position) / span);
    return a.value + (b.value - a.value) * t;
}

} // namespace kalvo::engine
