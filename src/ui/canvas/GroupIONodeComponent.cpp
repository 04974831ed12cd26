/*
 * Draws a group's input or output terminal as a card sized by its ports. The node's type, read
 * once on construction, picks the colour and the wording, while the port count is taken from the
 * node on each refresh and paint.
 */
#include "ui/canvas/GroupIONodeComponent.h"
#include "ui/canvas/NodeBodyText.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "composition/nodes/NodeType.h"

namespace kalvo
{

GroupIONodeComponent::GroupIONodeComponent (CompositionNode* n)
    : NodeComponent (n), inputTerminal (n != nullptr && n->getType() == NodeType::groupInput)
{
    setSize (140, 50);
}

int GroupIONodeComponent::getPortCount() const
{
    if (node == nullptr)
        return 1;

    // The larger of the two counts, and never below 1, so an unconnected terminal still offers a
    // port.
    return juce::jmax (1, countPortsInUse (*node, false), countPortsInUse (*node, true));
}

juce::Colour GroupIONodeComponent::getNodeColour() const
{
    return inputTerminal ? KalvoTheme::groupInput() : KalvoTheme::groupOutput();
}

void GroupIONodeComponent::refreshFromNode()
{
    // Resizes just when the height differs: one port needs 48 and gets the minimum of 50, three
    // get 84.
    if (const auto h = juce::jmax (50, 18 * getPortCount() + 30); h != getHeight())
        setSize (140, h);
}

void GroupIONodeComponent::paintBody (juce::Graphics& g, juce::Rectangle<float> body)
{
    const auto count = getPortCount();
    g.setColour (KalvoTheme::textDim());
    g.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
    g.drawText (juce::String (count) + (count == 1 ? " port" : " ports")
                    + (inputTerminal ? " to group" : " to outside"),
                juce::Rectangle<float> (body.getX() + 4.0f, body.getY(), juce::jmax (0.0f, body.getWidth() - 8.0f),
                                        juce::jmax (0.0f, body.getHeight())),
                juce::Justification::centredLeft, true);
}

} // namespace kalvo
