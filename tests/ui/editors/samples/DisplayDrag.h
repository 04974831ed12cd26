#pragma once

#include "support/MouseEvents.h"

namespace kalvo::test
{

/** A press on the display, a drag in four steps (none when to is from: a click) and a release. */
inline void dragOnDisplay (juce::Component& display, juce::Point<float> from, juce::Point<float> to)
{
    display.mouseDown (mouseEventOn (display, from, from));
    for (int i = 1; i <= 4 && to != from; ++i)
        display.mouseDrag (mouseEventOn (display, from + (to - from) * (i / 4.0f), from));
    display.mouseUp (mouseEventOn (display, to, from));
}

} // namespace kalvo::test
