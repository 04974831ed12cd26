#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kalvo
{

/** Where a window with saved bounds goes. Bounds that overlap a display
    (strictly, on both axes) stay where they are when they fit on it; larger
    ones are made no larger than that display and moved onto it. Bounds on no
    display are centred on the centre display, made no larger than it. No
    saved value gives a window larger than a display. Pure; any thread. */
struct WindowPlacement
{
    juce::Rectangle<int> bounds;
    /** False when the saved bounds lay on no display and were centred. */
    bool onSavedPosition = false;

    /** displayAreas in the system's order; centreArea is what a centred window
        is centred on (the primary display's area). */
    static WindowPlacement place (juce::Rectangle<int> saved, const juce::Array<juce::Rectangle<int>>& displayAreas,
                                  juce::Rectangle<int> centreArea);
};

} // namespace kalvo
