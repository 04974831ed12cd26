/*
 * Decides on which track each MIDI effect plug-in lives and moves it there. An effect whose only
 * path leads to an instrument, directly or through other MIDI effects, sits on that instrument's
 * track; any other sits on a holding track of its own. applyMidiEffectHosting classifies the node,
 * silences it if its hosting changes, moves the plug-in and then updates the MIDI tap. The node's
 * hostInstrumentNodeId records the outcome: null means it is not on an instrument's track.
 */
#include "core/routing/MidiEffectHost.h"

#include "base/Logger.h"
#include "composition/nodes/NodeType.h"
#include "composition/nodes/NodeGraph.h"
#include "core/routing/MidiTaps.h"
#include "core/tracks/NodeTracks.h"
#include "engine/Edit.h"
#include "core/tracks/PluginNodeFactory.h"
#include "engine/plugins/VolumeAndPanPlugin.h"

namespace kalvo
{

namespace
{
constexpr int numMidiChannels = 16;

bool isGroupTerminal (const CompositionNode& node)
{
    return node.getType() == NodeType::groupInput || node.getType() == NodeType::groupOutput;
}
}

MidiEffectHost::MidiEffectHost (NodeGraph& g, NodeTracks& t, MidiTaps& taps)
    : graph (g), nodeTracks (t), midiTaps (taps)
{
}

// An instrument is a plug-in that is neither an audio effect nor a MIDI effect. Null gives false,
// which the walk in applyMidiEffectHosting relies on at the end of a chain.
bool MidiEffectHost::isInstrumentPluginNode (const CompositionNode* node)
{
    const auto* plugin = node != nullptr ? node->asPluginNode() : nullptr;
    return plugin != nullptr && ! plugin->effect && ! plugin->midiEffect;
}

// Run again whenever a holding track is reused, so a mute or level changed in the meantime is put
// back.
void MidiEffectHost::prepareHoldingTrack (engine::AudioTrack* track)
{
    if (track == nullptr)
        return;

    track->setMute (false);

    if (auto* volume = track->getVolumePlugin())
        volume->setVolumeDb (PluginNodeFactory::holdingTrackVolumeDb);
}

//==============================================================================
void MidiEffectHost::collectDownstreamNodes (CompositionNode* target, int targetPort, VisitedPorts& visited,
                                             std::vector<CompositionNode*>& out) const
{
    // Any other node ends the walk. It is added once for each path that reaches it, so two cables
    // to one node make two entries.
    if (! isGroupTerminal (*target))
    {
        out.push_back (target);
        return;
    }

    // Group terminals pass notes on port by port.
    if (! visited.insert ({ target->getId(), targetPort }).second)
        return;

    for (const auto& c : target->outputConnections)
        if (c.sourcePort == targetPort)
            if (auto* next = graph.findNode (c.targetId))
                collectDownstreamNodes (next, c.targetPort, visited, out);
}

// Looks through group terminals. Null stands for no node reached as well as for more than one.
CompositionNode* MidiEffectHost::findSingleDownstreamNode (CompositionNode* node) const
{
    if (node == nullptr)
        return nullptr;

    std::vector<CompositionNode*> reached;
    VisitedPorts visited;

    for (const auto& c : node->outputConnections)
        if (auto* target = graph.findNode (c.targetId))
            collectDownstreamNodes (target, c.targetPort, visited, reached);

    return reached.size() == 1 ? reached.front() : nullptr;
}

// Follows the chain recursively. For A into B into a synth, both are OnInstrumentTrack. If B has
// no cables, B is Unconnected but A is Standalone, since A does have a cable. The visited set
// stops effects that feed each other.
PluginNode::MidiEffectHosting MidiEffectHost::classify (PluginNode* node, std::set<juce::Uuid>& visited) const
{
    if (node == nullptr)
        return PluginNode::Unconnected;

    if (! visited.insert (node->getId()).second)
        return PluginNode::Standalone; // a loop

    if (node->outputConnections.empty())
        return PluginNode::Unconnected;

    auto* target = findSingleDownstreamNode (node);

    if (target == nullptr)
        return PluginNode::Standalone;

    if (isInstrumentPluginNode (target))
        return PluginNode::OnInstrumentTrack;

    // Whatever the next effect gives other than OnInstrumentTrack becomes Standalone here, so
    // Unconnected is never passed back up the chain.
    if (auto* next = target->asPluginNode(); next != nullptr && next->midiEffect)
        return classify (next, visited) == PluginNode::OnInstrumentTrack ? PluginNode::OnInstrumentTrack
                                                                         : PluginNode::Standalone;

    return PluginNode::Standalone;
}

PluginNode::MidiEffectHosting MidiEffectHost::resolveMidiEffectHosting (PluginNode* node) const
{
    std::set<juce::Uuid> visited;
    return classify (node, visited);
}

//==============================================================================
void MidiEffectHost::sendAllNotesOff (PluginNode& node)
{
    // Sends to all 16 channels, because the channels of the sounding notes are not tracked here.
    const auto burst = [] (PluginNode& target)
    {
        for (int channel = 1; channel <= numMidiChannels; ++channel)
            target.sendMidiMessage (juce::MidiMessage::allNotesOff (channel));
    };

    burst (node);

    // Plug-ins cabled directly to the node get the burst too, so notes they received from it also
    // end.
    for (const auto& c : node.outputConnections)
        if (auto* target = graph.findNode (c.targetId))
            if (auto* plugin = target->asPluginNode())
                burst (*plugin);
}

void MidiEffectHost::bindTrack (PluginNode& node, engine::AudioTrack* track)
{
    // A tick may be delivering notes into the node's track.
    const juce::ScopedLock sl (graph.getGraphLock());
    node.setTrack (track);
}

// Safe to repeat: the move functions return early when the plug-in is already in place. Nodes that
// are not MIDI effects are ignored.
void MidiEffectHost::applyMidiEffectHosting (PluginNode* node)
{
    if (node == nullptr || ! node->midiEffect)
        return;

    const auto hosting = resolveMidiEffectHosting (node);

    // The notes the old home started would never get their note-offs.
    if (hosting != node->midiEffectHosting)
        sendAllNotesOff (*node);

    {
        const juce::ScopedLock sl (graph.getGraphLock());
        node->midiEffectHosting = hosting;
    }

    if (hosting == PluginNode::OnInstrumentTrack)
    {
        CompositionNode* current = node;

        // The classification found an instrument at the end of the chain; this walk fetches it.
        // For A into B into a synth, step 0 gives B and step 1 the synth. The step limit bounds
        // the loop.
        for (int step = 0; step < maxDownstreamSteps && current != nullptr; ++step)
        {
            current = findSingleDownstreamNode (current);

            if (isInstrumentPluginNode (current))
            {
                moveMidiEffectToInstrumentTrack (node, current->asPluginNode());
                break;
            }
        }
    }
    else
    {
        // Must come before the move, which gives up when there is no holding track. A null host id
        // means the plug-in never left, so no move is needed.
        ensureMidiEffectHoldingTrack (node);

        if (! node->hostInstrumentNodeId.isNull())
            moveMidiEffectToHoldingTrack (node);
    }

    midiTaps.updateMidiTap (node);
}

void MidiEffectHost::resolveAllMidiEffectHosting()
{
    // Gathered first, so the node list is not being walked while plug-ins and tracks are moved.
    std::vector<PluginNode*> midiEffects;

    for (auto& node : graph.getNodes())
        if (auto* plugin = node->asPluginNode(); plugin != nullptr && plugin->midiEffect)
            midiEffects.push_back (plugin);

    for (auto* node : midiEffects)
        applyMidiEffectHosting (node);
}

//==============================================================================
engine::AudioTrack* MidiEffectHost::ensureMidiEffectHoldingTrack (PluginNode* node)
{
    auto* edit = nodeTracks.getEdit();

    if (node == nullptr || edit == nullptr)
        return nullptr;

    // A remembered track is reused only if it belongs to the current edit.
    if (auto* holding = dynamic_cast<engine::AudioTrack*> (node->holdingTrack); nodeTracks.isEditTrack (holding))
    {
        prepareHoldingTrack (holding);
        return holding;
    }

    engine::AudioTrack* track = nullptr;

    // A node that is not hosted already has a track of its own, which becomes the holding track. A
    // hosted node's track is the instrument's, so a new one is made.
    if (node->getTrack() != nullptr && node->hostInstrumentNodeId.isNull())
    {
        track = node->getTrack();
    }
    else
    {
        edit->ensureNumberOfAudioTracks (edit->getNumAudioTracks() + 1);
        track = edit->getAudioTracks().getLast();
    }

    if (track == nullptr)
    {
        KALVO_LOG_ERROR ("Failed to create holding track for MIDI effect");
        return nullptr;
    }

    track->setName (node->name + holdingTrackSuffix);
    prepareHoldingTrack (track);
    node->holdingTrack = track;
    node->holdingTrackName = track->getName();
    return track;
}

void MidiEffectHost::moveMidiEffectToInstrumentTrack (PluginNode* midiEffect, PluginNode* instrument)
{
    auto* edit = nodeTracks.getEdit();

    if (midiEffect == nullptr || instrument == nullptr || edit == nullptr || midiEffect->getPlugin() == nullptr
        || instrument->getTrack() == nullptr)
        return;

    // This reference keeps the plug-in alive between its removal from one list and its insertion
    // into the other.
    engine::Plugin::Ptr plugin (midiEffect->getPlugin());
    auto* instrumentTrack = instrument->getTrack();

    if (midiEffect->getTrack() == instrumentTrack && midiEffect->hostInstrumentNodeId == instrument->getId()
        && instrumentTrack->pluginList.contains (plugin.get()))
        return;

    // Removed before the index is looked up, because removal shifts it: in the list effect, synth
    // the synth is at 1 before and at 0 after.
    plugin->deleteFromParent();

    auto index = 0;

    if (auto* instrumentPlugin = instrument->getPlugin())
    {
        // Inserting at the instrument's index puts the effect just before it, so its notes reach
        // the instrument. If the instrument is not in the list, the effect goes to the end.
        index = instrumentTrack->pluginList.indexOfPluginOrItsRack (instrumentPlugin);

        if (index < 0)
            index = instrumentTrack->pluginList.size();
    }

    instrumentTrack->pluginList.insertPlugin (plugin, index);
    bindTrack (*midiEffect, instrumentTrack);
    midiEffect->hostInstrumentNodeId = instrument->getId();
    edit->getTransport().ensureContextAllocated (true);
    KALVO_LOG_INFO ("Moved MIDI effect '%s' to instrument track '%s'", midiEffect->name.toRawUTF8(),
                    instrumentTrack->getName().toRawUTF8());
}

// The way back from an instrument's track. It makes no track itself and does nothing unless
// ensureMidiEffectHoldingTrack has provided one.
void MidiEffectHost::moveMidiEffectToHoldingTrack (PluginNode* node)
{
    auto* edit = nodeTracks.getEdit();
    auto* holding = node != nullptr ? dynamic_cast<engine::AudioTrack*> (node->holdingTrack) : nullptr;

    if (node == nullptr || edit == nullptr || node->getPlugin() == nullptr || ! nodeTracks.isEditTrack (holding))
        return;

    engine::Plugin::Ptr plugin (node->getPlugin());

    // Already at home: only mute and level are restored, and the plug-in list stays untouched.
    if (node->getTrack() == holding && node->hostInstrumentNodeId.isNull()
        && holding->pluginList.contains (plugin.get()))
    {
        prepareHoldingTrack (holding);
        return;
    }

    plugin->deleteFromParent();
    holding->pluginList.insertPlugin (plugin, 0);
    prepareHoldingTrack (holding);
    bindTrack (*node, holding);
    // Marks the node as no longer hosted, which applyMidiEffectHosting and
    // ensureMidiEffectHoldingTrack both test.
    node->hostInstrumentNodeId = juce::Uuid::null();
    edit->getTransport().ensureContextAllocated (true);
    KALVO_LOG_INFO ("Moved MIDI effect '%s' back to holding track", node->name.toRawUTF8());
}

} // namespace kalvo
