#pragma once

#include "ui/mastering/MasteringCharacterVisual.h"

namespace kalvo::mastering
{

/** The Bass module's view of the character visual: the weight shelf over the
    input spectrum, the transient gain line and the low band's harmonic curve. */
class LowEndShapeView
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
