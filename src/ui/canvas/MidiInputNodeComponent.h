#pragma once

#include "ui/canvas/BadgeNodeComponent.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

/** The card of a MIDI input node (badge "IN"). */
class MidiInputNodeComponent : public BadgeNodeComponent
{
public:
    explicit MidiInputNodeComponent (CompositionNode* node) : BadgeNodeComponent (node, makeStyle(), 140, 90) {}

    int getNumInputs() const override { return 0; }
    juce::Colour getNodeColour() const override { return KalvoTheme::nodeTypeColour (10); }
protected:
    juce::String getSecondLine() const override { return "MIDI Devices"; }
private:
    static Style makeStyle()
    {
        Style s;
        s.tag = "IN";

        return s;
    }
};

} // namespace kalvo
