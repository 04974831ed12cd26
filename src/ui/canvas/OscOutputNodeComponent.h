#pragma once

#include "ui/canvas/BadgeNodeComponent.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

/** The card of an OSC output node (badge "OSC"). */
class OscOutputNodeComponent : public BadgeNodeComponent
{
public:
    explicit OscOutputNodeComponent (CompositionNode* node) : BadgeNodeComponent (node, makeStyle(), 140, 90) {}

    int getNumOutputs() const override { return 0; }
    juce::Colour getNodeColour() const override { return KalvoTheme::nodeTypeColour (11); }
protected:
    juce::String getMainLine() const override { return "OUT"; }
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
