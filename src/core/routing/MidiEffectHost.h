#pragma once

#include "composition/plugins/PluginNode.h"

#include <set>
#include <utility>
#include <vector>

namespace kalvo::engine
{
class AudioTrack;
}

namespace kalvo
{

class CompositionNode;
class MidiTaps;
class NodeGraph;
class NodeTracks;

/** Where a hosted MIDI effect's plug-in plays. Feeding exactly one instrument
    (link by link, through other MIDI effects and group terminals), it sits on
    that instrument's track just before the instrument, so notes pass it on the
    way; otherwise it sits on its own holding track (" [MIDI FX]", unmuted at
    -100 dB) and receives the notes itself. The same plug-in object moves, so
    it keeps its state. When the classification changes, All Notes Off on every
    channel goes to the node and its direct plug-in targets first, so no note
    that the old home started is left sounding.

    Threads: message thread only; track bindings change under the graph lock.
*/
class MidiEffectHost
{
public:
    static constexpr const char* holdingTrackSuffix = " [MIDI FX]";
    static constexpr int maxDownstreamSteps = 64;

    MidiEffectHost (NodeGraph&, NodeTracks&, MidiTaps&);

    /** Classification only. */
    PluginNode::MidiEffectHosting resolveMidiEffectHosting (PluginNode*) const;
    /** Classifies one MIDI-effect node and moves its plug-in accordingly. */
    void applyMidiEffectHosting (PluginNode*);
    /** Every MIDI-effect node, in node-list order; after any change of the wiring. */
    void resolveAllMidiEffectHosting();

    /** The one node the node's outputs reach through group terminals, or null
        (two connections into the same node count twice). */
    CompositionNode* findSingleDownstreamNode (CompositionNode*) const;

    engine::AudioTrack* ensureMidiEffectHoldingTrack (PluginNode*);
    void moveMidiEffectToInstrumentTrack (PluginNode* midiEffect, PluginNode* instrument);
    void moveMidiEffectToHoldingTrack (PluginNode*);

    /** Unmuted, its volume-and-pan plug-in at -100 dB; nothing for null. */
    static void prepareHoldingTrack (engine::AudioTrack*);
    static bool isInstrumentPluginNode (const CompositionNode*);

private:
    using VisitedPorts = std::set<std::pair<juce::Uuid, int>>;

    PluginNode::MidiEffectHosting classify (PluginNode*, std::set<juce::Uuid>& visited) const;
    void collectDownstreamNodes (CompositionNode* target, int targetPort, VisitedPorts&,
                                 std::vector<CompositionNode*>& out) const;
    void sendAllNotesOff (PluginNode&);
    void bindTrack (PluginNode&, engine::AudioTrack*);

    NodeGraph& graph;
    NodeTracks& nodeTracks;
    MidiTaps& midiTaps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiEffectHost)
};

} // namespace kalvo
