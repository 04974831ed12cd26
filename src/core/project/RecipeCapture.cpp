/*
 * Freezes the part of the node graph that feeds one endpoint into a ValueTree from which a song
 * recipe can be built. captureTakeData records the whole graph when a take begins;
 * captureRecipeGraph later walks upstream from the endpoint, over that record or the live graph,
 * and writes out each node found with its hosted plug-in's state, followed by modulation and the
 * endpoint's mix values. Trees are copied on the way, so later edits to the project do not reach a
 * finished capture.
 */
#include "core/project/RecipeCapture.h"

#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/PortType.h"
#include "composition/plugins/PluginNode.h"
#include "core/project/KalvoProject.h"
#include "core/song/SongController.h"
#include "engine/AutomationCurve.h"
#include "song/compiler/RecipeGraph.h"
#include "song/parameters/SongParameterIds.h"

namespace kalvo
{

namespace RecipeGraph = song::RecipeGraph;

/** The start node and every node that reaches it: noteTargets (id) gives the nodes
    a node's note outputs feed. Passes in list order until one adds nothing. */
template <typename NoteTargets>
static std::set<juce::Uuid> collectUpstream (const std::vector<juce::Uuid>& order, const juce::Uuid& startNodeId,
                                             NoteTargets&& noteTargets)
{
    std::set<juce::Uuid> upstream { startNodeId };

    // With cables A to B to C, the order A, B, C and C as start, the first pass adds B, the second
    // adds A and the third adds nothing and ends the loop. An id is inserted only once, so a cycle
    // of cables ends too.
    for (bool added = true; added;)
    {
        added = false;

        for (const auto& id : order)
        {
            if (upstream.count (id) != 0)
                continue;

            for (const auto& target : noteTargets (id))
            {
                if (upstream.count (target) != 0)
                {
                    upstream.insert (id);
                    added = true;
                    break;
                }
            }
        }
    }

    return upstream;
}

// A target appears once per cable, so two note cables to the same node list it twice;
// collectUpstream only tests membership and does not mind.
static std::vector<juce::Uuid> noteTargetsOf (const CompositionNode& node)
{
    std::vector<juce::Uuid> targets;

    for (const auto& connection : node.outputConnections)
        if (node.getOutputPortType (connection.sourcePort) == portMidi)
            targets.push_back (connection.targetId);

    return targets;
}

std::set<juce::Uuid> collectUpstreamNodes (const NodeGraph& graph, const juce::Uuid& startNodeId)
{
    std::vector<juce::Uuid> order;
    for (const auto& node : graph.getNodes())
        order.push_back (node->getId());

    return collectUpstream (order, startNodeId,
                            [&graph] (const juce::Uuid& id)
                            {
                                const auto* node = graph.findNode (id);
                                // An id that is not in the graph counts as having no targets, so
                                // it is not pulled in.
                                return node != nullptr ? noteTargetsOf (*node) : std::vector<juce::Uuid>();
                            });
}

/** The same over the graph a take began with. */
static std::set<juce::Uuid> collectUpstreamNodes (const RecipeTakeData& take, const juce::Uuid& startNodeId)
{
    return collectUpstream (take.order, startNodeId,
                            [&take] (const juce::Uuid& id)
                            {
                                const auto found = take.nodes.find (id);
                                return found != take.nodes.end() ? found->second.noteTargets
                                                                 : std::vector<juce::Uuid>();
                            });
}

// Selects the state on a temporary node built from the saved tree, so the live node keeps its
// active state. When no node can be built from the tree, the tree comes back unchanged.
static juce::ValueTree withStateSelected (const juce::ValueTree& state, int stateIndex)
{
    auto node = createFromState (state);

    if (node == nullptr)
        return state;

    node->setActiveState (stateIndex);
    return node->saveState();
}

// Replaces all saved outputs with a single cable from port 0 to the endpoint's port 0. A ValueTree
// is a handle to shared data, so the tree passed in is itself changed; pass one that belongs to
// the capture, not to the project.
static juce::ValueTree wiredStraightInto (juce::ValueTree state, const juce::Uuid& endpointNodeId)
{
    auto connections = state.getChildWithName (RecipeGraph::connections);

    if (! connections.isValid())
    {
        connections = juce::ValueTree (RecipeGraph::connections);
        state.appendChild (connections, nullptr);
    }

    connections.removeAllChildren (nullptr);
    juce::ValueTree output (RecipeGraph::output);
    output.setProperty (RecipeGraph::targetId, endpointNodeId.toString(), nullptr);
    output.setProperty (RecipeGraph::sourcePort, 0, nullptr);
    output.setProperty (RecipeGraph::targetPort, 0, nullptr);
    connections.appendChild (output, nullptr);
    return state;
}

/** A plug-in state without its parameters' values and automation curves: what a
    patch holds beyond what parameters describe. */
static juce::ValueTree withoutParameters (const juce::ValueTree& pluginState, const engine::Plugin& plugin)
{
    // Strips a copy, because the caller still needs the full state to store in the recipe.
    auto stripped = pluginState.createCopy();

    for (const auto& parameter : plugin.getAutomatableParameters())
        stripped.removeProperty (parameter->paramID, nullptr);

    // Counts down because removing a child shifts the ones after it, and an upward loop would skip
    // the next curve.
    for (int i = stripped.getNumChildren(); --i >= 0;)
        if (stripped.getChild (i).hasType (engine::AutomationCurve::stateType))
            stripped.removeChild (i, nullptr);

    return stripped;
}

// The flush has to come first: it writes the plug-in's present state into the tree, and a copy
// taken before it could hold older values.
static juce::ValueTree currentPluginState (engine::Plugin& plugin)
{
    plugin.flushPluginStateToValueTree();
    return plugin.state.createCopy();
}

RecipeTakeData captureTakeData (KalvoProject& project)
{
    RecipeTakeData take;
    take.masterKeyScale = project.getMasterKeyScale();
    const auto matrix = project.getModulationMatrix().toValueTree();
    take.sources = matrix.getChildWithName (RecipeGraph::sources).createCopy();
    take.routes = matrix.getChildWithName (RecipeGraph::routes).createCopy();

    // One lock spans the whole walk, so order and nodes describe the same graph and each id in
    // order has a record.
    const juce::ScopedLock sl (project.getGraphLock());

    for (const auto& node : project.getNodes())
    {
        take.order.push_back (node->getId());
        auto& record = take.nodes[node->getId()];
        record.state = node->saveState().createCopy();
        record.noteTargets = noteTargetsOf (*node);

        for (const auto& parameter : node->parameters)
            record.values[parameter.id] = parameter.getValue();

        // Without a hosted plug-in the record's pluginState stays invalid, which the capture later
        // tests for.
        if (auto* pluginNode = node->asPluginNode(); pluginNode != nullptr && pluginNode->getPlugin() != nullptr)
            record.pluginState = currentPluginState (*pluginNode->getPlugin());
    }

    return take;
}

/** The endpoint's own mix controls as the registry reads them now, or as the take
    captured them. */
static juce::ValueTree captureRuntimeParameters (KalvoProject& project, const juce::Uuid& endpointNodeId,
                                                 const RecipeTakeData* take)
{
    juce::ValueTree runtime (RecipeGraph::runtimeParameters);
    auto* song = project.getSongController();

    // Without a song controller there is no registry to read, and the recipe gets an empty list.
    if (song == nullptr)
        return runtime;

    const RecipeTakeData::NodeRecord* record = nullptr;

    if (take != nullptr)
        if (const auto found = take->nodes.find (endpointNodeId); found != take->nodes.end())
            record = &found->second;

    for (const auto& binding : song->getParameterRegistry().getBindings())
    {
        const auto& spec = binding->spec;

        // Keeps live bindings of the endpoint's own mix controls and leaves out the one marked as
        // primary.
        if (! binding->alive.load() || spec.category != song::ParameterCategory::mixControl || spec.primaryMixControl
            || spec.address.ownerId != endpointNodeId)
            continue;

        // The binding's getter is preferred; the cached value stands in when there is none.
        auto value = binding->getValue ? binding->getValue() : binding->cachedValue.load();
        const auto& id = spec.address.parameterId;

        if (record != nullptr)
        {
            const juce::String pluginPrefix (song::SongParameterIds::pluginPrefix);

            // The take's values win over the live one. The id is looked up among the node's
            // parameters first; if it is absent and starts with the plug-in prefix, the rest of
            // the id is looked up as a property of the captured plug-in state. If neither has it,
            // the live value stays.
            if (const auto captured = record->values.find (id); captured != record->values.end())
                value = captured->second;
            else if (id.startsWith (pluginPrefix)
                     && record->pluginState.hasProperty (id.substring (pluginPrefix.length())))
                value = (float) record->pluginState.getProperty (id.substring (pluginPrefix.length()));
        }

        juce::ValueTree entry (RecipeGraph::value);
        entry.setProperty (RecipeGraph::ownerId, endpointNodeId.toString(), nullptr);
        entry.setProperty (RecipeGraph::parameterId, id, nullptr);
        entry.setProperty (RecipeGraph::value, (double) value, nullptr);
        runtime.appendChild (entry, nullptr);
    }

    return runtime;
}

// Writes the project settings first, reads the mix values, then collects the nodes under the graph
// lock, and finally attaches nodes, modulation and mix values to the root. Settings other than the
// master key scale come from the project as it is now, even with a take.
juce::ValueTree captureRecipeGraph (KalvoProject& project, const juce::Uuid& primarySourceId,
                                    const juce::Uuid& endpointNodeId, int stateIndex,
                                    const std::map<juce::Uuid, int>& nodeStates, const RecipeTakeData* take)
{
    juce::ValueTree root (RecipeGraph::graph);
    juce::ValueTree nodes (RecipeGraph::nodes);

    const auto& conductor = project.getConductor();
    root.setProperty (RecipeGraph::primarySourceId, primarySourceId.toString(), nullptr);
    root.setProperty (RecipeGraph::endpointNodeId, endpointNodeId.toString(), nullptr);
    root.setProperty (RecipeGraph::tempo, project.getTempo(), nullptr);
    root.setProperty (RecipeGraph::requiresExternalTuning, project.getMtsMode() == 1, nullptr);
    root.setProperty (RecipeGraph::conductorEnabled, conductor.enabled.load(), nullptr);
    root.setProperty (RecipeGraph::conductorHarmonicRhythmBars, (double) conductor.harmonicRhythmBars.load(), nullptr);
    root.setProperty (RecipeGraph::conductorProgressionTemplate, conductor.progressionTemplate.load(), nullptr);
    root.setProperty (RecipeGraph::conductorEnergy, (double) conductor.energy.load(), nullptr);
    root.setProperty (RecipeGraph::masterKeyScale, project.getMasterKeyScale(), nullptr);
    // Before the lock: a registry still empty is filled first, under the lock itself.
    const auto runtime = captureRuntimeParameters (project, endpointNodeId, take);

    {
        const juce::ScopedLock sl (project.getGraphLock());

        // A take's recipe is the graph the take began with, whether its nodes are still there or not.
        const auto* startGraph = take != nullptr && take->nodes.count (endpointNodeId) != 0 ? take : nullptr;
        // When the take does not know the endpoint, the live graph is walked instead, though nodes
        // the take does know still use their recorded state further down.
        const auto upstreamOf = [&] (const juce::Uuid& id)
        { return startGraph != nullptr ? collectUpstreamNodes (*startGraph, id) : collectUpstreamNodes (project, id); };
        auto upstream = upstreamOf (endpointNodeId);
        bool sourceDetached = false;

        // The source does not reach the endpoint, so its own upstream is added to the set;
        // otherwise the nodes that feed it would be missing from the recipe.
        if (! primarySourceId.isNull() && upstream.count (primarySourceId) == 0)
        {
            upstream.merge (upstreamOf (primarySourceId));
            sourceDetached = true;
        }

        auto order = startGraph != nullptr ? startGraph->order : std::vector<juce::Uuid>();
        if (startGraph == nullptr)
            for (const auto& node : project.getNodes())
                order.push_back (node->getId());

        for (const auto& id : order)
        {
            if (upstream.count (id) == 0)
                continue;

            // With a take, a null node was deleted since the take began, and a null record belongs
            // to a node the take did not have. Either one alone is enough to write the node out.
            auto* node = project.findNode (id);
            const auto* record = take != nullptr && take->nodes.count (id) != 0 ? &take->nodes.at (id) : nullptr;

            if (node == nullptr && record == nullptr)
                continue;

            auto state = record != nullptr ? record->state.createCopy() : node->saveState().createCopy();
            const bool isPrimarySource = ! primarySourceId.isNull() && id == primarySourceId;

            // For the primary source a given index outranks nodeStates. With a negative index, an
            // entry for it in nodeStates still applies.
            if (isPrimarySource && stateIndex >= 0)
                state = withStateSelected (state, stateIndex);
            else if (const auto stored = nodeStates.find (id); stored != nodeStates.end())
                state = withStateSelected (state, stored->second);

            // Comes after the state selection, which may return a newly saved tree; the single
            // cable must go into the tree that is kept.
            if (isPrimarySource && sourceDetached)
                state = wiredStraightInto (state, endpointNodeId);

            auto* pluginNode = node != nullptr ? node->asPluginNode() : nullptr;

            if (pluginNode != nullptr && pluginNode->getPlugin() != nullptr)
            {
                auto& plugin = *pluginNode->getPlugin();
                auto pluginState = currentPluginState (plugin);

                if (record != nullptr && record->pluginState.isValid())
                {
                    // Parameters and curves are stripped from both sides before comparing. A moved
                    // knob therefore leaves the trees equivalent, while a change in other plug-in
                    // data, such as a new patch, sets the mark. One such plug-in is enough to mark
                    // the whole recipe.
                    if (! withoutParameters (record->pluginState, plugin)
                              .isEquivalentTo (withoutParameters (pluginState, plugin)))
                        root.setProperty (RecipeGraph::requiresAudio, true, nullptr);

                    // The take's state is stored even when the mark was set; the present state
                    // only served the comparison.
                    pluginState = record->pluginState.createCopy();
                }

                juce::ValueTree holder (RecipeGraph::songPluginState);
                holder.appendChild (pluginState, nullptr);
                state.appendChild (holder, nullptr);
            }
            else if (node == nullptr && record->pluginState.isValid())
            {
                // Deleted during the take: its plug-in as the take began.
                juce::ValueTree holder (RecipeGraph::songPluginState);
                holder.appendChild (record->pluginState.createCopy(), nullptr);
                state.appendChild (holder, nullptr);
            }

            nodes.appendChild (state, nullptr);
        }
    }

    root.appendChild (nodes, nullptr);
    auto modulation = project.getModulationMatrix().toValueTree().createCopy();

    if (take != nullptr)
    {
        for (const auto& captured : { take->sources, take->routes })
        {
            // A part the take did not capture keeps its live version.
            if (! captured.isValid())
                continue;

            modulation.removeChild (modulation.getChildWithName (captured.getType()), nullptr);
            // Adds a copy, since a ValueTree can have only one parent: the take's own tree stays
            // free for another capture.
            modulation.appendChild (captured.createCopy(), nullptr);
        }

        // Overwrites the scale written from the live project at the top.
        root.setProperty (RecipeGraph::masterKeyScale, take->masterKeyScale, nullptr);
    }

    root.appendChild (modulation, nullptr);
    root.appendChild (runtime, nullptr);
    return root;
}

} // namespace kalvo
