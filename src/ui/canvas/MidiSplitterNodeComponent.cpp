#include "ui/canvas/MidiSplitterNodeComponent.h"
#include "ui/look/KalvoTheme.h"
#include "composition/io/MidiSplitterNode.h"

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
    : BadgeNodeComponent (n, splitterStyle(), 150, 90), splitter (kindCast<MidiSplitterNode> (n))
{
    if (splitter != nullptr)
        numPorts = splitter->getNumPorts();

    setSize (150, heightFor (numPorts));
}

juce::Colour MidiSplitterNodeComponent::getNodeColour() const { return KalvoTheme::nodeTypeColour (10); }

void MidiSplitterNodeComponent::refreshFromNode()
{
    // The editor sets the port count; the card follows at the next frame.
    if (splitter != nullptr && splitter->getNumPorts() != numPorts)
    {
        numPorts = splitter->getNumPorts();
        setSize (150, heightFor (numPorts));
    }

    BadgeNodeComponent::refreshFromNode();
}

} // namespace kalvo
