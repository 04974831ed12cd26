/*
 * Fills a triangle with its upright side at x and its tip one marker width to the chosen side.
 */
#include "ui/widgets/EdgeMarker.h"

#include "ui/look/KalvoTheme.h"

namespace kalvo
{

void drawEdgeMarker (juce::Graphics& g, juce::Rectangle<float> bounds, float x, bool pointsRight)
{
    // Up to one width outside, the tip can still reach into the bounds.
    if (x < bounds.getX() - edgeMarkerWidth || x > bounds.getRight() + edgeMarkerWidth)
        return;

    juce::Path marker;
    const auto tip = pointsRight ? x + edgeMarkerWidth : x - edgeMarkerWidth;
    marker.addTriangle (x, bounds.getY(), x, bounds.getBottom(), tip, bounds.getCentreY());
    g.setColour (KalvoTheme::text().withAlpha (0.7f));
    g.fillPath (marker);
}

} // namespace kalvo
