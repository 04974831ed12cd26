#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kalvo
{

/** The active colour theme's colours; the built-in default theme's until the
    look sets another. Message thread. */
struct KalvoTheme
{
    /** The window background (colour slot 0). */
    static juce::Colour background();
    /** Panels and dialogs. */
    static juce::Colour surface();
    static juce::Colour text();
    static juce::Colour textDim();
    /** Success green. */
    static juce::Colour success();
    /** Amber highlight. */
    static juce::Colour caution();
};

} // namespace kalvo
