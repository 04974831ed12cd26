/*
 * Maps values on a span to x positions in a frame and back, both ways through the visible width
 * total / zoom and the shared start. Zooming and scrolling first change zoom or start, then finish
 * in clamp, which brings both into range and moves the scroll bar without notifying its listeners.
 */
#include "ui/editors/samples/ZoomedView.h"

namespace kalvo
{

double ZoomedView::toX (double value, double total, juce::Rectangle<float> frame) const
{
    // With total 16, zoom 4 and start 4, a frame 100 wide shows 4 to 8, so value 5 lies 25 from
    // its left edge.
    return frame.getX() + (value - start) / (total / zoom) * frame.getWidth();
}

double ZoomedView::fromX (double x, double total, juce::Rectangle<float> frame) const
{
    return frame.getWidth() > 0.0f ? total / zoom * (x - frame.getX()) / frame.getWidth() + start : 0.0;
}

void ZoomedView::clamp (double total, juce::ScrollBar& bar)
{
    zoom = juce::jlimit (minZoom, maxZoom, zoom);
    const auto span = total / zoom;
    start = start < 0.0 ? 0.0 : std::min (start, std::max (0.0, total - span));
    bar.setRangeLimits (0.0, total, juce::dontSendNotification);
    bar.setCurrentRange (start, span, juce::dontSendNotification);
}

void ZoomedView::zoomAround (float factor, double x, double total, juce::Rectangle<float> frame, juce::ScrollBar& bar)
{
    // Read before the zoom changes; start is then solved so that the same value falls under x
    // again.
    const auto value = fromX (x, total, frame);
    zoom = juce::jlimit (minZoom, maxZoom, zoom * factor);

    if (frame.getWidth() > 0.0f)
        start = value - total / zoom * (x - frame.getX()) / frame.getWidth();

    clamp (total, bar);
}

void ZoomedView::wheel (const juce::MouseWheelDetails& wheel, bool zoomKey, double x, double total,
                        juce::Rectangle<float> frame, juce::ScrollBar& bar)
{
    if (zoomKey)
    {
        zoomAround (1.0f + 0.3f * wheel.deltaY, x, total, frame, bar);
        return;
    }

    // A horizontal delta wins; the vertical one scrolls only when there is none.
    const auto delta = wheel.deltaX != 0.0f ? wheel.deltaX : wheel.deltaY;
    start -= total / zoom * delta * 0.15;
    clamp (total, bar);
}

} // namespace kalvo
