#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kalvo
{

/** The canvas's dot grid: a dot every 20 world units, every fifth one major.
    Minor dots fade out between zoom 0.8 and 0.4; at low zoom only every fifth
    grid line is visited, so a zoomed-out view stays cheap. */
struct DotGrid
{
    static constexpr float spacingWorldUnits = 20.0f;
    static constexpr int majorEvery = 5;
    static constexpr float minorStrength = 0.045f, majorStrength = 0.085f;

    float minorAlpha = 0.0f, majorAlpha = 0.0f;
    /** 2 x 2 pixel squares centred on the grid points (on whole pixels, so that they fill
        without anti-aliasing), batched for one fill each. */
    juce::RectangleList<int> minorDots, majorDots;

    static DotGrid compute (float zoom, juce::Point<float> offset, int width, int height);
};

} // namespace kalvo
