#include "ui/canvas/MidiSplitterNodeComponent.h"
#include "ui/canvas/NodeBodyText.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

namespace
{
BadgeNodeComponent::Style splitterStyle()
{
    BadgeNodeComponent::Style s;
    s.tag = "SPLIT";
    s.badgeWidth = 38.0f;
    s.haloWidth = 40.0f;
    s.slotWidth = 34.0f;
    return s;
}
} // namespace

MidiSplitterNodeComponent::MidiSplitterNodeComponent (CompositionNode* n)
    : BadgeNodeComponent (n, splitterStyle(), 150, 90)
{
    numPorts = countPorts();
    setSize (150, heightFor (numPorts));
}

int MidiSplitterNodeComponent::countPorts() const
{
    return node != nullptr ? juce::jmax (1, countPortsInUse (*node, true)) : 1;
}

juce::Colour MidiSplitterNodeComponent::getNodeColour() const { return KalvoTheme::nodeTypeColour (10); }

void MidiSplitterNodeComponent::refreshFromNode()
{
    if (const auto n = countPorts(); n != numPorts)
    {
        numPorts = n;
        setSize (150, heightFor (numPorts));
    }

    BadgeNodeComponent::refreshFromNode();
}

} // namespace kalvo
