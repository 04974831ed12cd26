/*
 * Labels an OSC input card with a fixed IN and the note address, which is read from the node on
 * every call; both lines are empty when the cast to OscInputNode gives null.
 */
#include "ui/canvas/OscInputNodeComponent.h"
#include "ui/look/KalvoTheme.h"
#include "composition/io/OscInputNode.h"

namespace kalvo
{

OscInputNodeComponent::OscInputNodeComponent (CompositionNode* n)
    : BadgeNodeComponent (n, oscStyle(), 140, 90), oscInput (kindCast<OscInputNode> (n))
{
}

juce::Colour OscInputNodeComponent::getNodeColour() const { return KalvoTheme::nodeTypeColour (11); }

juce::String OscInputNodeComponent::getMainLine() const
{
    return oscInput != nullptr ? juce::String ("IN") : juce::String();
}

juce::String OscInputNodeComponent::getSecondLine() const
{
    return oscInput != nullptr ? oscInput->noteAddress : juce::String();
}

} // namespace kalvo
