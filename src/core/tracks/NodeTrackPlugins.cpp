/*
 * Keeps the project's own plug-ins on the engine tracks in step with the node graph: mixer
 * channels, bus sends, recording capture and the scrubber. For the Mixer, each input connection is
 * followed back through group outputs to the nodes that really sound, their tracks are looked up,
 * and the channel's values are written to the plug-ins there. The sync methods insert what is
 * missing, while applyMixerSettings only updates what exists. Bus return tracks are ensured before
 * sends are inserted. The ensure methods leave a track alone when it already has the plug-in, so
 * they can be called repeatedly.
 */
#include "core/tracks/NodeTrackPlugins.h"

#include "audio/MixerChannelPlugin.h"
#include "audio/MonoDuplicatorPlugin.h"
#include "audio/RecordingCapturePlugin.h"
#include "audio/SpectrumCapturePlugin.h"
#include "audio/samples/TapewalkPlugin.h"
#include "base/Logger.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"
#include "composition/nodes/NodeGraph.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"
#include "core/routing/OutputPairSplits.h"
#include "core/routing/OutputRouting.h"
#include "core/tracks/NodeTracks.h"
#include "engine/Edit.h"
#include "engine/Engine.h"
#include "engine/plugins/AuxSendPlugin.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "engine/plugins/MidiTapPlugin.h"
#include "engine/plugins/RackInstance.h"
#include "engine/plugins/VolumeAndPanPlugin.h"

#include <cmath>

namespace kalvo
{

namespace
{
// Bounds the recursion in collectSources, so group outputs wired in a circle cannot recurse for
// ever. Depth 16 is still visited; anything deeper is dropped.
constexpr int maxWalkDepth = 16;

const char* yesNo (bool b) { return b ? "yes" : "no"; }

// Only bus numbers below numSendBuses belong to the project. Sends to higher buses are neither
// counted nor returned.
juce::Array<engine::AuxSendPlugin*> projectSendsOn (const engine::AudioTrack& track)
{
    juce::Array<engine::AuxSendPlugin*> sends;

    for (auto* send : track.pluginList.getPluginsOfType<engine::AuxSendPlugin>())
        if (send->getBusNumber() < NodeTrackPlugins::numSendBuses)
            sends.add (send);

    return sends;
}

bool isGroupOutput (const CompositionNode& node) { return node.getType() == NodeType::groupOutput; }

}

NodeTrackPlugins::NodeTrackPlugins (NodeGraph& g, NodeTracks& t, OutputRouting& o, OutputPairSplits& s)
    : graph (g), nodeTracks (t), outputs (o), splits (s)
{
}

//==============================================================================
MixerChannelPlugin* NodeTrackPlugins::getMixerChannelPlugin (const engine::AudioTrack* track)
{
    // Accepts a null track, so callers can pass the result of a track lookup straight in.
    return track != nullptr ? track->pluginList.findFirstPluginOfType<MixerChannelPlugin>() : nullptr;
}

MixerChannelPlugin* NodeTrackPlugins::getMixerChannelPluginForNode (const CompositionNode* node) const
{
    return getMixerChannelPlugin (nodeTracks.findTrackForNode (node));
}

RecordingCapturePlugin* NodeTrackPlugins::getRecordingCapturePlugin (const CompositionNode* node) const
{
    auto* track = nodeTracks.findTrackForNode (node);
    return track != nullptr ? track->pluginList.findFirstPluginOfType<RecordingCapturePlugin>() : nullptr;
}

engine::Plugin* NodeTrackPlugins::getTapewalkPlugin (const CompositionNode* node) const
{
    auto* track = nodeTracks.findTrackForNode (node);
    return track != nullptr ? track->pluginList.findFirstPluginOfType (scrubberType).get() : nullptr;
}

//==============================================================================
void NodeTrackPlugins::ensureMixerChannelPluginForNode (CompositionNode* node)
{
    auto* track = nodeTracks.findTrackForNode (node);

    if (track == nullptr || getMixerChannelPlugin (track) != nullptr)
        return;

    auto plugin = nodeTracks.getEdit()->getPluginCache().createNewPlugin (MixerChannelPlugin::xmlTypeName, {});

    if (plugin == nullptr)
        return;

    // Inserting at the volume plug-in's index puts the channel directly ahead of it.
    auto* volume = track->pluginList.findFirstPluginOfType<engine::VolumeAndPanPlugin>();
    track->pluginList.insertPlugin (plugin, volume != nullptr ? track->pluginList.indexOf (volume) : -1);

    // The Mixer's channel acts from now on; the fader stays neutral.
    if (volume != nullptr)
    {
        volume->volParam->setParameter (engine::decibelsToVolumeFaderPosition (0.0f), juce::dontSendNotification);
        volume->panParam->setParameter (0.0f, juce::dontSendNotification);
    }
}

// Works on a given track rather than on a node's main one, which syncChannelsFedBy needs because a
// node's outputs can play on separate tracks. It sets the level of each volume plug-in on the
// track to 0 dB, so that the channel's volume is not applied on top of another one.
void NodeTrackPlugins::ensureMixerChannelPlugin (engine::AudioTrack* track)
{
    if (track == nullptr || nodeTracks.getEdit() == nullptr || getMixerChannelPlugin (track) != nullptr)
        return;

    auto plugin = nodeTracks.getEdit()->getPluginCache().createNewPlugin (MixerChannelPlugin::xmlTypeName, {});

    if (plugin == nullptr)
        return;

    auto* volume = track->pluginList.findFirstPluginOfType<engine::VolumeAndPanPlugin>();
    track->pluginList.insertPlugin (plugin, volume != nullptr ? track->pluginList.indexOf (volume) : -1);

    for (auto* v : track->pluginList.getPluginsOfType<engine::VolumeAndPanPlugin>())
        v->setVolumeDb (0.0f);
}

void NodeTrackPlugins::removeMixerChannelPlugin (CompositionNode* node)
{
    if (auto* plugin = getMixerChannelPluginForNode (node))
        plugin->deleteFromParent();
}

// Disconnects the given inputs and removes the whole plug-in once no input is left connected.
// Ports outside the plug-in's input range are ignored.
void NodeTrackPlugins::resetMixerChannelInputs (engine::AudioTrack* track, const std::vector<int>& mixerPorts)
{
    auto* plugin = getMixerChannelPlugin (track);

    if (plugin == nullptr)
        return;

    for (auto port : mixerPorts)
        if (port >= 0 && port < MixerChannelPlugin::numInputs)
            plugin->resetInput (port);

    if (! plugin->hasAnyInputConnected())
        plugin->deleteFromParent();
}

//==============================================================================
void NodeTrackPlugins::ensureRecordingCapturePlugin (CompositionNode* node)
{
    auto* track = nodeTracks.findTrackForNode (node);

    if (track == nullptr || getRecordingCapturePlugin (node) != nullptr)
        return;

    // Goes in just ahead of the last plug-in: with four on the track the index is 3. The lower
    // bound of 0 covers an empty track.
    if (auto plugin = nodeTracks.getEdit()->getPluginCache().createNewPlugin (RecordingCapturePlugin::xmlTypeName, {}))
        track->pluginList.insertPlugin (plugin, juce::jmax (0, track->pluginList.size() - 1));
}

void NodeTrackPlugins::removeRecordingCapturePlugin (CompositionNode* node)
{
    if (auto* plugin = getRecordingCapturePlugin (node))
        plugin->deleteFromParent();
}

// Inserts the scrubber, gives it the node's audio, then settles mutes and routing. The playback
// context is asked for last, when the chain is complete. If a scrubber is already there nothing is
// reloaded.
void NodeTrackPlugins::ensureTapewalkPlugin (CompositionNode* node)
{
    auto* track = nodeTracks.findTrackForNode (node);

    if (track == nullptr || getTapewalkPlugin (node) != nullptr)
        return;

    auto plugin = nodeTracks.getEdit()->getPluginCache().createNewPlugin (scrubberType, {});

    if (plugin == nullptr)
        return;

    track->pluginList.insertPlugin (plugin, juce::jmax (0, track->pluginList.size() - 1));

    if (auto* scrubber = kindCast<TapewalkPlugin> (plugin.get()))
    {
        // The scrubber stands in for the whole node: a waveform's other lanes fall silent,
        // and a slicer's audio comes with its slices, so that grains snap to them.
        if (auto* waveform = kindCast<Waveform> (node))
        {
            scrubber->loadFromFile (waveform->audioFile);

            for (auto* lane : otherLaneTracks (*node, *track))
                lane->setMute (true);
        }
        else if (auto* slicer = kindCast<Slicer> (node))
        {
            scrubber->setAudioSnapshot (slicer->getAudioSnapshot());
        }

        // Without a usable device rate the record buffer is sized from the fallback rate instead.
        const auto deviceRate = nodeTracks.getEngine().getDeviceManager().getSampleRate();
        scrubber->prepareRecordBuffer (deviceRate > 0.0 ? deviceRate : scrubberFallbackRate);
    }

    // The lanes muted above exclude this track, but it may have been muted before; the scrubber
    // could not be heard through it.
    if (track->isMuted())
        track->setMute (false);

    outputs.applyTrackOutputRouting (track);
    nodeTracks.getEdit()->getTransport().ensureContextAllocated (true);
}

void NodeTrackPlugins::removeTapewalkPlugin (CompositionNode* node)
{
    auto* track = nodeTracks.findTrackForNode (node);

    if (track == nullptr)
        return;

    if (auto* plugin = getTapewalkPlugin (node))
        plugin->deleteFromParent();

    // The lanes play again, unless the node reaches nothing.
    if (isKind<Waveform> (node) && ! node->outputConnections.empty())
        for (auto* lane : otherLaneTracks (*node, *track))
            lane->setMute (false);
}

// The node's tracks apart from the scrubbed one. The const_cast only matches the array's element
// type; the pointer is compared and the track is not changed through it.
juce::Array<engine::AudioTrack*> NodeTrackPlugins::otherLaneTracks (const CompositionNode& node,
                                                                    const engine::AudioTrack& scrubbed) const
{
    auto lanes = nodeTracks.findAllTracksForNode (&node);
    lanes.removeAllInstancesOf (const_cast<engine::AudioTrack*> (&scrubbed));
    return lanes;
}

//==============================================================================
float NodeTrackPlugins::sendLevelToDecibels (float level) noexcept
{
    // Written as a negated comparison so that NaN also ends at the floor, along with zero and
    // negative levels. This keeps log10 away from values it has no finite result for.
    if (! (level > 0.0f) || level <= silentSendLevel)
        return sendFloorDb;

    // A level of 1 gives 0 dB and 0.5 about -6 dB; results below sendFloorDb are raised to it.
    return juce::jmax (sendFloorDb, 20.0f * std::log10 (level));
}

// Adds a send for each project bus to the node's track, unless the track already holds enough of
// them. The new sends are silent, so callers follow up with setBusSendLevel to make them heard.
void NodeTrackPlugins::insertBusSendPlugins (CompositionNode* node)
{
    auto* edit = nodeTracks.getEdit();

    if (edit == nullptr)
        return;

    outputs.ensureBusReturnTracks();
    KALVO_LOG_INFO ("insertBusSendPlugins called for node '%s' (type=%d)",
                    node != nullptr ? node->name.toRawUTF8() : "null", node != nullptr ? node->getType() : -1);

    auto* track = nodeTracks.findTrackForNode (node);

    if (track == nullptr)
    {
        KALVO_LOG_WARN ("insertBusSendPlugins: no track found for node '%s'",
                        node != nullptr ? node->name.toRawUTF8() : "null");
        return;
    }

    if (projectSendsOn (*track).size() >= numSendBuses)
        return;

    // Sends go ahead of the mixer channel, so they tap the signal before its volume, pan and mute.
    // Without a channel they go ahead of the last plug-in.
    auto index = track->pluginList.size() - 1;

    if (auto* mixerChannel = getMixerChannelPlugin (track))
        index = track->pluginList.indexOf (mixerChannel);

    for (int bus = 0; bus < numSendBuses; ++bus)
    {
        auto plugin = edit->getPluginCache().createNewPlugin (engine::AuxSendPlugin::xmlTypeName, {});
        auto* send = kindCast<engine::AuxSendPlugin> (plugin.get());

        if (send == nullptr)
        {
            KALVO_LOG_WARN ("Failed to create AuxSendPlugin for bus %d", bus);
            continue;
        }

        // The index moves on after each insertion, which keeps the buses in ascending order: with
        // the channel at 3, bus 0 lands at 3, bus 1 at 4, and the channel is pushed back behind
        // them.
        track->pluginList.insertPlugin (plugin, juce::jmax (0, index++));
        send->setBusNumber (bus);
        // Starts at the floor so that nothing reaches the bus before the channel's level is
        // applied.
        send->setGainDb (sendFloorDb);
        KALVO_LOG_INFO ("  AuxSend bus %d: busNum=%d gainDb=%.1f enabled=%s", bus, send->getBusNumber(),
                        (double) send->getGainDb(), yesNo (send->isEnabled()));
    }

    KALVO_LOG_INFO ("Plugin chain on '%s' after bus send insertion:", track->getName().toRawUTF8());

    for (int i = 0; i < track->pluginList.size(); ++i)
        KALVO_LOG_INFO ("  [%d] %s (enabled=%s)", i, track->pluginList[i]->getName().toRawUTF8(),
                        yesNo (track->pluginList[i]->isEnabled()));

    edit->getTransport().ensureContextAllocated (true);
    KALVO_LOG_INFO ("Inserted AuxSendPlugins (bus 0, 1) on track '%s'", track->getName().toRawUTF8());
}

// A node without a track also counts as needing sends; insertBusSendPlugins then logs a warning
// and returns.
bool NodeTrackPlugins::needsBusSends (const CompositionNode& node) const
{
    auto* track = nodeTracks.findTrackForNode (&node);
    return track == nullptr || projectSendsOn (*track).size() < numSendBuses;
}

// A negative onlyBus removes the sends of all project buses. Sends to other buses stay.
void NodeTrackPlugins::removeBusSendPlugins (CompositionNode* node, int onlyBus)
{
    auto* track = nodeTracks.findTrackForNode (node);

    if (track == nullptr)
        return;

    // Runs backwards because each deletion shifts the plug-ins behind it.
    for (int i = track->pluginList.size(); --i >= 0;)
        if (auto* send = kindCast<engine::AuxSendPlugin> (track->pluginList[i]);
            send != nullptr && send->getBusNumber() < numSendBuses && (onlyBus < 0 || send->getBusNumber() == onlyBus))
            send->deleteFromParent();
}

void NodeTrackPlugins::setBusSendLevel (CompositionNode* node, int bus, float level)
{
    if (nodeTracks.getEdit() == nullptr || node == nullptr)
        return;

    // "Mute FX sends on aux out": a node on a hardware pair sends nothing.
    if (node->sendsFollowOutput && node->outputBus != 0)
        level = 0.0f;

    auto* track = nodeTracks.findTrackForNode (node);

    if (track == nullptr)
        return;

    for (auto* send : track->pluginList.getPluginsOfType<engine::AuxSendPlugin>())
    {
        if (send->getBusNumber() != bus)
            continue;

        const auto dB = sendLevelToDecibels (level);

        // Written only on a real difference, so repeated syncs with the same level do not touch
        // the parameter.
        if (send->gainParam->getCurrentValue() != dB)
            send->setGainDb (dB);

        return;
    }

    KALVO_LOG_WARN ("No AuxSendPlugin found for bus %d on track '%s'", bus, track->getName().toRawUTF8());
}

// Restores both send levels from the Mixer channel the node feeds. Only direct connections are
// considered; a node that reaches the Mixer through a group output is left as it is.
void NodeTrackPlugins::reapplyBusSendLevels (CompositionNode* node)
{
    if (nodeTracks.getEdit() == nullptr || node == nullptr)
        return;

    auto* mixer = graph.findMixerNode();

    if (mixer == nullptr)
        return;

    // A node has one set of sends but may feed several channels, so one connection has to decide.
    // Port 0 wins wherever it stands in the list; otherwise the first connection found is used.
    // With port 1 wired to channel 2 and port 0 to channel 5, channel 5 sets the levels.
    const Connection* chosen = nullptr;

    for (const auto& c : mixer->inputConnections)
    {
        if (c.sourceId != node->getId())
            continue;

        if (c.sourcePort == 0)
        {
            chosen = &c;
            break;
        }

        if (chosen == nullptr)
            chosen = &c;
    }

    if (chosen == nullptr)
        return;

    const auto channel = mixer->getChannelState (chosen->targetPort);
    setBusSendLevel (node, 0, channel.bfx1Send);
    setBusSendLevel (node, 1, channel.bfx2Send);
}

// Changing the flag alone would not alter the sound, since it is read in setBusSendLevel. The
// levels are therefore applied again, which silences the sends or brings back the channel's own
// values.
void NodeTrackPlugins::setSendsFollowOutput (CompositionNode* node, bool shouldFollow)
{
    if (node == nullptr || node->sendsFollowOutput == shouldFollow)
        return;

    node->sendsFollowOutput = shouldFollow;
    graph.markChanged();

    if (nodeTracks.getEdit() != nullptr)
        reapplyBusSendLevels (node);
}

void NodeTrackPlugins::setBusReturnMuted (int bus, bool muted)
{
    if (auto* track = outputs.getBusReturnTrack (bus))
        track->setMute (muted);
}

void NodeTrackPlugins::setBusReturnVolume (int bus, float dB)
{
    auto* track = outputs.getBusReturnTrack (bus);
    auto* volume = track != nullptr ? track->pluginList.findFirstPluginOfType<engine::VolumeAndPanPlugin>() : nullptr;

    if (volume != nullptr)
        volume->volParam->setParameter (engine::decibelsToVolumeFaderPosition (dB), juce::dontSendNotification);
}

//==============================================================================
void NodeTrackPlugins::collectSources (CompositionNode* node, int port, int depth,
                                       std::vector<std::pair<CompositionNode*, int>>& out) const
{
    // Walks upstream until it meets nodes that are not group outputs and records each with the
    // port it was reached through. A connection whose source is not found adds nothing.
    if (node == nullptr || depth > maxWalkDepth)
        return;

    if (! isGroupOutput (*node))
    {
        out.emplace_back (node, port);
        return;
    }

    // A group output passes signals straight through: what enters its port n leaves at port n.
    // Several connections may share a port, so one Mixer input can resolve to several sources.
    for (const auto& c : node->inputConnections)
        if (c.targetPort == port)
            collectSources (graph.findNode (c.sourceId), c.sourcePort, depth + 1, out);
}

std::vector<std::pair<CompositionNode*, int>>
    NodeTrackPlugins::resolveMixerChannelSources (const Connection& mixerInput) const
{
    std::vector<std::pair<CompositionNode*, int>> sources;
    collectSources (graph.findNode (mixerInput.sourceId), mixerInput.sourcePort, 0, sources);
    return sources;
}

// Channel states are pruned only after a full sync, and not when there is no Mixer or edit to work
// on.
void NodeTrackPlugins::syncMixerChannels()
{
    if (auto* mixer = syncChannelsFedBy (nullptr))
        mixer->pruneChannelStates();
}

void NodeTrackPlugins::syncMixerChannelsOf (const CompositionNode& node) { syncChannelsFedBy (&node); }

// Brings the tracks behind the Mixer inputs up to date, inserting channels, routing and sends
// where they are missing. A null argument covers all sources, otherwise only the given node's.
// Returns null when nothing could be synchronised.
MixerNode* NodeTrackPlugins::syncChannelsFedBy (const CompositionNode* only)
{
    auto* mixer = graph.findMixerNode();

    if (mixer == nullptr || nodeTracks.getEdit() == nullptr)
        return nullptr;

    // Each channel's sends may ask for a rebuild: one is enough.
    const engine::TransportControl::RebuildBatch oneRebuild (nodeTracks.getEdit()->getTransport());
    // Solo concerns the whole Mixer, so all inputs are scanned before the first channel is
    // written, even when a single node is synchronised.
    bool anySolo = false;

    for (const auto& c : mixer->inputConnections)
        anySolo = anySolo || mixer->getChannelState (c.targetPort).soloed;

    // Taken as a copy, so the loop does not depend on the Mixer's list staying untouched while
    // plug-ins and sends are inserted.
    const auto inputs = mixer->inputConnections;

    for (const auto& c : inputs)
    {
        const auto channel = mixer->getChannelState (c.targetPort);

        for (auto [source, port] : resolveMixerChannelSources (c))
        {
            if (only != nullptr && source != only)
                continue;

            // Looked up by port as well as node, because one node's outputs may be split over
            // several tracks.
            auto* track = splits.findTrackForNodeOutput (source, port);

            if (track == nullptr)
                continue;

            ensureMixerChannelPlugin (track);

            if (auto* plugin = getMixerChannelPlugin (track))
            {
                // Target ports past the plug-in's last input share that last input.
                const auto index = juce::jlimit (0, MixerChannelPlugin::numInputs - 1, c.targetPort);
                plugin->setInputConnected (index, true);
                plugin->setInputFromChannel (index, channel.volumeDb, channel.pan, channel.muted, channel.soloed);
                plugin->anySolo.store (anySolo);
            }

            auto& output = track->getOutput();

            // Only a track that leads nowhere gets routed; an existing destination is kept.
            if (output.getDestinationTrack() == nullptr && output.getOutputDevice() == nullptr)
                outputs.applyTrackOutputRouting (track);

            // Every Mixer input is synchronised whenever one is wired: only missing sends are asked for.
            if (c.targetPort < mixer->channelCount && needsBusSends (*source))
                insertBusSendPlugins (source);
        }
    }

    return mixer;
}

// Rebuilds sends and bus returns from the Mixer's stored channel and return states. The return
// tracks are ensured even when the project has no Mixer.
void NodeTrackPlugins::reconnectBusSendsAfterLoad()
{
    outputs.ensureBusReturnTracks();
    auto* mixer = graph.findMixerNode();

    if (mixer == nullptr)
        return;

    const auto inputs = mixer->inputConnections;

    for (const auto& c : inputs)
    {
        // A bus effect returning into the Mixer sends nothing back into the buses.
        if (c.targetPort >= mixer->channelCount)
            continue;

        const auto channel = mixer->getChannelState (c.targetPort);
        std::vector<std::pair<CompositionNode*, int>> sources;
        auto* source = graph.findNode (c.sourceId);

        // The first group level is unfolded here, so collectSources continues at depth 1, the same
        // count resolveMixerChannelSources would have reached.
        if (source != nullptr && isGroupOutput (*source))
            for (const auto& in : source->inputConnections)
                if (in.targetPort == c.sourcePort)
                    collectSources (graph.findNode (in.sourceId), in.sourcePort, 1, sources);

        if (source != nullptr && ! isGroupOutput (*source))
            sources.emplace_back (source, c.sourcePort);

        // The port plays no part, because sends are looked up on the node's own track and not per
        // output.
        for (auto [node, port] : sources)
        {
            juce::ignoreUnused (port);
            insertBusSendPlugins (node);
            setBusSendLevel (node, 0, channel.bfx1Send);
            setBusSendLevel (node, 1, channel.bfx2Send);
        }
    }

    // The returns are set even if no channel is wired, since their volume and mute belong to the
    // bus.
    for (int bus = 0; bus < numSendBuses; ++bus)
    {
        const auto record = mixer->getBusReturn (bus);
        setBusReturnVolume (bus, record.volumeDb);
        setBusReturnMuted (bus, record.muted);
    }

    KALVO_LOG_INFO ("Reconnected bus send plugins after load");
}

// Pushes the Mixer's stored values to plug-ins that already exist and inserts none. Sources whose
// track has no mixer channel are passed over until a sync has added one.
void NodeTrackPlugins::applyMixerSettings()
{
    auto* mixer = graph.findMixerNode();

    if (mixer == nullptr || nodeTracks.getEdit() == nullptr)
        return;

    // Each channel's sends may ask for a rebuild: one is enough.
    const engine::TransportControl::RebuildBatch oneRebuild (nodeTracks.getEdit()->getTransport());
    bool anySolo = false;

    for (const auto& c : mixer->inputConnections)
        anySolo = anySolo || mixer->getChannelState (c.targetPort).soloed;

    for (const auto& c : mixer->inputConnections)
    {
        const auto channel = mixer->getChannelState (c.targetPort);

        for (auto [source, port] : resolveMixerChannelSources (c))
        {
            auto* track = splits.findTrackForNodeOutput (source, port);

            if (auto* plugin = getMixerChannelPlugin (track))
            {
                const auto index = juce::jlimit (0, MixerChannelPlugin::numInputs - 1, c.targetPort);
                plugin->setInputFromChannel (index, channel.volumeDb, channel.pan, channel.muted, channel.soloed);
                plugin->anySolo.store (anySolo);
            }

            // Levels go only to tracks that hold project sends; setBusSendLevel logs a warning
            // when it finds no send for a bus.
            if (track != nullptr && ! projectSendsOn (*track).isEmpty())
            {
                setBusSendLevel (source, 0, channel.bfx1Send);
                setBusSendLevel (source, 1, channel.bfx2Send);
            }
        }
    }

    for (int bus = 0; bus < numSendBuses; ++bus)
    {
        const auto record = mixer->getBusReturn (bus);
        setBusReturnVolume (bus, record.volumeDb);
        setBusReturnMuted (bus, record.muted);
    }
}

//==============================================================================
bool NodeTrackPlugins::isProjectTrackPlugin (engine::Plugin& plugin)
{
    // A send counts as the project's own only on a project bus, the same test projectSendsOn uses.
    if (auto* send = kindCast<engine::AuxSendPlugin> (&plugin))
        return send->getBusNumber() < numSendBuses;

    if (auto* rack = kindCast<engine::RackInstance> (&plugin))
    {
        auto type = rack->getType();
        // A rack counts as the project's own only while it holds nothing; one with plug-ins inside
        // does not.
        return type == nullptr || type->getPlugins().isEmpty();
    }

    // The scrubber is recognised by its type string, as in getTapewalkPlugin. A new kind of
    // plug-in that the project puts on tracks itself has to be added here to be told apart from
    // the rest.
    return isKind<engine::VolumeAndPanPlugin> (&plugin) || isKind<engine::LevelMeterPlugin> (&plugin)
           || isKind<MixerChannelPlugin> (&plugin) || isKind<RecordingCapturePlugin> (&plugin)
           || isKind<SpectrumCapturePlugin> (&plugin) || isKind<MonoDuplicatorPlugin> (&plugin)
           || isKind<MidiTapPlugin> (&plugin) || plugin.getPluginType() == scrubberType;
}

} // namespace kalvo
