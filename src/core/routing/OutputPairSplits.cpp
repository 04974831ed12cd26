/*
 * Lets the extra stereo outputs of one plug-in be mixed on separate tracks by placing several
 * instances of a single rack. ensureOutputPairSplit returns a split that already exists, or else
 * has ensurePluginRack wrap the plug-in, checks the rack's pins and builds the track. No list of
 * splits is kept: the track name is the only link between node, pair and track, so the code that
 * writes names and the code that reads them must change together. After a load,
 * restoreOutputPairSplits works out the needed pairs from the node connections.
 */
#include "core/routing/OutputPairSplits.h"

#include "base/Logger.h"
#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"
#include "composition/nodes/NodeGraph.h"
#include "core/routing/OutputRouting.h"
#include "core/routing/Sidechains.h"
#include "core/tracks/NodeTrackPlugins.h"
#include "core/tracks/NodeTracks.h"
#include "engine/Edit.h"
#include "engine/plugins/RackInstance.h"

#include <set>

namespace kalvo
{

namespace
{
// Part of the track name format: with another length, findSplitTrack would no longer match tracks
// named before.
constexpr int nodeIdChars = 8;
// Bounds the recursion through group outputs, so a cycle among them ends with null instead of
// overflowing the stack.
constexpr int maxWalkDepth = 16;

juce::String splitNamePrefixFor (const CompositionNode& node)
{
    // The closing space marks the end of the id part; findNodeForSplitTrack cuts the name there.
    return OutputPairSplits::splitPrefix + node.idString.substring (0, nodeIdChars) + " ";
}

/** The extra pair an output port carries, or 0. */
int pairOfOutputPort (const PluginNode& node, int port)
{
    // A MIDI out port takes port 1 and shifts the pairs up by one. With it, port 2 is pair 1 and
    // port 1 gives 0; without it, port 1 is pair 1.
    const auto m = node.hasMidiOutPort() ? 1 : 0;
    return port >= 1 + m ? port - m : 0;
}
}

juce::String makeSplitTrackName (const CompositionNode& node, int pair)
{
    return splitNamePrefixFor (node) + formatOutputPairChannels (pair);
}

bool isSplitTrack (const engine::AudioTrack* track)
{
    return track != nullptr && track->getName().startsWith (OutputPairSplits::splitPrefix);
}

int getSplitTrackPair (const engine::AudioTrack* track)
{
    if (! isSplitTrack (track))
        return 0;

    // "~Split 1f04ab9c 3/4" leaves "3", and (3 - 1) / 2 gives pair 1; "5/6" gives pair 2. A name
    // without a number there reads as 0 and so yields no pair.
    const auto first =
        track->getName().fromLastOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("/", false, false);
    const auto a = first.getIntValue();
    return a < 3 ? 0 : (a - 1) / 2;
}

//==============================================================================
OutputPairSplits::OutputPairSplits (NodeGraph& g, NodeTracks& t, OutputRouting& o, Sidechains& chains,
                                    NodeTrackPlugins& plugins)
    : graph (g), nodeTracks (t), outputs (o), sidechains (chains), trackPlugins (plugins)
{
}

void OutputPairSplits::setRackOutputPair (engine::RackInstance& instance, int pair, bool main)
{
    // Pair 0 gives pins 1 and 2, pair 1 gives 3 and 4. An input pin of -1 leaves that side
    // unconnected.
    instance.setOutputPins (2 * pair + 1, 2 * pair + 2);
    instance.setInputPins (main ? 1 : -1, main ? 2 : -1);
    // Fully wet, so the track's unprocessed input is not mixed into the plug-in's output.
    instance.setDryWet (0.0f, 1.0f);
}

engine::RackType::Ptr OutputPairSplits::ensurePluginRack (PluginNode* node)
{
    auto* edit = nodeTracks.getEdit();
    engine::Plugin::Ptr plugin (node != nullptr ? node->getPlugin() : nullptr);

    if (edit == nullptr || plugin == nullptr)
        return {};

    // Already wrapped: every pair of the node shares this one rack, so a second call changes
    // nothing.
    if (auto* rack = plugin->getOwnerRackType())
        return rack;

    auto* track = node->getTrack();

    if (track == nullptr)
        return {};

    // The sidechain is not set up again after wrapping, so the node loses it; the warning records
    // that.
    if (plugin->getSidechainSourceID().isValid())
    {
        KALVO_LOG_WARN ("Bus split: clearing sidechain on '%s' before rack-wrapping", node->name.toRawUTF8());
        sidechains.clearSidechain (node);
    }

    // Playback goes on: the graph changes once, with the rack in the plug-in's place.
    const engine::TransportControl::ReallocationInhibitor inhibitor (edit->getTransport());
    // Read before wrapping, while the plug-in is still in the track's list, so the rack instance
    // can take over its position.
    const auto index = track->pluginList.indexOf (plugin.get());
    auto rack = edit->createRackTypeWrapping (plugin, node->getPluginName());

    if (rack == nullptr)
    {
        KALVO_LOG_WARN ("Bus split: failed to wrap '%s' in a rack", node->name.toRawUTF8());
        return {};
    }

    auto created = edit->getPluginCache().createPluginFromState (engine::RackInstance::create (*rack));

    if (auto* instance = dynamic_cast<engine::RackInstance*> (created.get()))
    {
        track->pluginList.insertPlugin (created, juce::jmax (0, index));
        // The main instance stands in for the plug-in: it takes the track's signal in and returns
        // pair 0.
        setRackOutputPair (*instance, 0, true);
    }

    KALVO_LOG_INFO ("Bus split: wrapped '%s' in rack '%s' (%d output pins)", node->name.toRawUTF8(),
                    rack->getName().toRawUTF8(), rack->getNumOutputs());
    return rack;
}

engine::AudioTrack* OutputPairSplits::ensureOutputPairSplit (PluginNode* node, int pair, bool checkPairs)
{
    auto* edit = nodeTracks.getEdit();

    // Pair 0 is the main output, which plays on the node's own track and has no split.
    if (edit == nullptr || node == nullptr || pair <= 0)
        return nullptr;

    if (checkPairs && node->getExtraOutputPairCount() < pair)
    {
        KALVO_LOG_WARN ("Bus split: '%s' has no pair %d", node->name.toRawUTF8(), pair);
        return nullptr;
    }

    // Makes repeated calls harmless: a pair gets one split track, and its present routing is left
    // alone.
    if (auto* existing = findSplitTrack (node, pair))
        return existing;

    auto rack = ensurePluginRack (node);

    if (rack == nullptr)
        return nullptr;

    // Pair 1 needs 4 pins and pair 2 needs 6. This check also covers callers that pass checkPairs
    // as false.
    const auto pins = rack->getNumAudioOutputPins();

    if (pins < 2 * pair + 2)
    {
        KALVO_LOG_WARN ("Bus split: rack for '%s' has %d audio output pins, pair %d needs %d", node->name.toRawUTF8(),
                        pins, pair, 2 * pair + 2);
        return nullptr;
    }

    auto* track = edit->insertNewAudioTrack();

    if (track == nullptr)
    {
        KALVO_LOG_WARN ("Bus split: failed to create track for '%s' pair %d", node->name.toRawUTF8(), pair);
        return nullptr;
    }

    track->setName (makeSplitTrackName (*node, pair));
    auto created = edit->getPluginCache().createPluginFromState (engine::RackInstance::create (*rack));
    auto* instance = dynamic_cast<engine::RackInstance*> (created.get());

    if (instance == nullptr)
    {
        KALVO_LOG_WARN ("Bus split: failed to create rack instance for pair %d", pair);
        // The track already bears the split name, so if it stayed, the next call would find it and
        // return a track that plays nothing.
        edit->deleteTrack (track);
        return nullptr;
    }

    track->pluginList.insertPlugin (created, 0);
    // No inputs here, since the main instance already feeds the shared rack.
    setRackOutputPair (*instance, pair, false);
    // A starting route only; restoreOutputPairSplits may send the track elsewhere afterwards.
    outputs.applyTrackOutputRouting (track);
    KALVO_LOG_INFO ("Bus split: created '%s' (pair %d) - rack pins %d/%d", track->getName().toRawUTF8(), pair,
                    instance->getLeftOutputPin(), instance->getRightOutputPin());
    return track;
}

//==============================================================================
engine::AudioTrack* OutputPairSplits::findSplitTrack (const CompositionNode* node, int pair) const
{
    auto* edit = nodeTracks.getEdit();

    if (edit == nullptr || node == nullptr)
        return nullptr;

    // The whole name must match, so a split track that gets renamed is no longer found and a later
    // ensureOutputPairSplit makes another.
    const auto name = makeSplitTrackName (*node, pair);

    for (auto* track : edit->getAudioTracks())
        if (track->getName() == name)
            return track;

    return nullptr;
}

PluginNode* OutputPairSplits::findNodeForSplitTrack (const engine::AudioTrack* track) const
{
    if (! isSplitTrack (track))
        return nullptr;

    // "~Split 1f04ab9c 3/4" gives the key "1f04ab9c".
    const auto key =
        track->getName().substring ((int) std::strlen (splitPrefix)).upToFirstOccurrenceOf (" ", false, false);

    // Every string starts with an empty one, so without this check the first plug-in node would be
    // returned.
    if (key.isEmpty())
        return nullptr;

    for (auto& node : graph.getNodes())
        if (auto* plugin = node->asPluginNode(); plugin != nullptr && plugin->idString.startsWith (key))
            return plugin;

    return nullptr;
}

engine::AudioTrack* OutputPairSplits::findTrackForNodeOutput (CompositionNode* node, int outputPort) const
{
    return findTrackForNodeOutput (node, outputPort, 0);
}

engine::AudioTrack* OutputPairSplits::findTrackForNodeOutput (CompositionNode* node, int outputPort, int depth) const
{
    if (node == nullptr || depth > maxWalkDepth)
        return nullptr;

    // An extra pair without a split track gives null; it does not fall back to the node's own
    // track, which carries other audio.
    if (auto* plugin = node->asPluginNode())
        if (const auto pair = pairOfOutputPort (*plugin, outputPort); pair > 0)
            return findSplitTrack (plugin, pair);

    if (node->getType() == NodeType::groupOutput)
    {
        // Follows the group output back to what feeds it, through nested groups if need be.
        // Sources without a track are passed over, and the first one with a track decides.
        for (auto [source, port] :
             trackPlugins.resolveMixerChannelSources ({ node->getId(), juce::Uuid::null(), outputPort, 0 }))
            if (auto* track = findTrackForNodeOutput (source, port, depth + 1))
                return track;

        return nullptr;
    }

    return nodeTracks.findTrackForNode (node);
}

//==============================================================================
void OutputPairSplits::removeOutputPairSplit (CompositionNode* node, int pair)
{
    auto* edit = nodeTracks.getEdit();

    if (edit == nullptr || node == nullptr)
        return;

    auto* track = findSplitTrack (node, pair);

    if (track == nullptr)
        return;

    {
        // The inner scope ends the inhibitor before ensureContextAllocated runs, so both edits
        // lead to one rebuild of the playback graph.
        const engine::TransportControl::ReallocationInhibitor inhibitor (edit->getTransport());
        // Must come before the deletion, while the track can still be used to find the sidechains
        // it feeds.
        sidechains.clearSidechainsFedBy (track);
        edit->deleteTrack (track);
    }

    edit->getTransport().ensureContextAllocated (true);
}

void OutputPairSplits::removeSplitsOf (PluginNode& node)
{
    auto* edit = nodeTracks.getEdit();

    if (edit == nullptr)
        return;

    const auto prefix = splitNamePrefixFor (node);

    for (auto* track : edit->getAudioTracks())
    {
        if (! track->getName().startsWith (prefix))
            continue;

        sidechains.clearSidechainsFedBy (track);
        edit->deleteTrack (track);
    }

    // The rack goes last, once the split tracks holding instances of it are deleted.
    if (auto* plugin = node.getPlugin())
        if (auto* rack = plugin->getOwnerRackType())
            edit->removeRackType (rack);
}

void OutputPairSplits::restoreOutputPairSplits()
{
    auto* edit = nodeTracks.getEdit();

    if (edit == nullptr)
        return;

    for (auto& n : graph.getNodes())
    {
        auto* node = n->asPluginNode();

        if (node == nullptr || node->getTrack() == nullptr)
            continue;

        // A set, so a pair with several connections is handled once, in ascending order.
        std::set<int> pairs;

        for (const auto& c : node->outputConnections)
            if (const auto pair = pairOfOutputPort (*node, c.sourcePort); pair > 0)
                pairs.insert (pair);

        for (auto pair : pairs)
        {
            // The pair is taken from an existing connection, so the plug-in's own pair count is
            // not asked; the rack's pins still decide.
            auto* track = ensureOutputPairSplit (node, pair, false);

            if (track == nullptr)
                continue;

            // A track has one output, so the first connection of this pair whose target node
            // exists settles the route and the loop stops. A target without a track leaves the
            // split on its default routing.
            for (const auto& c : node->outputConnections)
            {
                auto* target = pairOfOutputPort (*node, c.sourcePort) == pair ? graph.findNode (c.targetId) : nullptr;

                if (target == nullptr)
                    continue;

                if (auto* targetTrack = nodeTracks.findTrackForNode (target))
                    outputs.routeTrackTo (track, targetTrack);
                else
                    outputs.applyTrackOutputRouting (track);

                break;
            }

            // A restored split is audible whatever mute state it had before.
            track->setMute (false);
            KALVO_LOG_INFO ("Restored output pair %d split for '%s'", pair, node->name.toRawUTF8());
        }
    }

    // Called once after all nodes, so the playback graph is brought up to date for all the new
    // tracks together.
    edit->getTransport().ensureContextAllocated (true);
}

} // namespace kalvo
