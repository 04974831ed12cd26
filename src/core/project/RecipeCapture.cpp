#include "core/project/RecipeCapture.h"

#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/PortType.h"
#include "composition/plugins/PluginNode.h"
#include "core/project/KalvoProject.h"
#include "song/compiler/RecipeGraph.h"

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

juce::ValueTree captureRecipeGraph (KalvoProject& project, const juce::Uuid& primarySourceId,
                                    const juce::Uuid& endpointNodeId, int stateIndex,
                                    const std::map<juce::Uuid, int>& nodeStates)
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

            auto state = node->saveState().createCopy();
            const bool isPrimarySource = ! primarySourceId.isNull() && node->getId() == primarySourceId;

            if (isPrimarySource && stateIndex >= 0)
                state = withStateSelected (state, stateIndex);
            else if (const auto stored = nodeStates.find (node->getId()); stored != nodeStates.end())
                state = withStateSelected (state, stored->second);

            if (isPrimarySource && sourceDetached)
                state = wiredStraightInto (state, endpointNodeId);

            if (auto* pluginNode = node->asPluginNode(); pluginNode != nullptr && pluginNode->getPlugin() != nullptr)
            {
                auto* plugin = pluginNode->getPlugin();
                plugin->flushPluginStateToValueTree();
                juce::ValueTree holder (RecipeGraph::songPluginState);
                holder.appendChild (plugin->state.createCopy(), nullptr);
                state.appendChild (holder, nullptr);
            }

            nodes.appendChild (state, nullptr);
        }
    }

    root.appendChild (nodes, nullptr);
    root.appendChild (project.getModulationMatrix().toValueTree().createCopy(), nullptr);
    // The endpoint's own song parameters join here with the song's parameter registry.
    root.appendChild (juce::ValueTree (RecipeGraph::runtimeParameters), nullptr);
    return root;
}

} // namespace kalvo
