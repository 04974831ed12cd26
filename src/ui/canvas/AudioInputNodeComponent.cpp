/*
 * Supplies the colour and the two text lines of an audio input card, reading the node at each
 * call.
 */
#include "ui/canvas/AudioInputNodeComponent.h"
#include "ui/look/KalvoTheme.h"
#include "composition/io/AudioInputNode.h"

namespace kalvo
{

AudioInputNodeComponent::AudioInputNodeComponent (CompositionNode* n)
    : BadgeNodeComponent (n, Style { .tag = "IN" }, 140, 90), input (kindCast<AudioInputNode> (n))
{
}

juce::Colour AudioInputNodeComponent::getNodeColour() const { return KalvoTheme::nodeTypeColour (12); }

juce::String AudioInputNodeComponent::gainLine (float gainDb) { return "Gain: " + juce::String (gainDb, 1) + " dB"; }

juce::String AudioInputNodeComponent::getMainLine() const
{
    // Without an input node both lines are empty, and paintBody skips them.
    return input != nullptr ? gainLine (input->getGainDb()) : juce::String();
}

juce::String AudioInputNodeComponent::getSecondLine() const
{
    if (input == nullptr)
        return {};

    // An empty device name with monoInput set gives "Host Audio (Mono)".
    return (input->inputDevice.isNotEmpty() ? input->inputDevice : juce::String ("Host Audio"))
           + (input->monoInput ? " (Mono)" : "");
}

} // namespace kalvo
