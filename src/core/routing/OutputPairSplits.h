#pragma once

#include "engine/RackType.h"

#include <juce_core/juce_core.h>

namespace kalvo::engine
{
class AudioTrack;
class RackInstance;
}

namespace kalvo
{

class CompositionNode;
class NodeGraph;
class NodeTrackPlugins;
class NodeTracks;
class OutputRouting;
class Sidechains;
class PluginNode;

/** Extra stereo output pairs of hosted plug-ins, each on a track of its own.
    To route pair n anywhere, the plug-in moves into a rack on its node's track
    (the main instance, fed by the track and giving pins 1 and 2 back), and
    pair n gets a split track holding another instance of the same rack that
    plays only pins 2n + 1 and 2n + 2. Split tracks are found by their names,
    "~Split " + the first 8 characters of the node's id + " 3/4" for pair 1.

    A plug-in once wrapped stays in its rack. Every failure is a warning in the
    log and an empty result; callers skip the pair and go on.

    Threads: message thread only.
*/
class OutputPairSplits
{
public:
    static constexpr const char* splitPrefix = "~Split ";

    OutputPairSplits (NodeGraph&, NodeTracks&, OutputRouting&, Sidechains&, NodeTrackPlugins&);

    /** The split track of a pair (from 1), made when missing; null on failure. With
        checkPairs, a pair the plug-in does not offer is refused. */
    engine::AudioTrack* ensureOutputPairSplit (PluginNode*, int pair, bool checkPairs);
    /** The rack holding the node's plug-in, wrapping it in place when needed. */
    engine::RackType::Ptr ensurePluginRack (PluginNode*);
    /** An instance plays pair n from pins 2n + 1 and 2n + 2; the main instance (on the
        node's track) also feeds pins 1 and 2, a split instance feeds none. */
    static void setRackOutputPair (engine::RackInstance&, int pair, bool main);

    engine::AudioTrack* findSplitTrack (const CompositionNode*, int pair) const;
    PluginNode* findNodeForSplitTrack (const engine::AudioTrack*) const;
    /** The track that carries a node's output port: a pair's split track, the track a
        group output's first source plays on, else the node's own track. */
    engine::AudioTrack* findTrackForNodeOutput (CompositionNode*, int outputPort) const;

    void removeOutputPairSplit (CompositionNode*, int pair);
    /** A plug-in node goes: its split tracks and its rack with it. */
    void removeSplitsOf (PluginNode&);
    /** After a load: the split tracks the connections use, each routed to its target. */
    void restoreOutputPairSplits();

private:
    engine::AudioTrack* findTrackForNodeOutput (CompositionNode*, int outputPort, int depth) const;

    NodeGraph& graph;
    NodeTracks& nodeTracks;
    OutputRouting& outputs;
    Sidechains& sidechains;
    NodeTrackPlugins& trackPlugins;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputPairSplits)
};

/** "~Split 1f04ab9c 3/4" for pair 1 of a node whose id starts with 1f04ab9c. */
juce::String makeSplitTrackName (const CompositionNode&, int pair);
bool isSplitTrack (const engine::AudioTrack*);
/** The pair a split track plays, read back from its name; 0 for other tracks. */
int getSplitTrackPair (const engine::AudioTrack*);

} // namespace kalvo
