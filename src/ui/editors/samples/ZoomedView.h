#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** Zoom (1 to 32) and scroll position over a span 0..total (beats, or fractions
    of an audio file) drawn across a frame, with the scroll bar that shows it.
    The total is passed to each call: it may change between calls. */
class ZoomedView
{
public:
    static constexpr float minZoom = 1.0f, maxZoom = 32.0f;

    float getZoom() const noexcept { return zoom; }
    double getStart() const noexcept { return start; }
    void setStart (double value) noexcept { start = value; }

    double toX (double value, double total, juce::Rectangle<float> frame) const;
    /** 0 when the frame has no width. */
    double fromX (double x, double total, juce::Rectangle<float> frame) const;

    /** Zoom within its limits, the start within 0 .. total - visible; the bar follows. */
    void clamp (double total, juce::ScrollBar& bar);
    /** Zooms by the factor keeping the value under x where it is. */
    void zoomAround (float factor, double x, double total, juce::Rectangle<float> frame, juce::ScrollBar& bar);
    /** Ctrl (Cmd): zooms by 1 + 0.3 x the vertical delta; else scrolls by 0.15 of the view per unit. */
    void wheel (const juce::MouseWheelDetails&, bool zoomKey, double x, double total, juce::Rectangle<float> frame,
                juce::ScrollBar& bar);

private:
    float zoom = 1.0f;
    double start = 0.0;
};

} // namespace kalvo
