#pragma once

#include <juce_graphics/juce_graphics.h>

#include <sys/types.h>
#include <vector>

namespace kalvo::test
{

/** A top-level window as the window system shows it. */
struct ShownWindow
{
    juce::String title;
    juce::Rectangle<int> bounds;
};

/** The shown top-level windows of the process (a window says whose it is by
    _NET_WM_PID), lowest in the window system's stacking order first. */
std::vector<ShownWindow> shownWindowsOf (pid_t pid);

} // namespace kalvo::test
