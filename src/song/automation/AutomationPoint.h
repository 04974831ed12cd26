#pragma once

namespace kalvo::song
{

/** How the segment from a point to the next one runs (stored as an int). */
struct AutomationInterpolation
{
    enum : int
    {
        linear = 0,
        step = 1,
        curve = 2
    };
};

/** One breakpoint of an automation envelope.

    beat is the offset from the envelope's start; value is normalised 0..1.
    interpolation, curve (the bend, -1..1), curveStart and curveEnd govern the
    segment from this point to the next: curveStart and curveEnd select the part
    of the bend the segment shows (0 and 1 the whole), so that a cut keeps each
    piece's exact shape.
*/
struct AutomationPoint
{
    double beat = 0.0;
    float value = 0.0f;
    int interpolation = AutomationInterpolation::linear;
    float curve = 0.0f;
    float curveStart = 0.0f;
    float curveEnd = 1.0f;
};

/** The value at offset x of the segment from p0 to p1 (the curve law of p0). */
float interpolateAutomationPoints (const AutomationPoint& p0, const AutomationPoint& p1, double x) noexcept;

} // namespace kalvo::song
