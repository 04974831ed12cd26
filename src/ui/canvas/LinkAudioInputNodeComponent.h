#pragma once

#include "ui/canvas/BadgeNodeComponent.h"

namespace kalvo
{

/** The card of a Link audio input node (badge "LA"): its gain and the Link
    audio source it takes. No node class of this type carries a source, so
    the card names none; the gain is the audio input node's when the node is
    one, else unity. */
class LinkAudioInputNodeComponent : public BadgeNodeComponent
{
public:
    explicit LinkAudioInputNodeComponent (CompositionNode* node);

    int getNumInputs() const override { return 0; }
    juce::Colour getNodeColour() const override;
    juce::String getMainLine() const override;
    juce::String getSecondLine() const override;
};

} // namespace kalvo
