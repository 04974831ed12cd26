/*
 * Carries the MIDI that hosted plug-ins emit on their tracks onward along the node graph's
 * connections. updateMidiTap decides whether a node needs a tap, reuses the one behind its plug-in
 * or inserts a new one, and records it in a map keyed by node id. pollMidiTaps walks that map and
 * hands each caught message to handleTappedMidi, which counts it, sends it to the note router or
 * passes it on raw. Changes of wiring, hosting or track reach the taps only through another
 * updateMidiTap call.
 */
#include "core/routing/MidiTaps.h"

#include "base/Logger.h"
#include "composition/plugins/PluginNode.h"
#include "composition/nodes/NodeGraph.h"
#include "composition/routing/NoteRouter.h"
#include "core/routing/IoNodeWiring.h"
#include "core/tracks/NodeTracks.h"
#include "engine/Edit.h"
#include "engine/plugins/MidiTapPlugin.h"

namespace kalvo
{

namespace
{
bool hasOutputFromPort (const CompositionNode& node, int port)
{
    return std::any_of (node.outputConnections.begin(), node.outputConnections.end(),
                        [port] (const Connection& c) { return c.sourcePort == port; });
}

// An instrument is tapped for connections from port 1, a MIDI effect for those from port 0. An
// instrument connected from port 0 alone gets no tap, nor does an effect in a hosting state other
// than the two named here.
bool wantsTap (const PluginNode& node)
{
    if (! node.midiEffect)
        return node.producesMidi() && hasOutputFromPort (node, 1);

    return (node.midiEffectHosting == PluginNode::OnInstrumentTrack || node.midiEffectHosting == PluginNode::Standalone)
           && hasOutputFromPort (node, 0);
}
}

MidiTaps::MidiTaps (NodeGraph& g, NodeTracks& t, NoteRouter& r, IoNodeWiring& io)
    : graph (g), nodeTracks (t), router (r), ioWiring (io)
{
}

MidiTaps::~MidiTaps() = default;

bool MidiTaps::sendsMidiOutTo (const CompositionNode* node, const CompositionNode* other)
{
    const auto* plugin = node != nullptr ? node->asPluginNode() : nullptr;

    if (plugin == nullptr || other == nullptr || plugin->midiEffect || ! plugin->producesMidi())
        return false;

    return std::any_of (plugin->outputConnections.begin(), plugin->outputConnections.end(),
                        [other] (const Connection& c) { return c.sourcePort == 1 && c.targetId == other->getId(); });
}

MidiTapPlugin* MidiTaps::findTap (const juce::Uuid& nodeId) const
{
    auto it = taps.find (nodeId);
    return it != taps.end() ? dynamic_cast<MidiTapPlugin*> (it->second.get()) : nullptr;
}

// Goes by position, not by the map, so it also finds an inactive tap left from earlier. With the
// plug-in, or the rack around it, at index 2, only index 3 is looked at.
MidiTapPlugin* MidiTaps::findTapBehindPlugin (const PluginNode& node) const
{
    auto* track = node.getTrack();

    if (track == nullptr)
        return nullptr;

    const auto index = track->pluginList.indexOfPluginOrItsRack (node.getPlugin());

    // A plug-in missing from the list gives -1, and without this check index 0 would be taken for
    // the slot behind it.
    if (index < 0 || index + 1 >= track->pluginList.size())
        return nullptr;

    return dynamic_cast<MidiTapPlugin*> (track->pluginList[index + 1]);
}

void MidiTaps::updateMidiTap (PluginNode* node)
{
    auto* edit = nodeTracks.getEdit();

    if (edit == nullptr || node == nullptr)
        return;

    const auto wanted = wantsTap (*node);
    auto* track = node->getTrack();
    engine::Plugin::Ptr hosted (node->getPlugin());
    engine::Plugin::Ptr movedAway;

    {
        // The lock covers the map alone. movedAway keeps the old tap alive after the erase, so it
        // can be taken off its track once the lock is released.
        const juce::ScopedLock sl (graph.getGraphLock());
        auto it = taps.find (node->getId());

        // The node's plug-in moved to another track: its old tap stays behind.
        if (it != taps.end() && it->second->getOwnerTrack() != track)
        {
            movedAway = it->second;
            taps.erase (it);
        }
    }

    if (auto* old = dynamic_cast<MidiTapPlugin*> (movedAway.get()))
    {
        old->setActive (false);
        old->deleteFromParent();
    }

    auto* candidate = findTapBehindPlugin (*node);

    if (! wanted)
    {
        // Only the map entry goes. The silenced tap keeps its place, where findTapBehindPlugin
        // finds it when the node needs one again.
        if (candidate != nullptr)
            candidate->setActive (false);

        const juce::ScopedLock sl (graph.getGraphLock());
        taps.erase (node->getId());
        return;
    }

    if (track == nullptr || hosted == nullptr)
        return;

    if (candidate != nullptr)
    {
        {
            // Entered in the map before it is switched on, so a tap that starts catching is
            // already one that pollMidiTaps drains.
            const juce::ScopedLock sl (graph.getGraphLock());
            taps[node->getId()] = candidate;
        }

        candidate->setActive (true);
        return;
    }

    auto created = edit->getPluginCache().createNewPlugin (MidiTapPlugin::xmlTypeName, {});
    auto* tap = dynamic_cast<MidiTapPlugin*> (created.get());

    if (tap == nullptr)
    {
        KALVO_LOG_WARN ("Could not create MIDI tap for '%s'", node->name.toRawUTF8());
        return;
    }

    // A plug-in at index 2 puts the tap at 3, the one slot findTapBehindPlugin checks.
    const auto index = track->pluginList.indexOfPluginOrItsRack (hosted.get()) + 1;
    track->pluginList.insertPlugin (created, juce::jlimit (0, track->pluginList.size(), index));

    {
        const juce::ScopedLock sl (graph.getGraphLock());
        taps[node->getId()] = created;
    }

    KALVO_LOG_INFO ("Inserted MIDI tap after '%s' on track '%s'", node->name.toRawUTF8(), track->getName().toRawUTF8());
    tap->setActive (true);
}

void MidiTaps::pollMidiTaps()
{
    if (taps.empty())
        return;

    for (auto it = taps.begin(); it != taps.end();)
    {
        auto* node = graph.findNode (it->first);
        auto* plugin = node != nullptr ? node->asPluginNode() : nullptr;
        auto* tap = dynamic_cast<MidiTapPlugin*> (it->second.get());

        // The node has gone or is no plug-in node. Erasing yields the next iterator, so the loop
        // advances by itself only for entries it keeps.
        if (plugin == nullptr || tap == nullptr)
        {
            it = taps.erase (it);
            continue;
        }

        // Comes before the read, so messages pending when the discard was requested are dropped
        // instead of routed.
        if (tap->takeDiscardRequest())
            tap->discardPendingMessages();

        // The handler runs while taps is being iterated, so nothing it calls may erase the current
        // entry.
        tap->readPendingMessages ([this, plugin] (const juce::MidiMessage& m) { handleTappedMidi (*plugin, m); });
        ++it;
    }
}

void MidiTaps::handleTappedMidi (PluginNode& node, const juce::MidiMessage& message)
{
    const auto port = node.midiEffect ? 0 : 1;
    // Passing false makes a note-on with velocity 0 count as a note-off, as MIDI allows.
    const auto isSoundingNoteOn = message.isNoteOn (false);

    // A MIDI effect on its instrument's track already plays into the instrument.
    if (node.midiEffect && node.midiEffectHosting == PluginNode::OnInstrumentTrack)
    {
        if (! isSoundingNoteOn)
            return;

        node.countActivity();

        // Only activity is counted for the targets; routing the note as well would play it twice.
        for (const auto& c : node.outputConnections)
            if (auto* target = graph.findNode (c.targetId))
                if (auto* targetPlugin = target->asPluginNode())
                    targetPlugin->countActivity();

        return;
    }

    // The message has no length, so start 0 and duration 1 are fixed and isNoteOn tells start from
    // end. Pitch 60 with velocity 0 on channel 2 goes out as an event with isNoteOn false.
    if (message.isNoteOnOrOff())
    {
        NoteEvent event;
        event.note.start = 0.0;
        event.note.duration = 1.0;
        event.note.pitch = message.getNoteNumber();
        event.note.velocity = message.getFloatVelocity();
        event.note.channel = message.getChannel();
        event.isNoteOn = isSoundingNoteOn;
        event.lanePosition = 0.0;
        event.lane = 0;

        if (isSoundingNoteOn)
            node.countActivity();

        router.routeNoteEvent (&node, event, port, 0);
        return;
    }

    // Controllers, pitch bend and the like bypass the note router and go to each target connected
    // from the tapped port.
    for (const auto& c : node.outputConnections)
        if (c.sourcePort == port)
            ioWiring.sendMidiToNode (graph.findNode (c.targetId), message, 0);
}

void MidiTaps::clear()
{
    // Callers may hold this lock already; a JUCE CriticalSection can be entered again by the same
    // thread. Tap plug-ins still on a track are not removed here.
    const juce::ScopedLock sl (graph.getGraphLock());
    taps.clear();
}

// Looks in both places, since an inactive tap behind the plug-in is not in the map and a mapped
// one may sit on a track the plug-in has left. If both lookups give the same tap, mapped keeps it
// alive through the second pass.
void MidiTaps::removeTapsOf (PluginNode& node)
{
    engine::Plugin::Ptr mapped;

    {
        const juce::ScopedLock sl (graph.getGraphLock());

        if (auto it = taps.find (node.getId()); it != taps.end())
        {
            mapped = it->second;
            taps.erase (it);
        }
    }

    if (auto* tap = findTapBehindPlugin (node))
    {
        tap->setActive (false);
        tap->deleteFromParent();
    }

    if (auto* tap = dynamic_cast<MidiTapPlugin*> (mapped.get()))
    {
        tap->setActive (false);
        tap->deleteFromParent();
    }
}

} // namespace kalvo
