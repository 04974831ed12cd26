/*
 * Looks things up in a recipe's captured graph: its node list, a node by id, the source types that
 * can be replayed, and the sources that some targets depend on through the routes.
 */
#include "song/compiler/RecipeGraph.h"

namespace kalvo::song
{

juce::ValueTree RecipeGraph::getNodeList (const juce::ValueTree& graph)
{
    return graph.hasType (nodes) ? graph : graph.getChildWithName (nodes);
}

bool RecipeGraph::isReplayableSourceType (const juce::String& type)
{
    return type == "LFO" || type == "Envelope" || type == "StepSequencer" || type == "Random" || type == "MacroKnob"
           || type == "MiniNotation" || type == "Pattern";
}

std::set<juce::String>
    RecipeGraph::collectRelevantSources (const juce::ValueTree& routes,
                                         const std::function<bool (const juce::String&)>& reachesTarget)
{
    std::set<juce::String> relevant;

    // One pass can miss a chain, as a route listed early may aim at a source taken later. With B
    // to A listed before A to the target, pass one takes A, pass two takes B and pass three adds
    // nothing, which ends the loop.
    for (bool added = true; added;)
    {
        added = false;

        for (const auto& route : routes)
        {
            if ((bool) route.getProperty (bypassed, false))
                continue;

            const auto target = route[targetId].toString();
            bool reaches = reachesTarget (target);

            for (auto it = relevant.begin(); ! reaches && it != relevant.end(); ++it)
                reaches = target.contains (*it);

            if (reaches && relevant.insert (route[sourceId].toString()).second)
                added = true;
        }
    }

    return relevant;
}

juce::ValueTree findRecipeGraphNode (const juce::ValueTree& graph, const juce::Uuid& nodeId)
{
    for (const auto& node : graph.getChildWithName (RecipeGraph::nodes))
        if (juce::Uuid (node[RecipeGraph::id].toString()) == nodeId)
            return node;

    return {};
}

} // namespace kalvo::song
