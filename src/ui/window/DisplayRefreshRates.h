#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** JUCE runs each window's blanks, which also paint what waits to be painted, at the
    refresh rate of the window's display, or at 100 Hz when the display gives none (a
    virtual display, such as Xvfb or a VNC server). A display without a rate is taken
    here as running at the frame clock's rate: nothing is drawn faster than that, and
    the blanks of an idle window are most of its wake-ups. Message thread only. */
class DisplayRefreshRates
{
public:
    /** Gives each display whose rate is missing, not finite or under 1 Hz the fallback;
        true when one changed. */
    static bool fillMissing (juce::Array<juce::Displays::Display>&, double fallbackHz);

    /** fillMissing on the desktop's displays with the frame clock's rate. Windows read
        the rate when they are made and when they move or change size, so call it before
        the first window; call it again after a display change. */
    static bool applyToDesktop();
};

} // namespace kalvo
