/*
 * Walks upstream from a node by first inputs, remembering visited ids so that the walk ends.
 */
#include "ui/panels/ChannelNaming.h"

#include "composition/plugins/PluginNode.h"
#include "core/project/KalvoProject.h"

#include <set>

namespace kalvo
{

CompositionNode* channelNamingNode (KalvoProject& project, CompositionNode* source)
{
    std::set<juce::String> visited;
    auto* node = source;

    while (node != nullptr && visited.insert (node->getId().toString()).second)
    {
        auto* plugin = node->asPluginNode();
        if (plugin == nullptr || ! plugin->isEffect() || node->inputConnections.empty())
            break;

        // A missing or already visited input leaves node where it is: in a loop of effects A and B
        // entered at A, the answer is B.
        auto* upstream = project.findNode (node->inputConnections.front().sourceId);
        if (upstream == nullptr || visited.count (upstream->getId().toString()) > 0)
            break;
        node = upstream;
    }

    return node;
}

} // namespace kalvo
