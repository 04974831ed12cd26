#pragma once

#include <juce_core/juce_core.h>

namespace kalvo::engine
{
class AudioTrack;
}

namespace kalvo
{

class CompositionNode;
class NodeGraph;
class NodeTracks;
class OutputPairSplits;
class PluginNode;
struct Connection;

/** The sidechains of audio effect nodes: the audio of the node patched into an
    effect's "Sidechain in" port (input 1) keys the effect through its plug-in's
    sidechain source, the track that carries that audio. The connections are
    the truth: every rebuild derives the sidechains from them again.

    Threads: message thread only.
*/
class Sidechains
{
public:
    Sidechains (NodeGraph&, NodeTracks&, OutputPairSplits&);

    /** Keys the effect from the track carrying the source's output port; true when
        the sidechain changed. An effect is never keyed from its own track. */
    bool assignSidechainSource (CompositionNode* source, int sourcePort, PluginNode* effect);
    /** True when there was a sidechain to clear. */
    bool clearSidechain (PluginNode* effect);
    /** Clears every sidechain keyed from the track (it is about to go). */
    void clearSidechainsFedBy (engine::AudioTrack*);
    /** Each effect's sidechain from its last connection into port 1; true when any changed. */
    bool refreshSidechains();

    /** A connection into port 1 of an audio effect node, when port 1 is not its MIDI input. */
    bool isSidechainInputConnection (const Connection&) const;
    /** A connection into the MIDI input port of an audio effect node. */
    bool isEffectMidiInputConnection (const Connection&) const;

private:
    NodeGraph& graph;
    NodeTracks& nodeTracks;
    OutputPairSplits& splits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sidechains)
};

} // namespace kalvo
