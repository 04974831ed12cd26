/*
 * Gives each Slicer and Granular node an audio track of its own, with the matching plugin inserted
 * at the front, and keeps that track's sound and routing in step with the node. Wiring up replaces
 * the node's old tracks with a new muted one and hands the plugin the node's audio snapshot.
 * Updating the routing afterwards unmutes the track and sends it to an effect or to the general
 * output routing, or mutes it again when the node has no outgoing connections. Removal deletes the
 * tracks whose stored node id matches.
 */
#include "core/project/KalvoProject.h"

#include "audio/samples/GranularPlugin.h"
#include "audio/samples/SlicerPlugin.h"
#include "base/Logger.h"
#include "composition/sampling/Granular.h"
#include "composition/plugins/PluginNode.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"

namespace kalvo
{

namespace
{
// Accepts a null track so that callers can pass on the result of a failed lookup directly. Null
// therefore means either no track or no plugin of this type.
template <typename PluginType>
PluginType* findFirstPlugin (engine::AudioTrack* track)
{
    if (track == nullptr)
        return nullptr;

    auto plugins = track->pluginList.getPluginsOfType<PluginType>();
    return plugins.isEmpty() ? nullptr : plugins.getFirst();
}

/** The node's track for a routing step, or null with a warning naming the step. */
engine::AudioTrack* routingTrack (const KalvoProject& project, const CompositionNode& node, const char* step)
{
    auto* track = project.findTrackForNode (&node);

    if (track == nullptr)
        KALVO_LOG_WARN ("%s: no track found for '%s'", step, node.name.toRawUTF8());

    return track;
}
} // namespace

SlicerPlugin* KalvoProject::findSlicerPlugin (const Slicer& node) const
{
    return findFirstPlugin<SlicerPlugin> (findTrackForNode (&node));
}

GranularPlugin* KalvoProject::findGranularPlugin (const Granular& node) const
{
    return findFirstPlugin<GranularPlugin> (findTrackForNode (&node));
}

// Uses edit unchecked, so callers must test it first. Null means no track could be inserted; by
// then the old tracks are already deleted and the graph is not rebuilt. If only the plugin fails
// to be created, the track is still returned, so callers have to look the plugin up themselves.
engine::AudioTrack* KalvoProject::makeSampleNodeTrack (CompositionNode& node, const char* pluginType)
{
    engine::AudioTrack* track = nullptr;

    {
        // The enclosing block limits the inhibitor's lifetime: it covers deleting, inserting and
        // muting, and is gone before rebuildPlaybackGraph runs.
        const engine::TransportControl::ReallocationInhibitor inhibitor (edit->getTransport());
        deleteTracksTaggedWith (node);
        track = edit->insertNewAudioTrack();

        if (track == nullptr)
            return nullptr;

        track->setName (node.name);
        tagTrackWithNode (*track, node);

        if (auto plugin = edit->getPluginCache().createNewPlugin (pluginType, {}))
            track->pluginList.insertPlugin (plugin, 0);

        // Stays silent until routeSampleNodeTrack finds that the node has an outgoing connection.
        track->setMute (true);
    }

    rebuildPlaybackGraph();
    return track;
}

void KalvoProject::deleteTracksTaggedWith (const CompositionNode& node)
{
    if (edit == nullptr)
        return;

    const auto tracks = edit->getAudioTracks();

    // Goes on after a match, so duplicate tracks carrying the same node id are removed too.
    for (int i = tracks.size(); --i >= 0;)
        if (tracks[i]->state[nodeIdProperty].toString() == node.idString)
            deleteTrack (tracks[i]);
}

// Nodes of any other kind are left untouched.
void KalvoProject::removeSampleNodeTracks (const CompositionNode& node)
{
    if (auto* waveform = kindCast<Waveform> (&node))
        removeWaveformTracks (*waveform);
    else if (auto* slicer = kindCast<Slicer> (&node))
        removeSlicerTracks (*slicer);
    else if (auto* granular = kindCast<Granular> (&node))
        removeGranularTracks (*granular);
}

void KalvoProject::routeSampleNodeTrack (CompositionNode& node, engine::AudioTrack& track)
{
    if (node.outputConnections.empty())
    {
        track.setMute (true);
        return;
    }

    // Where the track plays while the effect it feeds has no track of its own.
    track.setMute (false);
    track.getOutput().setOutputToDefaultDevice();
    PluginNode* effect = nullptr;

    // The first effect connected at port 0 wins. With connections to effect A at port 1, B at port
    // 0 and C at port 0, B is chosen and C is ignored.
    for (const auto& c : node.outputConnections)
    {
        auto* target = findNode (c.targetId);
        auto* plugin = target != nullptr ? target->asPluginNode() : nullptr;

        if (plugin != nullptr && plugin->isEffect() && c.targetPort == 0)
        {
            effect = plugin;
            break;
        }
    }

    if (effect == nullptr)
    {
        outputRouting.applyTrackOutputRouting (&track);
    }
    else if (auto* effectTrack = effect->getTrack())
    {
        routeTrackTo (&track, effectTrack);
        effectTrack->setMute (false);
    }

    // A track made anew (a reload, a bounce) takes the node's Mixer channels again.
    syncMixerChannelsOf (node);
    rebuildPlaybackGraph();
}

//==============================================================================
void KalvoProject::wireUpSlicer (Slicer* node)
{
    // Counted before the null check, so even a call without a node changes the version.
    ++graphVersion;

    if (node == nullptr)
        return;

    // Comes before the edit check, so the node gets its lane even when no edit exists.
    clock.assignNodeToLane (node, 0);

    if (edit == nullptr)
        return;

    ++graphVersion;
    auto* track = makeSampleNodeTrack (*node, SlicerPlugin::xmlTypeName);

    // Only logs; the remaining steps still run without a plugin.
    if (findFirstPlugin<SlicerPlugin> (track) == nullptr)
        KALVO_LOG_ERROR ("wireUpSlicer: no SlicerPlugin found on track '%s' after insertion!", node->name.toRawUTF8());

    if (auto* plugin = findSlicerPlugin (*node))
        plugin->setAudioSnapshot (node->getAudioSnapshot());

    routesChanged();
    KALVO_LOG_INFO ("wireUpSlicer: configured SlicerPlugin on track '%s', %d slices", node->name.toRawUTF8(),
                    (int) node->getSliceMarkers().size());
}

void KalvoProject::updateSlicerRouting (Slicer* node)
{
    if (node == nullptr || edit == nullptr)
        return;

    auto* track = routingTrack (*this, *node, "updateSlicerRouting");

    if (track == nullptr)
        return;

    auto* plugin = findSlicerPlugin (*node);

    if (plugin != nullptr)
    {
        // Refilled before the log line below, which then reports the slice count after the refill.
        if (plugin->getNumSlices() == 0)
        {
            KALVO_LOG_WARN ("updateSlicerRouting: SlicerPlugin on '%s' has 0 slices  -  re-setting audio data",
                            node->name.toRawUTF8());
            plugin->setAudioSnapshot (node->getAudioSnapshot());
        }

        KALVO_LOG_INFO ("updateSlicerRouting: '%s' plugin has %d slices, buffer=%d samples", node->name.toRawUTF8(),
                        plugin->getNumSlices(), node->getAudioBuffer().getNumSamples());
    }

    routeSampleNodeTrack (*node, *track);

    // Sent again once routing is done, whatever the slice count was, and also when routing merely
    // muted the track.
    if (plugin != nullptr)
        plugin->setAudioSnapshot (node->getAudioSnapshot());
}

void KalvoProject::removeSlicerTracks (const Slicer& node)
{
    ++graphVersion;
    deleteTracksTaggedWith (node);
}

//==============================================================================
void KalvoProject::wireUpGranular (Granular* node)
{
    graphDirty = true;
    ++graphVersion;

    if (node == nullptr)
        return;

    clock.assignNodeToLane (node, 0);

    if (edit == nullptr)
        return;

    ++graphVersion;
    makeSampleNodeTrack (*node, GranularPlugin::xmlTypeName);

    if (auto* plugin = findGranularPlugin (*node))
    {
        plugin->setAudioSnapshot (node->getAudioSnapshot());
        plugin->setMode (node->granularMode);
        plugin->envelopeType = node->envelopeType;

        // Copies the node's current values into the new plugin, skipping ids that lack a valid
        // handle on the node or a setting in the plugin.
        for (auto* id : Granular::parameterIds)
            if (auto handle = node->findParameterHandle (id); handle.isValid())
                if (auto* setting = plugin->findSetting (id))
                    setting->store (node->getParameterValue (handle));

        // setGranularPluginsRunning reaches only plugins that exist when it is called, so one
        // created during playback has to pick up the state here.
        plugin->setRunning (isPlaying());
    }

    routesChanged();
    // Must follow makeSampleNodeTrack, which may have deleted the node's previous plugin along
    // with its track.
    modulation.refreshGranularBindings();
    KALVO_LOG_INFO ("wireUpGranular: configured GranularPlugin on track '%s', buffer=%d samples",
                    node->name.toRawUTF8(), node->getAudioBuffer().getNumSamples());
}

void KalvoProject::updateGranularRouting (Granular* node)
{
    graphDirty = true;
    ++graphVersion;

    if (node == nullptr || edit == nullptr)
        return;

    auto* track = routingTrack (*this, *node, "updateGranularRouting");

    if (track == nullptr)
        return;

    auto* plugin = findGranularPlugin (*node);

    if (plugin != nullptr)
        plugin->setAudioSnapshot (node->getAudioSnapshot());

    routeSampleNodeTrack (*node, *track);

    if (plugin != nullptr)
        plugin->setAudioSnapshot (node->getAudioSnapshot());
}

void KalvoProject::removeGranularTracks (const Granular& node)
{
    graphDirty = true;
    ++graphVersion;
    deleteTracksTaggedWith (node);
}

// Starting goes through the nodes and reaches the first GranularPlugin on each Granular node's
// track. Stopping goes through every audio track instead, so it also reaches further plugins on a
// track and those whose node is no longer in the list.
void KalvoProject::setGranularPluginsRunning (bool running)
{
    if (running)
    {
        for (auto& n : nodes)
            if (auto* granular = kindCast<Granular> (n.get()))
                if (auto* plugin = findGranularPlugin (*granular))
                    plugin->setRunning (true);

        return;
    }

    if (edit == nullptr)
        return;

    for (auto* track : edit->getAudioTracks())
        for (auto* plugin : track->pluginList.getPluginsOfType<GranularPlugin>())
            plugin->setRunning (false);
}

} // namespace kalvo
