#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <set>
#include <vector>

namespace kalvo
{

class KalvoProject;
class NodeGraph;

/** The start node and every node that reaches it through note connections, in
    any number of steps. Audio and control connections are not followed, so an
    effect fed by an instrument or a sequencer's control feed stays out. The
    caller holds the graph lock. */
std::set<juce::Uuid> collectUpstreamNodes (const NodeGraph& graph, const juce::Uuid& startNodeId);

/** The graph as a Record-to-Song take found it at its start: every node's saved
    state, its parameters' values, its hosted plug-in's state and the nodes its note
    outputs feed, the nodes' order, the modulation sources and routes, and the
    master key's scale. */
struct RecipeTakeData
{
    struct NodeRecord
    {
        juce::ValueTree state;
        std::map<juce::String, float> values;
        /** Invalid for a node without a plug-in. */
        juce::ValueTree pluginState;
        std::vector<juce::Uuid> noteTargets;
    };

    std::map<juce::Uuid, NodeRecord> nodes;
    /** The graph's node order at the start. */
    std::vector<juce::Uuid> order;
    juce::ValueTree sources, routes;
    juce::String masterKeyScale;
};

/** Message thread; takes the project's graph lock. */
RecipeTakeData captureTakeData (KalvoProject& project);

/** A frozen copy ("SongRecipeGraph") of the part of the live graph that feeds one
    endpoint: the upstream nodes' saved states (the primary source in its given
    state; a primary source that does not feed the endpoint is wired straight into
    it), hosted plug-in states, the project settings a build needs, the
    modulation matrix and the endpoint's own mix-control values. A negative state
    index keeps the source's current state; a null primary source id takes the
    endpoint's upstream graph as it is. Other upstream nodes named in nodeStates
    (a stored scene's) are captured in that state instead of their current one.

    With a take, the graph is the one the take began with (a node deleted since
    still belongs to it, one added since does not), and nodes, plug-ins, modulation
    and values are the take's; a hosted plug-in whose state changed since then in a
    way its parameters do not tell (a new patch) marks the recipe "requiresAudio":
    only the take's audio has it.
    Message thread; takes the project's graph lock while it walks the nodes. */
juce::ValueTree captureRecipeGraph (KalvoProject& project, const juce::Uuid& primarySourceId,
                                    const juce::Uuid& endpointNodeId, int stateIndex,
                                    const std::map<juce::Uuid, int>& nodeStates = {},
                                    const RecipeTakeData* take = nullptr);

} // namespace kalvo
