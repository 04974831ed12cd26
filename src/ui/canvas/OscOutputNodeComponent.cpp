/*
 * Labels an OSC output card with a fixed OUT and the node's target host, asked for on every call
 * and not kept here.
 */
#include "ui/canvas/OscOutputNodeComponent.h"
#include "ui/look/KalvoTheme.h"
#include "composition/io/OscOutputNode.h"

namespace kalvo
{

OscOutputNodeComponent::OscOutputNodeComponent (CompositionNode* n)
    : BadgeNodeComponent (n, oscStyle(), 140, 90), oscOutput (kindCast<OscOutputNode> (n))
{
}

juce::Colour OscOutputNodeComponent::getNodeColour() const { return KalvoTheme::nodeTypeColour (11); }

juce::String OscOutputNodeComponent::getMainLine() const
{
    return oscOutput != nullptr ? juce::String ("OUT") : juce::String();
}

juce::String OscOutputNodeComponent::getSecondLine() const
{
    if (oscOutput == nullptr)
        return {};

    const auto host = oscOutput->getTargetHost();
    // An empty host still gets a readable line, while the null node above leaves the line blank.
    return host.isNotEmpty() ? host : juce::String ("Global Sender");
}

} // namespace kalvo
