#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kalvo::engine
{

/** Automation points of one parameter, at beats or at times; read on the message thread.

    Values between points are linear; before the first point the first value
    holds, after the last the last. The playback graph takes a copy when it is built.
*/
class AutomationCurve
{
public:
    enum class TimeBase
    {
        beats,
        seconds
    };

    struct Point
    {
        double position = 0.0;
        float value = 0.0f;
    };

    void setTimeBase (TimeBase base) { timeBase = base; }
    TimeBase getTimeBase() const noexcept { return timeBase; }

    /** Adds a point, keeping the points sorted; returns its index. */
    int addPoint (double position, float value);
    void removePoint (int index);
    void clear() { points.clear(); }

    int getNumPoints() const noexcept { return (int) points.size(); }
    const Point& getPoint (int index) const { return points[(size_t) index]; }
    const std::vector<Point>& getPoints() const noexcept { return points; }

    /** The value at a position in the curve's time base; the fallback when there are no points. */
    float getValueAt (double position, float fallback) const noexcept;
    static float valueAt (const std::vector<Point>&, double position, float fallback) noexcept;

    bool isBypassed() const noexcept { return bypassed; }
    void setBypass (bool shouldBypass) { bypassed = shouldBypass; }

    /** Is there anything to apply during playback? */
    bool isActive() const noexcept { return ! bypassed && ! points.empty(); }

private:
    std::vector<Point> points;
    TimeBase timeBase = TimeBase::beats;
    bool bypassed = false;
};

} // namespace kalvo::engine
