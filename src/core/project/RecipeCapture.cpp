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

std::set<juce::Uuid> collectUpstreamNodes (const NodeGraph& graph, const juce::Uuid& startNodeId)
{
    std::set<juce::Uuid> upstream { startNodeId };

    // Passes in list order until one adds nothing: a node joins through its first
    // note output into the set.
    for (bool added = true; added;)
    {
        added = false;

        for (const auto& node : graph.getNodes())
        {
            if (upstream.count (node->getId()) != 0)
                continue;

            for (const auto& connection : node->outputConnections)
            {
                if (upstream.count (connection.targetId) != 0
                    && node->getOutputPortType (connection.sourcePort) == portMidi)
                {
                    upstream.insert (node->getId());
                    added = true;
                    break;
                }
            }
        }
    }

    return upstream;
}

static juce::ValueTree withStateSelected (const juce::ValueTree& state, int stateIndex)
{
    auto node = createFromState (state);

    if (node == nullptr)
        return state;

    node->setActiveState (stateIndex);
    return node->saveState();
}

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
    auto stripped = pluginState.createCopy();

    for (const auto& parameter : plugin.getAutomatableParameters())
        stripped.removeProperty (parameter->paramID, nullptr);

    for (int i = stripped.getNumChildren(); --i >= 0;)
        if (stripped.getChild (i).hasType (engine::AutomationCurve::stateType))
            stripped.removeChild (i, nullptr);

    return stripped;
}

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

    const juce::ScopedLock sl (project.getGraphLock());

    for (const auto& node : project.getNodes())
    {
        auto& record = take.nodes[node->getId()];
        record.state = node->saveState().createCopy();

        for (const auto& parameter : node->parameters)
            record.values[parameter.id] = parameter.getValue();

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

    if (song == nullptr)
        return runtime;

    const RecipeTakeData::NodeRecord* record = nullptr;

    if (take != nullptr)
        if (const auto found = take->nodes.find (endpointNodeId); found != take->nodes.end())
            record = &found->second;

    for (const auto& binding : song->getParameterRegistry().getBindings())
    {
        const auto& spec = binding->spec;

        if (! binding->alive.load() || spec.category != song::ParameterCategory::mixControl || spec.primaryMixControl
            || spec.address.ownerId != endpointNodeId)
            continue;

        auto value = binding->getValue ? binding->getValue() : binding->cachedValue.load();
        const auto& id = spec.address.parameterId;

        if (record != nullptr)
        {
            const juce::String pluginPrefix (song::SongParameterIds::pluginPrefix);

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

        auto upstream = collectUpstreamNodes (project, endpointNodeId);
        bool sourceDetached = false;

        if (! primarySourceId.isNull() && upstream.count (primarySourceId) == 0)
        {
            upstream.merge (collectUpstreamNodes (project, primarySourceId));
            sourceDetached = true;
        }

        for (const auto& node : project.getNodes())
        {
            if (upstream.count (node->getId()) == 0)
                continue;

            const auto* record =
                take != nullptr && take->nodes.count (node->getId()) != 0 ? &take->nodes.at (node->getId()) : nullptr;
            auto state = record != nullptr ? record->state.createCopy() : node->saveState().createCopy();
            const bool isPrimarySource = ! primarySourceId.isNull() && node->getId() == primarySourceId;

            if (isPrimarySource && stateIndex >= 0)
                state = withStateSelected (state, stateIndex);
            else if (const auto stored = nodeStates.find (node->getId()); stored != nodeStates.end())
                state = withStateSelected (state, stored->second);

            if (isPrimarySource && sourceDetached)
                state = wiredStraightInto (state, endpointNodeId);

            if (auto* pluginNode = node->asPluginNode(); pluginNode != nullptr && pluginNode->getPlugin() != nullptr)
            {
                auto& plugin = *pluginNode->getPlugin();
                auto pluginState = currentPluginState (plugin);

                if (record != nullptr && record->pluginState.isValid())
                {
                    if (! withoutParameters (record->pluginState, plugin)
                              .isEquivalentTo (withoutParameters (pluginState, plugin)))
                        root.setProperty (RecipeGraph::requiresAudio, true, nullptr);

                    pluginState = record->pluginState.createCopy();
                }

                juce::ValueTree holder (RecipeGraph::songPluginState);
                holder.appendChild (pluginState, nullptr);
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
            if (! captured.isValid())
                continue;

            modulation.removeChild (modulation.getChildWithName (captured.getType()), nullptr);
            modulation.appendChild (captured.createCopy(), nullptr);
        }

        root.setProperty (RecipeGraph::masterKeyScale, take->masterKeyScale, nullptr);
    }

    root.appendChild (modulation, nullptr);
    root.appendChild (runtime, nullptr);
    return root;
}

} // namespace kalvo
