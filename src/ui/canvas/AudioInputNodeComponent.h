#pragma once

#include "ui/canvas/BadgeNodeComponent.h"

namespace kalvo
{

class AudioInputNode;

/** The card of an audio input node (badge "IN"): its gain, and the device it
    listens to. */
class AudioInputNodeComponent : public BadgeNodeComponent
{
public:
    explicit AudioInputNodeComponent (CompositionNode* node);

    int getNumInputs() const override { return 0; }
    juce::Colour getNodeColour() const override;
    juce::String getMainLine() const override;
    juce::String getSecondLine() const override;

    /** "Gain: -3.5 dB". */
    static juce::String gainLine (float gainDb);

private:
    AudioInputNode* const input;
};

} // namespace kalvo
