#pragma once

#include "ui/canvas/BadgeNodeComponent.h"

namespace kalvo
{

class MidiInputNode;

/** The card of a MIDI input node (badge "IN"): the channel it lets in. */
class MidiInputNodeComponent : public BadgeNodeComponent
{
public:
    explicit MidiInputNodeComponent (CompositionNode* node);

    int getNumInputs() const override { return 0; }
    juce::Colour getNodeColour() const override;
    juce::String getMainLine() const override;
    juce::String getSecondLine() const override;

private:
    MidiInputNode* const midiInput;
};

} // namespace kalvo
