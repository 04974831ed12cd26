/*
 * Supplies the colours and text of a 140 by 90 badge card: the destination on the main line, the
 * channel on the second. Both are empty if the cast in the constructor gave null.
 */
#include "ui/canvas/MidiOutputNodeComponent.h"
#include "ui/look/KalvoTheme.h"
#include "composition/io/MidiOutputNode.h"

namespace kalvo
{

MidiOutputNodeComponent::MidiOutputNodeComponent (CompositionNode* n)
    : BadgeNodeComponent (n, Style { .tag = "OUT" }, 140, 90), midiOutput (kindCast<MidiOutputNode> (n))
{
}

juce::Colour MidiOutputNodeComponent::getNodeColour() const { return KalvoTheme::nodeTypeColour (9); }

juce::Colour MidiOutputNodeComponent::getBadgeColour() const { return KalvoTheme::outputNode(); }

juce::String MidiOutputNodeComponent::getMainLine() const
{
    if (midiOutput == nullptr)
        return {};

    const auto identifier = midiOutput->getDeviceIdentifier();
    // The host is tested first, ignoring case, so it is named even when no device is open; another
    // identifier shows just while its device is open.
    auto text = identifier.equalsIgnoreCase (MidiOutputNode::hostIdentifier) ? juce::String ("Host (DAW)")
                : midiOutput->hasOpenDevice()                                ? identifier
                                                                             : juce::String ("No Device");

    // Device identifiers run long; the card has room for about eighteen characters.
    if (text.length() > 18)
        text = text.substring (0, 16) + "..";

    // An identifier of 25 characters comes out as its first 16 and two dots; one of exactly 18 is
    // left whole.
    return text;
}

juce::String MidiOutputNodeComponent::getSecondLine() const
{
    return midiOutput != nullptr ? "Ch " + juce::String (midiOutput->getMidiChannel()) : juce::String();
}

} // namespace kalvo
