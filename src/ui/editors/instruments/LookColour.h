#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** The look's own colour when the component or its look defines it, else the toolkit's at that alpha. */
inline juce::Colour lookColour (const juce::Component& c, int ownId, int fallbackId, float fallbackAlpha = 1.0f)
{
    if (c.isColourSpecified (ownId) || c.getLookAndFeel().isColourSpecified (ownId))
        return c.findColour (ownId);
    return c.findColour (fallbackId).withMultipliedAlpha (fallbackAlpha);
}

} // namespace kalvo
