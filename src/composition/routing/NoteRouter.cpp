/*
 * Carries note events from a source node along its output connections to the nodes that play,
 * change or forward them. The connections are resolved ahead of time into a table, which is
 * swapped under the graph lock; routeNoteEvent uses it only while its version matches the graph's,
 * and otherwise the slow path resolves each connection as it goes. Both paths apply the same skip
 * rules and meet in deliverToTarget, which calls back into routing for nodes that pass notes on. A
 * depth count, raised at each step, ends loops in the graph.
 */
#include "composition/routing/NoteRouter.h"

#include "composition/sampling/Granular.h"
#include "composition/io/MidiOutputNode.h"
#include "composition/io/MidiSplitterNode.h"
#include "composition/io/OscOutputNode.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "composition/patterns/Rhythm.h"
#include "composition/sampling/Slicer.h"
#include "composition/transformers/Transformer.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/routing/NoteRoutingGraph.h"

#include <cstdlib>

namespace kalvo
{

namespace
{
// The starting node is depth 0, so a chain is followed through at most 17 nodes.
constexpr int maxSilenceDepth = 16;

bool isSlowRoutingForced()
{
    // Read once: the switch holds for the life of the process.
    static const bool slow = std::getenv ("KALVO_ROUTE_SLOW") != nullptr;
    return slow;
}
}

juce::MidiMessage NoteRouter::makeSampleQueueMessage (int pitch, float velocity, bool isNoteOn) noexcept
{
    // Keeps the low seven bits, so a pitch of 130 becomes key 2.
    const auto key = pitch & 127;

    if (! isNoteOn)
        return juce::MidiMessage::noteOff (1, key, (juce::uint8) 0);

    // At least 1: a note-on of velocity 0 would read as a note-off.
    const auto scaled = std::isfinite (velocity) ? velocity * 127.0f : 0.0f;
    // 0.5 gives 63. 0.001 gives 0.127, which truncates to 0 and is raised to 1, as is a velocity
    // that is not finite.
    return juce::MidiMessage::noteOn (1, key, (juce::uint8) juce::jlimit (1, 127, (int) scaled));
}

NoteRouter::NoteRouter (NoteRoutingGraph& g) : graph (g) {}

NoteRouter::~NoteRouter() { publishedTable.store (nullptr); }

//==============================================================================
void NoteRouter::refresh()
{
    // Read before the table is built. If the graph moves on in the meantime, the table carries the
    // older number, so routing does not use it and the next refresh builds another.
    const auto version = graph.getGraphVersion();

    if (ownedTable != nullptr && ownedTable->version == version)
        return;

    // Built outside the graph lock: the node list and the connection lists only
    // change on this thread, so the clock waits for nothing but the swap.
    publish (buildTable (version));
}

// Without a table, events take the slow path until the next refresh.
void NoteRouter::clear() { publish (nullptr); }

void NoteRouter::publish (std::unique_ptr<Table> next)
{
    // Declared outside the locked block so that the old table, with its plug-in references, is
    // destroyed after the lock is released.
    std::unique_ptr<Table> retired;

    {
        // Every reader holds the graph lock while it uses the table, so once the
        // swap is made under it no reader can still see the retired one.
        const juce::ScopedLock sl (graph.getGraphLock());
        publishedTable.store (next.get(), std::memory_order_release);
        retired = std::move (ownedTable);
        ownedTable = std::move (next);
    }
}

std::unique_ptr<NoteRouter::Table> NoteRouter::buildTable (int version) const
{
    auto table = std::make_unique<Table>();
    table->version = version;

    const auto& nodes = graph.getNodes();
    std::unordered_map<juce::String, CompositionNode*> byId;
    byId.reserve (nodes.size());

    // The index saves a search through all nodes for every connection. If two nodes had the same
    // id, the first would be kept.
    for (auto& node : nodes)
        byId.emplace (node->idString, node.get());

    for (auto& node : nodes)
    {
        RouteEntry entry;
        entry.pattern = kindCast<Pattern> (node.get());
        entry.rhythm = kindCast<Rhythm> (node.get());
        entry.plugin = node->asPluginNode();
        entry.splitter = kindCast<MidiSplitterNode> (node.get());

        for (const auto& connection : node->outputConnections)
        {
            auto found = byId.find (connection.targetId.toString());

            // A connection whose target is not in the graph gets no entry, just as the slow path
            // passes over it.
            if (found == byId.end())
                continue;

            entry.targets.push_back (makeRouteTarget (*found->second, connection));
        }

        // A node without outputs gets an entry too, so its events do not fall back to the slow
        // path.
        table->entries.emplace (node.get(), std::move (entry));
    }

    return table;
}

// The pointer is good only while the caller holds the graph lock, because publish frees the table
// it replaces.
const NoteRouter::Table* NoteRouter::getCurrentTable() const noexcept
{
    return publishedTable.load (std::memory_order_acquire);
}

int NoteRouter::getVersion() const noexcept
{
    const auto* table = getCurrentTable();
    return table != nullptr ? table->version : 0;
}

// Null means either that there is no table or that the node is not in it. The entry belongs to the
// table, so the graph lock must be held while it is used.
const RouteEntry* NoteRouter::findEntry (const CompositionNode* node) const
{
    const auto* table = getCurrentTable();

    if (table == nullptr)
        return nullptr;

    auto it = table->entries.find (node);
    return it != table->entries.end() ? &it->second : nullptr;
}

//==============================================================================
RouteTarget NoteRouter::makeRouteTarget (CompositionNode& target, const Connection& connection) const
{
    RouteTarget result;
    result.node = &target;
    result.kind = target.getRouteTargetKind();
    result.sourcePort = connection.sourcePort;
    result.targetPort = connection.targetPort;
    result.plugin = target.asPluginNode();
    result.transformer = result.kind == RouteTargetKind::transformer ? kindCast<Transformer> (&target) : nullptr;

    // The plug-in is looked up here once, and the counted pointer keeps it alive as long as the
    // target exists. It may be null, which delivery tests for.
    if (result.kind == RouteTargetKind::slicerQueue)
        if ((result.slicer = kindCast<Slicer> (&target)) != nullptr)
            result.slicerPlugin = graph.findSlicerPlugin (*result.slicer);

    if (result.kind == RouteTargetKind::granularQueue)
        if ((result.granular = kindCast<Granular> (&target)) != nullptr)
            result.granularPlugin = graph.findGranularPlugin (*result.granular);

    result.splitter = kindCast<MidiSplitterNode> (&target);
    result.midiOut = kindCast<MidiOutputNode> (&target);
    result.oscOut = kindCast<OscOutputNode> (&target);

    // A node that names a kind without being of its class is delivered nothing.
    if ((result.kind == RouteTargetKind::splitter && result.splitter == nullptr)
        || (result.kind == RouteTargetKind::midiOut && result.midiOut == nullptr)
        || (result.kind == RouteTargetKind::oscOut && result.oscOut == nullptr))
        result.kind = RouteTargetKind::none;

    return result;
}

// Answers true when the event must not leave by this connection. A portFilter of -1 means that the
// event is not tied to an output port.
bool NoteRouter::routeSkipsTarget (const CompositionNode& source, const NoteEvent& event, int portFilter,
                                   int targetSourcePort)
{
    // For such a source the lane number is the port number: an event in lane 2 leaves only by port
    // 2.
    if (source.routesLanesToPorts() && event.lane != targetSourcePort)
        return true;

    if (source.getRouteTargetKind() == RouteTargetKind::splitter)
        if (auto* splitter = kindCast<MidiSplitterNode> (&source);
            splitter != nullptr && ! splitter->portAcceptsChannel (targetSourcePort, event.note.channel))
            return true;

    if (portFilter >= 0 && targetSourcePort != portFilter)
        return true;

    const auto* plugin = source.asPluginNode();

    // Port 1 of a plug-in with a MIDI output is left out of unfiltered routing; only a portFilter
    // of 1 reaches it.
    if (portFilter < 0 && targetSourcePort == 1 && plugin != nullptr && plugin->hasMidiOutPort())
        return true;

    return false;
}

void NoteRouter::routeNoteEvent (CompositionNode* source, const NoteEvent& event, int portFilter, int depth)
{
    if (source == nullptr || depth > maxRouteDepth)
        return;

    if (isSlowRoutingForced())
    {
        routeNoteEventSlow (source, event, portFilter, depth);
        return;
    }

    // Stays held during the deliveries, which can call this method again on the same thread; a
    // JUCE critical section allows that.
    const juce::ScopedLock sl (graph.getGraphLock());
    const auto* table = getCurrentTable();

    // A table older than the graph may name nodes that are gone.
    if (table == nullptr || table->version != graph.getGraphVersion())
    {
        routeNoteEventSlow (source, event, portFilter, depth);
        return;
    }

    auto found = table->entries.find (source);

    if (found == table->entries.end())
    {
        routeNoteEventSlow (source, event, portFilter, depth);
        return;
    }

    // Comes after the fallbacks because the slow path triggers the envelopes itself; earlier, they
    // would be triggered twice for one event.
    graph.getModulationMatrix().triggerEnvelopes (source->idString, event.isNoteOn);

    for (const auto& target : found->second.targets)
        if (! routeSkipsTarget (*source, event, portFilter, target.sourcePort))
            deliverToTarget (target, event, depth, false);
}

// Looks up and resolves every connection for each event, so it needs no table but does more work
// under the lock.
void NoteRouter::routeNoteEventSlow (CompositionNode* source, const NoteEvent& event, int portFilter, int depth)
{
    if (source == nullptr || depth > maxRouteDepth)
        return;

    const juce::ScopedLock sl (graph.getGraphLock());
    graph.getModulationMatrix().triggerEnvelopes (source->idString, event.isNoteOn);

    // A copy: a delivery may not change the list, but the walk must not depend on it.
    const auto connections = source->outputConnections;

    for (const auto& connection : connections)
    {
        auto* node = graph.findNode (connection.targetId);

        if (node == nullptr || routeSkipsTarget (*source, event, portFilter, connection.sourcePort))
            continue;

        deliverToTarget (makeRouteTarget (*node, connection), event, depth, true);
    }
}

// Returns whether the event also continues from the node, which holds for a MIDI effect that is
// not standalone.
bool NoteRouter::deliverNoteToPluginNode (PluginNode& node, const NoteEvent& event)
{
    node.receiveNoteEvent (event);
    return node.midiEffect && node.midiEffectHosting != PluginNode::Standalone;
}

void NoteRouter::deliverToTarget (const RouteTarget& target, const NoteEvent& event, int depth, bool slowPath)
{
    // Stays on the path that delivered the event and goes one level deeper, so the depth limit
    // also ends loops through splitters and groups.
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

        // The port entered becomes the filter on the way out: an event that arrives at port 2
        // leaves only by connections from port 2.
        case RouteTargetKind::groupPort: continueFrom (target.node, target.targetPort); break;

        case RouteTargetKind::transformer:
        {
            // What the transformer emits inside this call goes on from it one
            // level deeper, so a loop of transformers ends at the depth limit.
            const juce::ScopedValueSetter<int> nested (transformerOutputDepth, depth + 1);

            // Input port 1 is the transformer's secondary input; every other port is its main one.
            if (target.targetPort == 1)
                target.transformer->receiveSecondaryEvent (event);
            else
                target.transformer->receiveNoteEvent (event);

            break;
        }

        case RouteTargetKind::slicerQueue:
            // Counted even if no plug-in was found to play the note.
            if (target.slicer != nullptr)
                target.slicer->countNoteOn (event);

            if (target.slicerPlugin != nullptr)
                target.slicerPlugin->queueMidiMessage (
                    makeSampleQueueMessage (event.note.pitch, event.note.velocity, event.isNoteOn));

            break;

        case RouteTargetKind::granularQueue:
            if (target.granular != nullptr)
                target.granular->countNoteOn (event);

            if (target.granularPlugin != nullptr)
                target.granularPlugin->queueMidiMessage (
                    makeSampleQueueMessage (event.note.pitch, event.note.velocity, event.isNoteOn));

            break;

        case RouteTargetKind::splitter:
            // The splitter's channel test comes later, in routeSkipsTarget, once for each of its
            // outgoing connections.
            target.splitter->countEvent();
            continueFrom (target.node, -1);
            break;

        case RouteTargetKind::midiOut: target.midiOut->receiveNoteEvent (event); break;
        case RouteTargetKind::oscOut: target.oscOut->receiveNoteEvent (event); break;

        case RouteTargetKind::none: break;
    }
}

// The callback keeps plain pointers to the router and the node, so both must outlive it. The depth
// is read at call time: a transformer reached at depth 3 runs with 4, and what it emits is routed
// from 4.
NoteEventCallback NoteRouter::makeCallbackFor (CompositionNode& node)
{
    return [this, source = &node] (const NoteEvent& event)
    { routeNoteEvent (source, event, -1, transformerOutputDepth); };
}

//==============================================================================
void NoteRouter::silenceNotesReachedFrom (CompositionNode& node, int depth)
{
    if (depth > maxSilenceDepth)
        return;

    const auto kind = node.getRouteTargetKind();
    const auto* plugin = node.asPluginNode();

    // A transformer's held notes and pending note-offs go out first.
    if (plugin != nullptr || kind == RouteTargetKind::transformer || kind == RouteTargetKind::midiOut)
        node.reset();

    // An instrument or a MIDI output is reset above, but the walk ends there; only nodes that hand
    // notes on are followed further.
    const auto passesNotesOn = (plugin != nullptr && plugin->midiEffect) || kind == RouteTargetKind::transformer
                               || kind == RouteTargetKind::groupPort || kind == RouteTargetKind::splitter;

    if (! passesNotesOn)
        return;

    for (const auto& c : node.outputConnections)
        if (auto* next = graph.findNode (c.targetId))
            silenceNotesReachedFrom (*next, depth + 1);
}

} // namespace kalvo
