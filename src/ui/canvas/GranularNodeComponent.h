#pragma once

#include "ui/canvas/SampleNodeComponent.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

/** A Granular card. */
class GranularNodeComponent : public SampleNodeComponent
{
public:
    explicit GranularNodeComponent (CompositionNode* node) : SampleNodeComponent (node) {}

    juce::Colour getNodeColour() const override { return KalvoTheme::nodeTypeColour (11); }
};

} // namespace kalvo
