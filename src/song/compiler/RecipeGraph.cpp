#include "song/compiler/RecipeGraph.h"

namespace kalvo::song
{

juce::ValueTree RecipeGraph::getNodeList (const juce::ValueTree& graph)
{
    return graph.hasType (nodes) ? graph : graph.getChildWithName (nodes);
}

juce::ValueTree findRecipeGraphNode (const juce::ValueTree& graph, const juce::Uuid& nodeId)
{
    for (const auto& node : graph.getChildWithName (RecipeGraph::nodes))
        if (juce::Uuid (node[RecipeGraph::id].toString()) == nodeId)
            return node;

    return {};
}

} // namespace kalvo::song
