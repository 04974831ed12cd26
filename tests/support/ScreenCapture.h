#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kalvo::test
{

/** What the X server shows in that area of the screen (root coordinates): the
    pixels a person sees, stale ones included. Read over a connection of its
    own, so that the application's connection sees no traffic from it. An
    invalid image when there is no display or the area is off the screen. */
juce::Image captureScreen (juce::Rectangle<int> area);

} // namespace kalvo::test
