#pragma once

#include "ui/canvas/NodeComponent.h"

namespace kalvo
{

/** The compact card of the input and output nodes: a small coloured badge with
    a short tag, a main line and a dim second line, and a glowing halo around
    the badge while the node is active. Subclasses set the look and the texts. */
class BadgeNodeComponent : public NodeComponent
{
public:
    struct Style
    {
        juce::String tag;
        float badgeWidth = 20.0f;
        float haloWidth = 22.0f;
        float badgeInset = 2.0f; // the badge's left edge lies this far left of the centred slot
        float slotWidth = 16.0f; // the width the badge column is centred on
        bool oscFonts = false; // UI fonts for the tag and both lines, the main line 2 px lower
        float secondLineFontHeight = 9.0f;
        float secondLineMaxHeight = 12.0f;
        bool haloInAudioColour = false;
        bool repaintOnActivity = true;
    };

    BadgeNodeComponent (CompositionNode* node, Style style, int width, int height);

    /** The OSC cards' look: a wider "OSC" badge, the lines in the UI fonts. */
    static Style oscStyle()
    {
        return { .tag = "OSC", .badgeWidth = 24.0f, .haloWidth = 26.0f, .slotWidth = 20.0f, .oscFonts = true };
    }

    void refreshFromNode() override;
    void paintBody (juce::Graphics&, juce::Rectangle<float> body) override;

    /** The lines under the badge, read from the node at each paint; empty draws nothing. */
    virtual juce::String getMainLine() const { return {}; }
    virtual juce::String getSecondLine() const { return {}; }

protected:
    virtual juce::Colour getBadgeColour() const { return getNodeColour(); }

    const Style style;

private:
    int activityCount = 0;
};

} // namespace kalvo
