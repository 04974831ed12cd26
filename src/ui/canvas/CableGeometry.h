#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace kalvo
{

/** The shape of a cable: one cubic segment from an output port to an input
    port, 32 points equally spaced along it for the flow dot and the arrow,
    and the hit test near the curve. Pure functions. */
struct CableGeometry
{
    static constexpr int numSamples = 32;
    using Samples = std::array<juce::Point<float>, numSamples>;

    struct ControlPoints
    {
        juce::Point<float> first, second;
    };

    /** Side ports leave to the right and enter from the left; a port on a bottom
        edge (low) leaves or enters vertically from below. */
    static ControlPoints controlPoints (juce::Point<float> start, juce::Point<float> end, bool startLow, bool endLow);
    static juce::Path buildPath (juce::Point<float> start, juce::Point<float> end, bool startLow, bool endLow);

    /** Points at equal arc-length steps, both ends included; false (and nothing
        written) for an empty or zero-length path. */
    static bool resample (const juce::Path&, Samples&);

    /** The point at fraction t of the length, interpolated between samples. */
    static juce::Point<float> pointAlong (const Samples&, float t);

    /** max(4 x thickness, 6): how near the curve a point hits. */
    static float hitRadius (float thickness) noexcept;
    /** Whether the point lies closer than the hit radius to the flattened curve. */
    static bool hitTest (const juce::Path&, juce::Point<float>, float thickness);
};

} // namespace kalvo
