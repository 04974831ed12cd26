#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** A global mouse listener: Ctrl-click (a single mouse click with the left
    button) on a knob or slider, or on something inside one at most two levels
    down, sets it back to its double-click value; on a route's depth arc it sets
    the depth to 0. Touch and pen input, double clicks and right clicks are
    left alone. Message thread. */
class CmdClickResetListener : public juce::MouseListener
{
public:
    void mouseDown (const juce::MouseEvent&) override;

    /** The slider or depth arc the click resets, or null. */
    static juce::Component* findResettable (juce::Component* clicked);
};

} // namespace kalvo
