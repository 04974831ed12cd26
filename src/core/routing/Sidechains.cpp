/*
 * Keeps the sidechain source of effect plug-ins in step with the connections in the node graph.
 * refreshSidechains picks an effect's connection into port 1 and hands it to
 * assignSidechainSource, which finds the track carrying the source's output and stores that
 * track's id in the plug-in; without such a connection clearSidechain resets the id. No copy of
 * the id is kept here, so the plug-in's own value tells a real change from a repeated call.
 */
#include "core/routing/Sidechains.h"

#include "base/Logger.h"
#include "composition/plugins/PluginNode.h"
#include "composition/nodes/NodeGraph.h"
#include "core/routing/OutputPairSplits.h"
#include "core/tracks/NodeTracks.h"
#include "engine/Edit.h"
#include "engine/plugins/CompressorPlugin.h"

namespace kalvo
{

namespace
{
constexpr int sidechainPort = 1;

void setCompressorTrigger (engine::Plugin& plugin, bool on)
{
    // The compressor has a switch of its own beside the source id, and the two are set and cleared
    // together; other plug-ins fail the cast and stay unchanged.
    if (auto* compressor = dynamic_cast<engine::CompressorPlugin*> (&plugin))
        compressor->useSidechainTrigger = on;
}
}

Sidechains::Sidechains (NodeGraph& g, NodeTracks& t, OutputPairSplits& s) : graph (g), nodeTracks (t), splits (s) {}

bool Sidechains::isSidechainInputConnection (const Connection& c) const
{
    auto* node = graph.findNode (c.targetId);
    auto* target = node != nullptr ? node->asPluginNode() : nullptr;

    if (target == nullptr || ! target->effect || target->midiEffect || c.targetPort != sidechainPort)
        return false;

    // Port 1 counts as audio when the node has no MIDI input or has it on port 2; with MIDI on
    // port 1 the same connection would carry notes.
    return ! target->hasMidiInputPort() || target->getMidiInputPort() == 2;
}

bool Sidechains::isEffectMidiInputConnection (const Connection& c) const
{
    auto* node = graph.findNode (c.targetId);
    auto* target = node != nullptr ? node->asPluginNode() : nullptr;
    return target != nullptr && target->hasMidiInputPort() && c.targetPort == target->getMidiInputPort();
}

bool Sidechains::assignSidechainSource (CompositionNode* source, int sourcePort, PluginNode* effect)
{
    if (nodeTracks.getEdit() == nullptr || source == nullptr || effect == nullptr)
        return false;

    auto* plugin = effect->getPlugin();

    if (plugin == nullptr || ! plugin->canSidechain())
        return false;

    auto* key = splits.findTrackForNodeOutput (source, sourcePort);

    if (key == nullptr)
    {
        KALVO_LOG_WARN ("Sidechain: no track for source '%s'", source->name.toRawUTF8());
        return false;
    }

    // The plug-in's owner track comes before the node's own, which stands in only while the
    // plug-in has no owner.
    auto* owner = plugin->getOwnerTrack() != nullptr ? plugin->getOwnerTrack() : effect->getTrack();

    if (key == owner)
    {
        KALVO_LOG_WARN ("Sidechain: '%s' would key from its own track - refused", effect->name.toRawUTF8());
        return false;
    }

    // Keying again from the same track reports no change, so a refresh over unchanged connections
    // returns false.
    if (plugin->getSidechainSourceID() == key->itemID)
        return false;

    // The graph feeds a plug-in's sidechain input from its source track directly.
    plugin->setSidechainSourceID (key->itemID);
    setCompressorTrigger (*plugin, true);
    KALVO_LOG_INFO ("Sidechain: '%s' (track '%s') keys '%s'", source->name.toRawUTF8(), key->getName().toRawUTF8(),
                    effect->name.toRawUTF8());
    return true;
}

bool Sidechains::clearSidechain (PluginNode* effect)
{
    auto* plugin = effect != nullptr ? effect->getPlugin() : nullptr;

    if (plugin == nullptr || ! plugin->getSidechainSourceID().isValid())
        return false;

    plugin->setSidechainSourceID ({});
    setCompressorTrigger (*plugin, false);
    KALVO_LOG_INFO ("Sidechain: cleared on '%s'", effect->name.toRawUTF8());
    return true;
}

void Sidechains::clearSidechainsFedBy (engine::AudioTrack* track)
{
    if (track == nullptr)
        return;

    for (auto& node : graph.getNodes())
        if (auto* plugin = node->asPluginNode())
            if (auto* hosted = plugin->getPlugin();
                hosted != nullptr && hosted->getSidechainSourceID() == track->itemID)
                clearSidechain (plugin);
}

bool Sidechains::refreshSidechains()
{
    auto changed = false;

    for (auto& node : graph.getNodes())
    {
        auto* effect = node->asPluginNode();

        if (effect == nullptr || ! effect->effect || effect->midiEffect)
            continue;

        const Connection* last = nullptr;

        // Later connections overwrite earlier ones: with two into port 1, the second in the list
        // keys the effect.
        for (const auto& c : effect->inputConnections)
            if (c.targetPort == sidechainPort)
                last = &c;

        if (last == nullptr)
        {
            // The call stands to the left of ||; behind a flag that is already true it would be
            // skipped and this effect would keep its old sidechain.
            changed = clearSidechain (effect) || changed;
            continue;
        }

        if (auto* source = graph.findNode (last->sourceId))
            changed = assignSidechainSource (source, last->sourcePort, effect) || changed;
    }

    return changed;
}

} // namespace kalvo
