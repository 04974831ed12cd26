/*
 * Converts note events on the clock thread into OSC records and queues them with the service. The
 * address setters do the checking and encoding ahead of time, so receiveNoteEvent just copies
 * bytes. The graph lock keeps the two apart: the setters take it, and receiveNoteEvent relies on
 * its caller to hold it.
 */
#include "composition/io/OscOutputNode.h"

#include "base/SavedValues.h"

#include <cmath>
#include <cstring>

namespace kalvo
{

namespace
{
namespace ids
{
static const juce::Identifier targetHost ("targetHost");
static const juce::Identifier oscTargetPort ("oscTargetPort");
static const juce::Identifier noteAddress ("noteAddress");
static const juce::Identifier noteOffAddress ("noteOffAddress");
}

constexpr int maxPort = 65535;
}

OscOutputNode::OscOutputNode() : CompositionNode (NodeType::oscOutput)
{
    setName ("OSC Output");
    noteAddress.set ("/note");
    noteOffAddress.set ("/noteoff");
}

void OscOutputNode::receiveNoteEvent (const NoteEvent& event)
{
    // Without a service, or below without a valid address, the event is dropped and not counted.
    if (service == nullptr)
        return;

    const auto& note = event.note;
    // A note-on with velocity 0 is sent as a note-off, as in MIDI; a NaN velocity fails the
    // comparison and ends up there too.
    const auto isNoteOn = event.isNoteOn && note.velocity > 0.0f;
    const auto& address = isNoteOn ? noteAddress : noteOffAddress;

    if (! address.valid)
        return;

    OscNoteMessage message;
    std::memcpy (message.address, address.encoded, sizeof (message.address));
    message.pitch = note.pitch;
    message.hasVelocity = isNoteOn;
    // A velocity of 1.5 goes out as 1, an infinite one as 0.
    message.velocity = isNoteOn && std::isfinite (note.velocity) ? juce::jlimit (0.0f, 1.0f, note.velocity) : 0.0f;

    service->queueNoteMessage (message);
    // Counts attempts: the result of queueNoteMessage is not looked at, and a dropped message is
    // not retried.
    eventCount.fetch_add (1, std::memory_order_relaxed);
}

void OscOutputNode::setService (OscEndpoint* newService)
{
    const ScopedGraphLock sl (*this);
    service = newService;
}

bool OscOutputNode::setNoteAddress (const juce::String& address)
{
    const ScopedGraphLock sl (*this);
    // The text is stored even when it is invalid, so getNoteAddress returns what was entered while
    // note-ons stay unsent until a valid address is set.
    noteAddress.set (address);
    return noteAddress.valid;
}

bool OscOutputNode::setNoteOffAddress (const juce::String& address)
{
    const ScopedGraphLock sl (*this);
    noteOffAddress.set (address);
    return noteOffAddress.valid;
}

juce::String OscOutputNode::getNoteAddress() const
{
    const ScopedGraphLock sl (*this);
    return noteAddress.text;
}

juce::String OscOutputNode::getNoteOffAddress() const
{
    const ScopedGraphLock sl (*this);
    return noteOffAddress.text;
}

bool OscOutputNode::isNoteAddressValid() const
{
    const ScopedGraphLock sl (*this);
    return noteAddress.valid;
}

bool OscOutputNode::isNoteOffAddressValid() const
{
    const ScopedGraphLock sl (*this);
    return noteOffAddress.valid;
}

void OscOutputNode::setTargetHost (const juce::String& host)
{
    const ScopedGraphLock sl (*this);
    targetHost = host;
}

juce::String OscOutputNode::getTargetHost() const
{
    const ScopedGraphLock sl (*this);
    return targetHost;
}

void OscOutputNode::setTargetPort (int port) { oscTargetPort = juce::jlimit (1, maxPort, port); }

juce::ValueTree OscOutputNode::saveState() const
{
    auto state = CompositionNode::saveState();
    const ScopedGraphLock sl (*this);
    state.setProperty (ids::targetHost, targetHost, nullptr);
    state.setProperty (ids::oscTargetPort, oscTargetPort, nullptr);
    state.setProperty (ids::noteAddress, noteAddress.text, nullptr);
    state.setProperty (ids::noteOffAddress, noteOffAddress.text, nullptr);
    return state;
}

void OscOutputNode::loadState (const juce::ValueTree& state)
{
    CompositionNode::loadState (state);
    const ScopedGraphLock sl (*this);
    targetHost = state.getProperty (ids::targetHost).toString();
    oscTargetPort = SavedValues::readInt (state, ids::oscTargetPort, defaultTargetPort, 1, maxPort);
    // set runs the check again, so an invalid address in a saved state is marked invalid here and
    // its notes are not sent.
    noteAddress.set (state.getProperty (ids::noteAddress, "/note").toString());
    noteOffAddress.set (state.getProperty (ids::noteOffAddress, "/noteoff").toString());
}

} // namespace kalvo
