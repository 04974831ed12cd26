#pragma once

#include "ui/canvas/BadgeNodeComponent.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

/** The card of an OSC input node (badge "OSC"). */
class OscInputNodeComponent : public BadgeNodeComponent
{
public:
    explicit OscInputNodeComponent (CompositionNode* node) : BadgeNodeComponent (node, makeStyle(), 140, 90) {}

    int getNumInputs() const override { return 0; }
    juce::Colour getNodeColour() const override { return KalvoTheme::nodeTypeColour (11); }
protected:
    juce::String getMainLine() const override { return "IN"; }
private:
    static Style makeStyle()
    {
        Style s;
        s.tag = "OSC";
        s.badgeWidth = 24.0f;
        s.haloWidth = 26.0f;
        s.slotWidth = 20.0f;
        s.oscFonts = true;
        return s;
    }
};

} // namespace kalvo
