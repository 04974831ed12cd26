#pragma once

namespace kalvo
{

class CompositionNode;

/** Wires one node for playback after its contents changed (a new file in a
    sample node, a replaced plug-in): its tracks, clips, plug-ins, clock lanes and
    routing as its kind needs. The project implements it.

    Threads: message thread.
*/
class NodePlaybackWiring
{
public:
    virtual ~NodePlaybackWiring() = default;

    /** Null: nothing. */
    virtual void wireUpNodeForPlayback (CompositionNode* node) = 0;
};

} // namespace kalvo
