#pragma once

#include "ui/canvas/BadgeNodeComponent.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

/** The card of a MIDI output node (badge "OUT"). */
class MidiOutputNodeComponent : public BadgeNodeComponent
{
public:
    explicit MidiOutputNodeComponent (CompositionNode* node) : BadgeNodeComponent (node, makeStyle(), 140, 90) {}

    int getNumOutputs() const override { return 0; }
    juce::Colour getNodeColour() const override { return KalvoTheme::nodeTypeColour (9); }
protected:
    juce::Colour getBadgeColour() const override { return KalvoTheme::outputNode(); }
private:
    static Style makeStyle()
    {
        Style s;
        s.tag = "OUT";

        return s;
    }
};

} // namespace kalvo
