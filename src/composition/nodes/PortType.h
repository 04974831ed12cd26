#pragma once

namespace kalvo
{

/** What a port carries; stored as a plain int next to port numbers. */
enum PortType : int
{
    portMidi = 0, // note events
    portAudio = 1,
    portControl = 2 // a sequencer's selection of the target node's states
};

} // namespace kalvo
