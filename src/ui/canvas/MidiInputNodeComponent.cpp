/*
 * Supplies the colour and the two text lines of a 140 by 90 badge card, both empty if the cast in
 * the constructor gave null.
 */
#include "ui/canvas/MidiInputNodeComponent.h"
#include "ui/look/KalvoTheme.h"
#include "composition/io/MidiInputNode.h"

namespace kalvo
{

MidiInputNodeComponent::MidiInputNodeComponent (CompositionNode* n)
    : BadgeNodeComponent (n, Style { .tag = "IN" }, 140, 90), midiInput (kindCast<MidiInputNode> (n))
{
}

juce::Colour MidiInputNodeComponent::getNodeColour() const { return KalvoTheme::nodeTypeColour (10); }

juce::String MidiInputNodeComponent::getMainLine() const
{
    if (midiInput == nullptr)
        return {};

    // Channel 0 stands for no filter and reads "All Channels"; channel 3 reads "Ch 3".
    return midiInput->midiChannel == 0 ? juce::String ("All Channels") : "Ch " + juce::String (midiInput->midiChannel);
}

juce::String MidiInputNodeComponent::getSecondLine() const
{
    return midiInput != nullptr ? juce::String ("MIDI Devices") : juce::String();
}

} // namespace kalvo
