/*
 * Holds the channel filter of each output port and answers whether a port takes a channel; it
 * forwards no events itself. All 16 port channels are kept and saved, and numPorts decides how
 * many of them count in portAcceptsChannel. The setters and loadState clamp what they store, under
 * the graph lock.
 */
#include "composition/io/MidiSplitterNode.h"

#include "base/SavedValues.h"

namespace kalvo
{

namespace
{
namespace ids
{
static const juce::Identifier numPorts ("numPorts");
static const juce::Identifier portChannels ("portChannels");
}
}

MidiSplitterNode::MidiSplitterNode() : CompositionNode (NodeType::midiSplitter)
{
    setName ("MIDI Splitter");

    // Port 0 starts on channel 1, port 1 on channel 2 and so on; loadState falls back to the same
    // numbering.
    for (int p = 0; p < maxPorts; ++p)
        portChannels[(size_t) p] = p + 1;
}

int MidiSplitterNode::getPortChannel (int port) const noexcept
{
    return juce::isPositiveAndBelow (port, maxPorts) ? portChannels[(size_t) port] : 0;
}

bool MidiSplitterNode::portAcceptsChannel (int port, int channel) const noexcept
{
    if (port < 0 || port >= numPorts)
        return false;

    const auto portChannel = portChannels[(size_t) port];
    return portChannel == 0 || portChannel == channel;
}

void MidiSplitterNode::setPortChannel (int port, int channel)
{
    // Checked against maxPorts, not numPorts, so a port out of use can be set and keeps its
    // channel until the count is raised.
    if (! juce::isPositiveAndBelow (port, maxPorts))
        return;

    const ScopedGraphLock sl (*this);
    portChannels[(size_t) port] = juce::jlimit (0, 16, channel);
}

void MidiSplitterNode::setNumPorts (int ports)
{
    const ScopedGraphLock sl (*this);
    numPorts = juce::jlimit (1, maxPorts, ports);
}

juce::ValueTree MidiSplitterNode::saveState() const
{
    auto state = CompositionNode::saveState();
    state.setProperty (ids::numPorts, numPorts, nullptr);

    juce::StringArray channels;

    for (auto c : portChannels)
        channels.add (juce::String (c));

    state.setProperty (ids::portChannels, channels.joinIntoString (","), nullptr);
    return state;
}

void MidiSplitterNode::loadState (const juce::ValueTree& state)
{
    CompositionNode::loadState (state);
    const ScopedGraphLock sl (*this);

    numPorts = SavedValues::readInt (state, ids::numPorts, defaultPortCount, 1, maxPorts);

    juce::StringArray pieces;

    if (state.hasProperty (ids::portChannels))
        pieces.addTokens (state.getProperty (ids::portChannels).toString(), ",", {});

    // With "1,0,99" saved, ports 0 to 2 get 1, 0 and 16, and the rest get p + 1. Text that is no
    // number reads as 0.
    for (int p = 0; p < maxPorts; ++p)
        portChannels[(size_t) p] = p < pieces.size() ? juce::jlimit (0, 16, pieces[p].trim().getIntValue()) : p + 1;
}

} // namespace kalvo
