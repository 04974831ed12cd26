/*
 * Gives a Slicer node an audio track holding a SlicerPlugin and keeps that track's mute state and
 * output in step with the node's connections. wireUpSlicer replaces the node's track and leaves
 * the new one muted; updateSlicerRouting later looks the track up by node and unmutes it once an
 * output connection exists. Both pass the node's audio snapshot to the plugin after rebuilding the
 * playback graph.
 */
#include "core/KalvoProject.h"

#include "audio/samples/SlicerPlugin.h"
#include "base/Logger.h"
#include "composition/PluginNode.h"
#include "composition/Slicer.h"

namespace kalvo
{

// Gives null both when the node has no track and when its track holds no SlicerPlugin, so callers
// must check the result.
SlicerPlugin* KalvoProject::findSlicerPlugin (const Slicer& node) const
{
    auto* track = findTrackForNode (&node);

    if (track == nullptr)
        return nullptr;

    auto plugins = track->pluginList.getPluginsOfType<SlicerPlugin>();
    return plugins.isEmpty() ? nullptr : plugins.getFirst();
}

void KalvoProject::wireUpSlicer (Slicer* node)
{
    ++graphVersion;

    if (node == nullptr)
        return;

    // Lane assignment does not need an edit, so it happens even when the method stops at the check
    // below.
    clock.assignNodeToLane (node, 0);

    if (edit == nullptr)
        return;

    ++graphVersion;

    {
        const engine::TransportControl::ReallocationInhibitor inhibitor (edit->getTransport());
        const auto tracks = edit->getAudioTracks();

        // Removes tracks already tagged with this node's id, so wiring the same node again does
        // not pile up tracks.
        for (int i = tracks.size(); --i >= 0;)
            if (tracks[i]->state[nodeIdProperty].toString() == node->idString)
                edit->deleteTrack (tracks[i]);

        auto* track = edit->insertNewAudioTrack();

        if (track == nullptr)
            return;

        track->setName (node->name);
        tagTrackWithNode (*track, *node);

        if (auto plugin = edit->getPluginCache().createNewPlugin (SlicerPlugin::xmlTypeName, {}))
            track->pluginList.insertPlugin (plugin, 0);

        if (track->pluginList.getPluginsOfType<SlicerPlugin>().isEmpty())
            KALVO_LOG_ERROR ("wireUpSlicer: no SlicerPlugin found on track '%s' after insertion!",
                             node->name.toRawUTF8());

        // Stays silent until updateSlicerRouting finds an output connection.
        track->setMute (true);
    }

    // The inhibitor's scope has ended here, so it no longer holds back reallocation during the
    // rebuild.
    rebuildPlaybackGraph();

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

    auto* track = findTrackForNode (node);

    if (track == nullptr)
    {
        KALVO_LOG_WARN ("updateSlicerRouting: no track found for '%s'", node->name.toRawUTF8());
        return;
    }

    auto* plugin = findSlicerPlugin (*node);

    if (plugin != nullptr)
    {
        if (plugin->getNumSlices() == 0)
        {
            KALVO_LOG_WARN ("updateSlicerRouting: SlicerPlugin on '%s' has 0 slices  -  re-setting audio data",
                            node->name.toRawUTF8());
            plugin->setAudioSnapshot (node->getAudioSnapshot());
        }

        KALVO_LOG_INFO ("updateSlicerRouting: '%s' plugin has %d slices, buffer=%d samples", node->name.toRawUTF8(),
                        plugin->getNumSlices(), node->getAudioBuffer().getNumSamples());
    }

    // An unconnected node is only muted: its output route stays as it was and the graph is not
    // rebuilt.
    if (node->outputConnections.empty())
    {
        track->setMute (true);
        return;
    }

    track->setMute (false);
    PluginNode* effect = nullptr;

    // The first connection into port 0 of an effect decides the route; later ones are not looked
    // at.
    for (const auto& c : node->outputConnections)
        if (auto* target = findNode (c.targetId))
            if (auto* p = target->asPluginNode(); p != nullptr && p->isEffect() && c.targetPort == 0)
            {
                effect = p;
                break;
            }

    if (effect != nullptr && effect->getTrack() != nullptr)
    {
        routeTrackTo (track, effect->getTrack());
        effect->getTrack()->setMute (false);
    }
    else if (effect == nullptr)
    {
        applyTrackOutputRouting (track);
    }

    rebuildPlaybackGraph();

    if (plugin != nullptr)
        plugin->setAudioSnapshot (node->getAudioSnapshot());
}

} // namespace kalvo
