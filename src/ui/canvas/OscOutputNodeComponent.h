#pragma once

#include "ui/canvas/BadgeNodeComponent.h"

namespace kalvo
{

class OscOutputNode;

/** The card of an OSC output node (badge "OSC"): the host its notes go to. */
class OscOutputNodeComponent : public BadgeNodeComponent
{
public:
    explicit OscOutputNodeComponent (CompositionNode* node);

    int getNumOutputs() const override { return 0; }
    juce::Colour getNodeColour() const override;
    juce::String getMainLine() const override;
    juce::String getSecondLine() const override;

private:
    OscOutputNode* const oscOutput;
};

} // namespace kalvo
