#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** The marker at a loop edge in an editor's ruler: a filled triangle whose base is
    the vertical line at x over the bounds' height and whose tip lies
    edgeMarkerWidth px to the right (or left) at half height, in the theme's text
    colour at alpha 0.7. Nothing when x lies more than edgeMarkerWidth px outside
    the bounds. */
void drawEdgeMarker (juce::Graphics&, juce::Rectangle<float> bounds, float x, bool pointsRight);

constexpr float edgeMarkerWidth = 6.0f;

} // namespace kalvo
