#pragma once

#include "ui/mastering/MasteringCharacterVisual.h"

namespace kalvo::mastering
{

/** The Color module's view of the character visual: the transfer curve with
    drive and clip ceiling, and the chain's input and output envelopes. */
class HarmonicColorView
{
public:
    static juce::Point<float> handlePosition (const MasteringCharacterVisual&, const MasteringCharacterVisual::Layout&,
                                              int handle);
    /** Applies a drag of the handle to the pointer position (before sanitising). */
    static void drag (MasteringCharacterVisual&, const MasteringCharacterVisual::Layout&, int handle,
                      juce::Point<float> pointer);
    static void reset (MasteringState&, int handle);
    static void paint (const MasteringCharacterVisual&, juce::Graphics&, const MasteringCharacterVisual::Layout&);
};

} // namespace kalvo::mastering
