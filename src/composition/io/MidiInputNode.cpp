/*
 * Filters incoming MIDI by channel and source device, and keeps both filters in the node's saved
 * state so that a reloaded node accepts the same messages.
 */
#include "composition/io/MidiInputNode.h"

#include "base/SavedValues.h"

namespace kalvo
{

namespace
{
namespace ids
{
static const juce::Identifier midiChannel ("midiChannel");
static const juce::Identifier midiDevice ("midiDevice");
}
}

MidiInputNode::MidiInputNode() : CompositionNode (NodeType::midiInput) { setName ("MIDI Input"); }

bool MidiInputNode::acceptsMessage (int channel, const juce::String& sourceDeviceIdentifier) const
{
    if (midiChannel != 0 && midiChannel != channel)
        return false;

    // An empty identifier on either side passes, so computer keyboard notes get through even when
    // a device is chosen. Two different non-empty identifiers fail, whatever the channel.
    return midiDevice.isEmpty() || sourceDeviceIdentifier.isEmpty() || midiDevice == sourceDeviceIdentifier;
}

juce::ValueTree MidiInputNode::saveState() const
{
    auto state = CompositionNode::saveState();
    state.setProperty (ids::midiChannel, midiChannel, nullptr);

    if (midiDevice.isNotEmpty())
        state.setProperty (ids::midiDevice, midiDevice, nullptr);

    return state;
}

void MidiInputNode::loadState (const juce::ValueTree& state)
{
    CompositionNode::loadState (state);
    midiChannel = SavedValues::readInt (state, ids::midiChannel, 0, 0, 16);
    midiDevice = state.getProperty (ids::midiDevice).toString();
}

} // namespace kalvo
