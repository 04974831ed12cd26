#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace kalvo::engine
{

/** Automation points of one parameter, at beats or at times; edited on the message thread.

    Values between points are linear; before the first point the first value
    holds, after the last the last. The playback graph takes a copy when it is built.

    The curve keeps its saved form in a state tree ("AUTOMATIONCURVE" with
    "timeBase", "bypass" and one "POINT" with "t" and "v" per point), which every
    change writes through. Its parameter adopts a stored curve from the plug-in's
    state and attaches the tree there once the curve has points
    (AutomatableParameter::curveHasChanged); code that replaces the tree's
    content from outside calls reloadFromState.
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

    AutomationCurve();

    void setTimeBase (TimeBase base);
    TimeBase getTimeBase() const noexcept { return timeBase; }

    /** Adds a point, keeping the points sorted; returns its index. */
    int addPoint (double position, float value);
    void removePoint (int index);
    void clear();

    int getNumPoints() const noexcept { return (int) points.size(); }
    const Point& getPoint (int index) const { return points[(size_t) index]; }
    const std::vector<Point>& getPoints() const noexcept { return points; }

    /** The value at a position in the curve's time base; the fallback when there are no points. */
    float getValueAt (double position, float fallback) const noexcept;
    static float valueAt (const std::vector<Point>&, double position, float fallback) noexcept;

    bool isBypassed() const noexcept { return bypassed; }
    void setBypass (bool shouldBypass);

    /** Is there anything to apply during playback? */
    bool isActive() const noexcept { return ! bypassed && ! points.empty(); }

    //==============================================================================
    /** The saved form (shared, not a copy). */
    juce::ValueTree& getState() noexcept { return state; }
    /** Takes another tree as the saved form and reads it. */
    void setState (const juce::ValueTree&);
    /** Reads points, time base and bypass from the state (finite points, sorted). */
    void reloadFromState();

    static const juce::Identifier stateType, pointType, positionProperty, valueProperty, timeBaseProperty,
        bypassProperty;

private:
    void writePoints();

    std::vector<Point> points;
    TimeBase timeBase = TimeBase::beats;
    bool bypassed = false;
    juce::ValueTree state { stateType };
};

} // namespace kalvo::engine
