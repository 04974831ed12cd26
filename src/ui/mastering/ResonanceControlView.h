#pragma once

#include "ui/mastering/MasteringCharacterVisual.h"

namespace kalvo::mastering
{

/** The Clean module's view of the character visual: the range box, cut limit,
    band markers and live response over the input spectrum, and the cut law. */
class ResonanceControlView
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
