#pragma once

#include "ui/canvas/BadgeNodeComponent.h"

namespace kalvo
{

class OscInputNode;

/** The card of an OSC input node (badge "OSC"): the address its notes arrive on. */
class OscInputNodeComponent : public BadgeNodeComponent
{
public:
    explicit OscInputNodeComponent (CompositionNode* node);

    int getNumInputs() const override { return 0; }
    juce::Colour getNodeColour() const override;
    juce::String getMainLine() const override;
    juce::String getSecondLine() const override;

private:
    OscInputNode* const oscInput;
};

} // namespace kalvo
