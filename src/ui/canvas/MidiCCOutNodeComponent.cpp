/*
 * Supplies the colours and the two text lines of a 140 by 90 badge card. Both lines read the node
 * when asked and are empty if the cast in the constructor gave null.
 */
#include "ui/canvas/MidiCCOutNodeComponent.h"
#include "ui/look/KalvoTheme.h"
#include "composition/io/MidiCCOutNode.h"

namespace kalvo
{

MidiCCOutNodeComponent::MidiCCOutNodeComponent (CompositionNode* n)
    : BadgeNodeComponent (
        n, Style { .tag = "CC", .badgeWidth = 24.0f, .badgeInset = 4.0f, .secondLineFontHeight = 10.0f }, 140, 90),
      ccOut (kindCast<MidiCCOutNode> (n))
{
}

juce::Colour MidiCCOutNodeComponent::getNodeColour() const { return KalvoTheme::nodeTypeColour (9); }

juce::Colour MidiCCOutNodeComponent::getBadgeColour() const { return KalvoTheme::outputNode(); }

juce::String MidiCCOutNodeComponent::getMainLine() const
{
    if (ccOut == nullptr)
        return {};

    // Controller 74 on channel 1 reads "CC 74  Ch 1".
    return "CC " + juce::String (ccOut->getCCNumber()) + "  Ch " + juce::String (ccOut->getChannel());
}

juce::String MidiCCOutNodeComponent::getSecondLine() const
{
    if (ccOut == nullptr)
        return {};

    // The set value, without modulation.
    const auto* parameter = ccOut->findParameter ("value");
    // The node's own getValue() is used when no such parameter is found. The result is rounded, so
    // 63.6 shows as 64.
    return juce::String (juce::roundToInt (parameter != nullptr ? parameter->getValue() : ccOut->getValue()));
}

} // namespace kalvo
