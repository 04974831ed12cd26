#pragma once

namespace kalvo::engine
{
class MidiOutputPort;
}

namespace kalvo
{

class NodeGraph;
class Transport;

/** Silences everything the project plays: stops the transport when it runs,
    flushes every plug-in node and every MIDI Output node (note-offs for what
    sounds, controller resets), also while stopped, and sends All Notes Off and
    All Sound Off on the 16 channels of the MIDI output device when one is open.
    Message thread.
*/
struct ProjectPanic
{
    static constexpr int allNotesOffController = 123, allSoundOffController = 120;

    /** device: the MIDI output device the owner keeps open, or null. */
    static void silence (Transport& transport, NodeGraph& graph, engine::MidiOutputPort* device);
};

} // namespace kalvo
