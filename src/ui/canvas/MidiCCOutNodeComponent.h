#pragma once

#include "ui/canvas/BadgeNodeComponent.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

/** The card of a MIDI CC output node (badge "CC"). */
class MidiCCOutNodeComponent : public BadgeNodeComponent
{
public:
    explicit MidiCCOutNodeComponent (CompositionNode* node) : BadgeNodeComponent (node, makeStyle(), 140, 90) {}

    juce::Colour getNodeColour() const override { return KalvoTheme::nodeTypeColour (9); }
protected:
    juce::Colour getBadgeColour() const override { return KalvoTheme::outputNode(); }
private:
    static Style makeStyle()
    {
        Style s;
        s.tag = "CC";
        s.badgeWidth = 24.0f;
        s.badgeInset = 4.0f;
        s.secondLineHeight = 10.0f;
        return s;
    }
};

} // namespace kalvo
