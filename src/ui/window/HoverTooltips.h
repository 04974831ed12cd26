#pragma once

#include "ui/window/WindowMouseEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kalvo
{

/** A tooltip window that exists only while the pointer moves over one of the
    application's windows or a tip shows: JUCE's TooltipWindow asks where the
    pointer is eight times a second from its construction on, and that timer
    cannot be paused. Any mouse event on one of our components makes the window;
    once no mouse event came for the tip's delay and restMarginMs more (the
    pointer rests, or left our windows) and no tip shows, it goes.

    Message thread only. */
class HoverTooltips : private juce::MouseListener, private juce::Timer
{
public:
    /** After the tip's delay, time for two of TooltipWindow's polls (123 ms apart) and some. */
    static constexpr int restMarginMs = 500;

    /** makeWindow: builds the window whenever one is needed. */
    HoverTooltips (std::function<std::unique_ptr<juce::TooltipWindow>()> makeWindow, int tipDelayMs);
    ~HoverTooltips() override;

    /** The window while there is one; null while the pointer rests or is elsewhere. */
    juce::TooltipWindow* getWindow() const noexcept { return window.get(); }

    /** The pointer has rested: the window goes unless it shows a tip (then it is asked again later). */
    void pointerRested();

private:
    void pointerActive (bool mayNeedTip);

    void mouseEnter (const juce::MouseEvent&) override { pointerActive (true); }
    void mouseMove (const juce::MouseEvent&) override { pointerActive (true); }
    void mouseDrag (const juce::MouseEvent&) override { pointerActive (true); }
    void mouseDown (const juce::MouseEvent&) override { pointerActive (true); }
    void mouseUp (const juce::MouseEvent&) override { pointerActive (true); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { pointerActive (true); }
    void mouseExit (const juce::MouseEvent&) override { pointerActive (false); }
    void timerCallback() override { pointerRested(); }

    std::function<std::unique_ptr<juce::TooltipWindow>()> makeWindow;
    const int restMs;
    std::unique_ptr<juce::TooltipWindow> window;
    WindowMouseEvents windowEvents { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverTooltips)
};

} // namespace kalvo
