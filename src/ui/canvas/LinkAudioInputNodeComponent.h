#pragma once

#include "ui/canvas/BadgeNodeComponent.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

/** The card of a Link audio input node (badge "LA"). */
class LinkAudioInputNodeComponent : public BadgeNodeComponent
{
public:
    explicit LinkAudioInputNodeComponent (CompositionNode* node) : BadgeNodeComponent (node, makeStyle(), 150, 90) {}

    int getNumInputs() const override { return 0; }
    juce::Colour getNodeColour() const override
    {
        return KalvoTheme::nodeTypeColour (12).interpolatedWith (KalvoTheme::accent(), 0.35f);
    }
protected:

private:
    static Style makeStyle()
    {
        Style s;
        s.tag = "LA";
        s.haloInAudioColour = true;
        s.repaintOnActivity = false;
        s.mainLineMaxHeight = 26.0f;
        return s;
    }
};

} // namespace kalvo
