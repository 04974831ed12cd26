#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

/** The thin strip at the bottom of a zoomable view: a horizontal scroll bar and
    zoom-out ("-") and zoom-in ("+") buttons. The owner sets the scroll bar's
    limits and range and reacts to onScroll and onZoom. Message thread. */
class ZoomScrollStrip : public juce::Component, private juce::ScrollBar::Listener
{
public:
    static constexpr int buttonWidth = 14;
    static constexpr float zoomOutFactor = 0.8f, zoomInFactor = 1.25f;

    ZoomScrollStrip();
    ~ZoomScrollStrip() override;

    /** The new start of the scroll bar's range. */
    std::function<void (double)> onScroll;
    /** A zoom factor: below 1 zooms out. */
    std::function<void (float)> onZoom;

    juce::ScrollBar& getScrollBar() noexcept { return scrollBar; }
    juce::TextButton& getZoomOutButton() noexcept { return zoomOutButton; }
    juce::TextButton& getZoomInButton() noexcept { return zoomInButton; }

    void resized() override;

private:
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void zoomBy (float factor);

    juce::ScrollBar scrollBar { false };
    juce::TextButton zoomOutButton { "-" }, zoomInButton { "+" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoomScrollStrip)
};

} // namespace kalvo
