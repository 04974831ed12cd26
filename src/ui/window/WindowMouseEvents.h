#pragma once

#include "ui/widgets/UiFrameClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kalvo
{

/** Hands the mouse events of every one of the application's windows to one listener,
    as juce::Desktop::addGlobalMouseListener would, but without the desktop's timer,
    which asks the window server where the pointer is ten times a second for as long
    as any global listener is registered. The listener is a deep mouse listener of each
    window's top-level component: the windows there join at once, a later one within a
    few frames of the shared frame clock, long before it can be clicked. Not passed on:
    the moves the desktop makes up while the pointer is over another program's window.

    Message thread only. The listener outlives this object. */
class WindowMouseEvents : private UiFrameClock::Listener
{
public:
    explicit WindowMouseEvents (juce::MouseListener&);
    ~WindowMouseEvents() override;

    /** Joins the windows on the desktop now and leaves those that left it. */
    void joinWindows();

    /** How many windows pass their events on. */
    int getNumJoinedWindows() const noexcept { return (int) joined.size(); }

private:
    void frameTick() override { joinWindows(); }
    bool wantsFrameTick() override { return true; }

    juce::MouseListener& listener;
    std::vector<juce::Component::SafePointer<juce::Component>> joined;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowMouseEvents)
};

} // namespace kalvo
