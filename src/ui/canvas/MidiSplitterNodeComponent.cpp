/*
 * Adds a channel label beside each output to the badge card and keeps the card's height in step
 * with the node's port count. The count is cached in numPorts, which getNumOutputs() reports and
 * refreshFromNode() updates.
 */
#include "ui/canvas/MidiSplitterNodeComponent.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "composition/io/MidiSplitterNode.h"

namespace kalvo
{

MidiSplitterNodeComponent::MidiSplitterNodeComponent (CompositionNode* n)
    : BadgeNodeComponent (n, Style { .tag = "SPLIT", .badgeWidth = 38.0f, .haloWidth = 40.0f, .slotWidth = 34.0f }, 150,
                          90),
      splitter (kindCast<MidiSplitterNode> (n))
{
    if (splitter != nullptr)
        numPorts = splitter->getNumPorts();

    // Replaces the height of 90 given to the base, now that the count is known: two ports stay at
    // 90, three need 92. Without a splitter the count stays 1.
    setSize (150, heightFor (numPorts));
}

juce::Colour MidiSplitterNodeComponent::getNodeColour() const { return KalvoTheme::nodeTypeColour (10); }

void MidiSplitterNodeComponent::refreshFromNode()
{
    // The editor sets the port count; the card follows at the next frame.
    if (splitter != nullptr && splitter->getNumPorts() != numPorts)
    {
        // The count is stored before the resize because setSize() calls resized() at once, and
        // code run from there may ask for the number of outputs.
        numPorts = splitter->getNumPorts();
        setSize (150, heightFor (numPorts));
    }

    BadgeNodeComponent::refreshFromNode();
}

juce::String MidiSplitterNodeComponent::getPortChannelLabel (int port) const
{
    if (splitter == nullptr)
        return {};

    const auto channel = splitter->getPortChannel (port);
    return channel == 0 ? juce::String ("in All") : "in Ch " + juce::String (channel);
}

void MidiSplitterNodeComponent::paintBody (juce::Graphics& g, juce::Rectangle<float> body)
{
    BadgeNodeComponent::paintBody (g, body);

    if (splitter == nullptr)
        return;

    g.setColour (KalvoTheme::textDim());
    g.setFont (KalvoLookAndFeel::getUiFont (9.0f, 1));

    for (int p = 0; p < getNumOutputs(); ++p)
    {
        const auto centre = getOutputPortPosition (p);
        // The label is 34 wide and starts 42 left of the port's centre, so its right edge stops 8
        // pixels short of it.
        g.drawText (getPortChannelLabel (p), juce::Rectangle<float> (centre.x - 42.0f, centre.y - 6.0f, 34.0f, 12.0f),
                    juce::Justification::centredRight, true);
    }
}

} // namespace kalvo
