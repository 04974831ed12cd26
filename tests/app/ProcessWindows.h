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
    /** On the screen. */
    juce::Rectangle<int> bounds;
    /** The application's own X window (a window manager puts it in a frame of its own). */
    unsigned long id = 0;
};

/** The shown top-level windows of the process (a window says whose it is by
    _NET_WM_PID), lowest in the window system's stacking order first; with a window
    manager, the windows inside its frames, in the frames' order. */
std::vector<ShownWindow> shownWindowsOf (pid_t pid);

/** Where the window, or the frame it is in, is among the root's children: 0 lowest; -1 when not there. */
int stackingPositionOf (unsigned long window);

/** The window the window manager is told the window belongs to (WM_TRANSIENT_FOR); 0 when none. */
unsigned long transientOwnerOf (unsigned long window);

/** Asks the window manager to bring the window to the front and focus it, as a taskbar click does. */
void activateAsATaskbarDoes (unsigned long window);

} // namespace kalvo::test
