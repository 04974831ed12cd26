/*
 * Supplies the colour and the two text lines of a 150 by 90 badge card; both lines are empty
 * without a node.
 */
#include "ui/canvas/LinkAudioInputNodeComponent.h"
#include "ui/canvas/AudioInputNodeComponent.h"
#include "ui/look/KalvoTheme.h"
#include "composition/io/AudioInputNode.h"

namespace kalvo
{

LinkAudioInputNodeComponent::LinkAudioInputNodeComponent (CompositionNode* n)
    : BadgeNodeComponent (
        n, Style { .tag = "LA", .secondLineMaxHeight = 26.0f, .haloInAudioColour = true, .repaintOnActivity = false },
        150, 90)
{
}

juce::Colour LinkAudioInputNodeComponent::getNodeColour() const
{
    return KalvoTheme::nodeTypeColour (12).interpolatedWith (KalvoTheme::accent(), 0.35f);
}

juce::String LinkAudioInputNodeComponent::getMainLine() const
{
    if (node == nullptr)
        return {};

    // If the cast gives null, the line is still built, from 0 dB, so the card shows unity gain and
    // does not go blank.
    const auto* input = kindCast<AudioInputNode> (node);
    return AudioInputNodeComponent::gainLine (input != nullptr ? input->getGainDb() : 0.0f);
}

juce::String LinkAudioInputNodeComponent::getSecondLine() const
{
    return node != nullptr ? juce::String ("No LinkAudio source") : juce::String();
}

} // namespace kalvo
