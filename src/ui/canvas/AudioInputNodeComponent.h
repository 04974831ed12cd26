#pragma once

#include "ui/canvas/BadgeNodeComponent.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

/** The card of an audio input node (badge "IN"). */
class AudioInputNodeComponent : public BadgeNodeComponent
{
public:
    explicit AudioInputNodeComponent (CompositionNode* node) : BadgeNodeComponent (node, makeStyle(), 140, 90) {}

    int getNumInputs() const override { return 0; }
    juce::Colour getNodeColour() const override { return KalvoTheme::nodeTypeColour (12); }
protected:

private:
    static Style makeStyle()
    {
        Style s;
        s.tag = "IN";

        return s;
    }
};

} // namespace kalvo
