/*
 * Carries a note event from a source node along its outgoing connections to plug-ins, transformers
 * and group ports. The usual path holds the graph lock, refreshes a cache of resolved targets when
 * graphVersion has moved, then filters and delivers. A slower path resolves targets anew from the
 * connections; it serves when the environment switch is set or the source has no cache entry. Both
 * share one skip rule and one delivery switch, which goes on from nodes that pass notes along, one
 * depth level further.
 */
#include "core/KalvoProject.h"

#include "composition/NodeType.h"
#include "composition/Pattern.h"
#include "composition/Rhythm.h"
#include "composition/Transformer.h"

#include <cstdlib>

namespace kalvo
{

namespace
{
// A call at depth 16 still delivers, one at 17 returns at once. This ends a cycle of group ports
// or MIDI effects.
constexpr int maxRouteDepth = 16;

bool isSlowRoutingForced()
{
    // Read once: the switch holds for the life of the process.
    static const bool slow = std::getenv ("KALVO_ROUTE_SLOW") != nullptr;
    return slow;
}

// Read from the active state at delivery time, not cached, so a changed state takes effect on the
// next note without a new graphVersion. Nodes other than patterns and rhythms report 0, which
// means no lane filter.
int outputRoutingOf (const CompositionNode& node)
{
    if (auto* pattern = dynamic_cast<const Pattern*> (&node))
        return pattern->getActiveStateData().outputRouting;

    if (auto* rhythm = dynamic_cast<const Rhythm*> (&node))
        return rhythm->states.getActive().outputRouting;

    return 0;
}
}

//==============================================================================
RouteTargetKind KalvoProject::classifyTarget (const CompositionNode& target)
{
    // A target that ends up as none stays in the cache, but deliverToTarget drops the event there.
    if (asPluginNode (&target) != nullptr)
        return RouteTargetKind::plugin;

    if (dynamic_cast<const Transformer*> (&target) != nullptr)
        return RouteTargetKind::transformer;

    // Splitters, MIDI and OSC outputs and the slicer and granular queues are
    // classified here as those node classes join the graph.
    const auto type = target.getType();

    if (type == NodeType::groupInput || type == NodeType::groupOutput)
        return RouteTargetKind::groupPort;

    return RouteTargetKind::none;
}

RouteTarget KalvoProject::makeRouteTarget (CompositionNode& target, const Connection& connection)
{
    RouteTarget result;
    result.node = &target;
    result.kind = classifyTarget (target);
    result.sourcePort = connection.sourcePort;
    result.targetPort = connection.targetPort;
    result.plugin = asPluginNode (&target);
    result.transformer = dynamic_cast<Transformer*> (&target);
    return result;
}

// Entries hold raw node pointers and copied port numbers, so a change to nodes or connections must
// move graphVersion, or routing would go on using stale targets.
void KalvoProject::rebuildRouteCache()
{
    // Read before the build and stored after it: if the version moves from 7 to 8 meanwhile, 7 is
    // stored and the next call rebuilds.
    const auto version = graphVersion.load();

    if (version == routeCacheVersion)
        return;

    const juce::ScopedLock sl (getGraphLock());

    if (version == routeCacheVersion)
        return;

    routeCache.clear();

    std::unordered_map<juce::String, CompositionNode*> byId;
    byId.reserve (nodes.size());

    for (auto& node : nodes)
        byId.emplace (node->idString, node.get());

    for (auto& node : nodes)
    {
        RouteEntry entry;
        entry.pattern = dynamic_cast<Pattern*> (node.get());
        entry.rhythm = dynamic_cast<Rhythm*> (node.get());
        entry.plugin = asPluginNode (node.get());

        for (const auto& connection : node->outputConnections)
        {
            auto found = byId.find (connection.targetId.toString());

            // A connection whose target id matches no node yields no target; the others are still
            // resolved.
            if (found == byId.end())
                continue;

            entry.targets.push_back (makeRouteTarget (*found->second, connection));
        }

        routeCache.emplace (node.get(), std::move (entry));
    }

    routeCacheVersion = version;
}

const RouteEntry* KalvoProject::findRouteEntry (const CompositionNode* node) const
{
    auto it = routeCache.find (node);
    return it != routeCache.end() ? &it->second : nullptr;
}

bool KalvoProject::routeSkipsTarget (const CompositionNode& source, const RouteEntry* entry, const NoteEvent& event,
                                     int portFilter, int targetSourcePort) const
{
    // With outputRouting at 1 a lane is bound to the port of the same number: an event with lane 2
    // passes a connection with sourcePort 2 and skips those at 0 and 1. The slow path passes a
    // null entry, so the casts are made here instead.
    const auto perLane = (entry != nullptr ? (entry->pattern != nullptr || entry->rhythm != nullptr)
                                           : (dynamic_cast<const Pattern*> (&source) != nullptr
                                              || dynamic_cast<const Rhythm*> (&source) != nullptr))
                         && outputRoutingOf (source) == 1;

    if (perLane && event.lane != targetSourcePort)
        return true;

    // Splitter sources filter by channel here once splitters join the graph.

    if (portFilter >= 0 && targetSourcePort != portFilter)
        return true;

    const auto* plugin = entry != nullptr ? entry->plugin : asPluginNode (&source);

    // Port 1 of such a plug-in stands for the MIDI it makes itself, so a routed note without a
    // port filter must not leave there.
    if (portFilter < 0 && targetSourcePort == 1 && pluginNodeSendsMidiOut (plugin))
        return true;

    return false;
}

void KalvoProject::routeNoteEvent (CompositionNode* source, const NoteEvent& event, int portFilter, int depth)
{
    if (source == nullptr || depth > maxRouteDepth)
        return;

    if (isSlowRoutingForced())
    {
        routeNoteEventSlow (source, event, portFilter, depth);
        return;
    }

    // Held over the whole delivery; juce::CriticalSection is re-entrant, so nested calls on this
    // thread can take it again.
    const juce::ScopedLock sl (getGraphLock());
    rebuildRouteCache();

    const auto* entry = findRouteEntry (source);

    if (entry == nullptr)
    {
        routeNoteEventSlow (source, event, portFilter, depth);
        return;
    }

    // Envelope sources follow the source's gates here once the modulation matrix exists.

    for (const auto& target : entry->targets)
        if (! routeSkipsTarget (*source, entry, event, portFilter, target.sourcePort))
            deliverToTarget (target, source, event, depth, false);
}

void KalvoProject::routeNoteEventSlow (CompositionNode* source, const NoteEvent& event, int portFilter, int depth)
{
    if (source == nullptr || depth > maxRouteDepth)
        return;

    const juce::ScopedLock sl (getGraphLock());

    // A copy: a delivery may not change the list, but the walk must not depend on it.
    const auto connections = source->outputConnections;

    for (const auto& connection : connections)
    {
        auto* node = findNode (connection.targetId);

        if (node == nullptr || routeSkipsTarget (*source, nullptr, event, portFilter, connection.sourcePort))
            continue;

        deliverToTarget (makeRouteTarget (*node, connection), source, event, depth, true);
    }
}

void KalvoProject::deliverToTarget (const RouteTarget& target, CompositionNode* source, const NoteEvent& event,
                                    int depth, bool slowPath)
{
    juce::ignoreUnused (source);

    const auto continueFrom = [&] (CompositionNode* node, int portFilter)
    {
        if (slowPath)
            routeNoteEventSlow (node, event, portFilter, depth + 1);
        else
            routeNoteEvent (node, event, portFilter, depth + 1);
    };

    switch (target.kind)
    {
        case RouteTargetKind::plugin:
            if (deliverNoteToPluginNode (*target.plugin, event))
                continueFrom (target.node, -1);
            break;

        // The port an event came in by becomes the next port filter: entering through port 3, it
        // leaves the port node by connections with sourcePort 3.
        case RouteTargetKind::groupPort: continueFrom (target.node, target.targetPort); break;

        case RouteTargetKind::transformer:
        {
            // What the transformer emits inside this call goes on from it one
            // level deeper, so a loop of transformers ends at the depth limit.
            const juce::ScopedValueSetter<int> nested (transformerOutputDepth, depth + 1);

            if (target.targetPort == 1)
                target.transformer->receiveSecondaryEvent (event);
            else
                target.transformer->receiveNoteEvent (event);

            break;
        }

        case RouteTargetKind::splitter:
        case RouteTargetKind::midiOut:
        case RouteTargetKind::oscOut:
        case RouteTargetKind::slicerQueue:
        case RouteTargetKind::granularQueue:
        case RouteTargetKind::none: break;
    }
}

} // namespace kalvo
