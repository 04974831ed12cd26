#pragma once

#include "ui/canvas/BadgeNodeComponent.h"

namespace kalvo
{

class MidiCCOutNode;

/** The card of a MIDI CC output node (badge "CC"): the controller and channel
    it sends on, and the value it sends. */
class MidiCCOutNodeComponent : public BadgeNodeComponent
{
public:
    explicit MidiCCOutNodeComponent (CompositionNode* node);

    juce::Colour getNodeColour() const override;
    juce::String getMainLine() const override;
    juce::String getSecondLine() const override;

protected:
    juce::Colour getBadgeColour() const override;

private:
    MidiCCOutNode* const ccOut;
};

} // namespace kalvo
