/*
 * Receives notes from the OSC service as a listener, keeps those whose address matches this
 * node's, counts them and hands them to noteCallback. attachToService makes the node a listener,
 * and the destructor takes it off the list again.
 */
#include "composition/io/OscInputNode.h"

namespace kalvo
{

namespace
{
namespace ids
{
static const juce::Identifier noteAddress ("noteAddress");
static const juce::Identifier noteOffAddress ("noteOffAddress");
}
}

OscInputNode::OscInputNode() : CompositionNode (NodeType::oscInput) { setName ("OSC Input"); }

OscInputNode::~OscInputNode() { detachFromService(); }

void OscInputNode::attachToService (OscEndpoint* newService)
{
    // Leaving first means that attaching to the same service again does not register the node
    // twice.
    if (service != nullptr)
        service->removeListener (this);

    service = newService;

    if (service != nullptr)
        service->addListener (this);
}

void OscInputNode::detachFromService() { attachToService (nullptr); }

void OscInputNode::oscNoteReceived (const juce::String& address, int note, float velocity, bool isNoteOn)
{
    // Compared with the address for this kind of event, so a note-off arriving on a different
    // note-on address is ignored.
    if (address != (isNoteOn ? noteAddress : noteOffAddress))
        return;

    eventCount.fetch_add (1, std::memory_order_relaxed);

    if (noteCallback)
        noteCallback (*this, note, velocity, isNoteOn);
}

juce::ValueTree OscInputNode::saveState() const
{
    auto state = CompositionNode::saveState();
    state.setProperty (ids::noteAddress, noteAddress, nullptr);
    state.setProperty (ids::noteOffAddress, noteOffAddress, nullptr);
    return state;
}

void OscInputNode::loadState (const juce::ValueTree& state)
{
    CompositionNode::loadState (state);
    noteAddress = state.getProperty (ids::noteAddress, "/note").toString();
    noteOffAddress = state.getProperty (ids::noteOffAddress, "/noteoff").toString();
}

} // namespace kalvo
