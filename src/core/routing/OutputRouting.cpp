/*
 * Decides where the sound of the edit's tracks goes: into another track, to a hardware output
 * pair, or through the master track to the default device. Routes are derived from the node
 * graph's connections: wiring and unwiring calls change them and the mute states, and tracks
 * without a way to the Mixer are parked muted. applyTrackOutputRouting is the common fallback,
 * which takes a usable hardware pair first and the master otherwise. The master and bus return
 * tracks are found or created by name and kept as cached pointers that the getters check again on
 * use. Calls that report removed connections expect the graph to be without them already, since
 * they judge by what is left.
 */
#include "core/routing/OutputRouting.h"

#include "audio/mastering/MasteringChainPlugin.h"
#include "base/Logger.h"
#include "base/ReportOnce.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"
#include "core/project/PlaybackRebuildRequester.h"
#include "core/routing/MidiEffectHost.h"
#include "core/routing/MidiTaps.h"
#include "core/routing/OutputPairSplits.h"
#include "core/tracks/NodeTrackPlugins.h"
#include "core/tracks/NodeTracks.h"
#include "composition/nodes/NodeGraph.h"
#include "engine/Edit.h"
#include "engine/Engine.h"
#include "core/tracks/PluginNodeFactory.h"
#include "engine/plugins/AuxReturnPlugin.h"
#include "engine/plugins/ExternalPlugin.h"
#include "engine/plugins/VolumeAndPanPlugin.h"

#include <algorithm>

namespace kalvo
{

namespace
{
// Bounds the recursion of the Mixer search, so that connections forming a loop cannot keep it
// going.
constexpr int maxPathDepth = 16;
constexpr const char* masteringChainType = MasteringChainPlugin::xmlTypeName;

// Both ends of a group are passed straight through by the path search, whichever port the
// connection enters.
bool isGroupTerminal (const CompositionNode& n)
{
    return n.getType() == NodeType::groupInput || n.getType() == NodeType::groupOutput;
}

PluginNode* asPluginNode (CompositionNode* node) { return node != nullptr ? node->asPluginNode() : nullptr; }
}

juce::String formatOutputPairChannels (int pair)
{
    // Pairs count from 0 and channels from 1: pair 0 gives "1/2" and pair 2 gives "5/6".
    return juce::String (2 * pair + 1) + "/" + juce::String (2 * pair + 2);
}

juce::String formatOutputPairLabel (int pair)
{
    return pair > 0 ? "Out " + formatOutputPairChannels (pair) : juce::String ("Main");
}

//==============================================================================
OutputRouting::OutputRouting (NodeGraph& g, NodeTracks& t, PlaybackRebuildRequester& r, NodeTrackPlugins& plugins,
                              MidiTaps& taps, OutputPairSplits& s, Metronome& m)
    : graph (g), nodeTracks (t), rebuilds (r), trackPlugins (plugins), midiTaps (taps), splits (s), metronome (m)
{
}

// Takes the listener off the device manager, which would otherwise call a destroyed object. The
// engine behind nodeTracks must still exist here if devices are being followed.
OutputRouting::~OutputRouting() { followDeviceChanges (false); }

void OutputRouting::followDeviceChanges (bool shouldFollow)
{
    // Keeps adding and removing the listener balanced, so repeated calls and the one from the
    // destructor do nothing when the state already matches.
    if (shouldFollow == followingDevices)
        return;

    followingDevices = shouldFollow;
    auto& devices = nodeTracks.getEngine().getDeviceManager();

    if (shouldFollow)
        devices.addChangeListener (this);
    else
        devices.removeChangeListener (this);
}

void OutputRouting::forgetTracks() noexcept
{
    // Drops the pointers without touching the tracks. The ensure methods find them again by name.
    masterTrack = nullptr;
    busReturnTracks[0] = busReturnTracks[1] = nullptr;
}

void OutputRouting::trackDeleted (const engine::AudioTrack* track) noexcept
{
    if (track == masterTrack)
        masterTrack = nullptr;
}

//==============================================================================
engine::AudioTrack* OutputRouting::getMasterTrack() const
{
    // The cached pointer may outlive its place in the edit, so it is checked on every call.
    // Callers get null then and must cope with it; applyTrackOutputRouting falls back to the
    // default device.
    return nodeTracks.isEditTrack (masterTrack) ? masterTrack : nullptr;
}

engine::AudioTrack* OutputRouting::getBusReturnTrack (int bus) const
{
    // There are two buses, 0 and 1. Any other number gives null before the array is indexed.
    if (bus < 0 || bus > 1)
        return nullptr;

    return nodeTracks.isEditTrack (busReturnTracks[bus]) ? busReturnTracks[bus] : nullptr;
}

// Can be called repeatedly: an existing master is adopted by name, and only a missing one is
// created. Both ways end by wiring the metronome and ensuring the bus returns, but a failed
// creation returns before that.
void OutputRouting::ensureMasterTrack()
{
    auto* edit = nodeTracks.getEdit();

    if (edit == nullptr)
        return;

    // Taken before a master is created, so the list holds the tracks that may have to be moved
    // over to it.
    const auto tracks = edit->getAudioTracks();
    auto& cache = edit->getPluginCache();

    // Until the mastering chain type is registered, that is no fault of the project: said once.
    const bool chainAvailable = nodeTracks.getEngine().getPluginManager().isBuiltInType (masteringChainType);
    // Static, so the message comes once for the whole process and not once per edit. The test of
    // chainAvailable stands first, so shouldReport is not even asked while the type is there.
    static ReportOnce noMasteringChainYet;

    if (! chainAvailable && noMasteringChainYet.shouldReport())
        KALVO_LOG_INFO ("No mastering chain yet: the master track plays without one");

    // Returns true only if a chain really went in, which picks the log message further down. The
    // track is left as it was when the type is missing or the plugin cannot be made.
    const auto insertChain = [&cache, chainAvailable] (engine::AudioTrack& track)
    {
        if (! chainAvailable)
            return false;

        auto chain = cache.createNewPlugin (masteringChainType, {});

        if (chain == nullptr)
            return false;

        const auto count = track.pluginList.size();
        // With two or more plugins the chain goes in just before the last one: 4 plugins give
        // index 3, 2 give index 1. With none or one it goes to the front.
        track.pluginList.insertPlugin (chain, count >= 2 ? count - 1 : 0);

        // A new chain starts bypassed; it still runs, for the metronome and the meters.
        if (auto* mastering = kindCast<MasteringChainPlugin> (chain.get()))
            mastering->setBypassed (true);
        else
            chain->setEnabled (false);

        return true;
    };

    engine::AudioTrack* found = nullptr;

    for (auto* t : tracks)
    {
        // The first track with this name wins; a second one of the same name is ignored.
        if (t->getName() == masterTrackName)
        {
            found = t;
            break;
        }
    }

    if (found != nullptr)
    {
        masterTrack = found;

        if (found->pluginList.findFirstPluginOfType (masteringChainType) != nullptr)
            KALVO_LOG_INFO ("Found existing ~Master track with MasteringChainPlugin");
        else if (insertChain (*found))
            KALVO_LOG_INFO ("Inserted MasteringChainPlugin on existing ~Master track");
    }
    else
    {
        auto* created = edit->insertNewAudioTrack();

        if (created == nullptr)
        {
            KALVO_LOG_WARN ("Failed to create ~Master track");
            return;
        }

        created->setName (masterTrackName);
        // Must be set before the loop below, because applyTrackOutputRouting asks getMasterTrack
        // for its destination. With no master known, the tracks would be sent to the default
        // device again.
        masterTrack = created;
        // The master is the end of the line: other tracks feed it, and it alone has to reach the
        // device.
        created->getOutput().setOutputToDefaultDevice();
        const auto withChain = insertChain (*created);

        // Moves only tracks that play straight to a device. One that already feeds another track
        // keeps that route, and names starting with "~" are left out as internal tracks. A track
        // whose node asks for a usable hardware pair goes there and not to the master.
        for (auto* t : tracks)
            if (t != created && ! t->getName().startsWith ("~") && t->getOutput().outputsToDevice())
                applyTrackOutputRouting (t);

        edit->getTransport().ensureContextAllocated (true);
        if (withChain)
            KALVO_LOG_INFO ("Created ~Master track with MasteringChainPlugin");
        else if (chainAvailable)
            KALVO_LOG_WARN ("Created ~Master track without a MasteringChainPlugin");
        else
            KALVO_LOG_INFO ("Created ~Master track");
    }

    // Done for found and new masters alike, so a chain that came with the edit gets the metronome
    // too.
    if (auto* chain = getMasteringChain())
        chain->setMetronome (&metronome);

    // Comes last because the returns need a master to be routed to.
    ensureBusReturnTracks();
}

MasteringChainPlugin* OutputRouting::getMasteringChain() const
{
    auto* master = getMasterTrack();
    return master != nullptr ? master->pluginList.findFirstPluginOfType<MasteringChainPlugin>() : nullptr;
}

// Looks up or creates both return tracks, and a master first if there is none.
void OutputRouting::ensureBusReturnTracks()
{
    auto* edit = nodeTracks.getEdit();

    if (edit == nullptr)
        return;

    // The two ensure methods call each other. ensureMasterTrack stores the master before it calls
    // back, so the second entry goes past this test, and returning here keeps the work from being
    // done twice.
    if (getMasterTrack() == nullptr)
    {
        ensureMasterTrack(); // comes back here
        return;
    }

    const auto tracks = edit->getAudioTracks();

    for (int bus = 0; bus < 2; ++bus)
        ensureBusReturnTrack (bus, tracks);

    edit->getTransport().ensureContextAllocated (true);
}

// Expects an open edit and a bus of 0 or 1; the caller has seen to both, and neither is checked
// again here.
void OutputRouting::ensureBusReturnTrack (int bus, const juce::Array<engine::AudioTrack*>& tracks)
{
    auto* edit = nodeTracks.getEdit();
    const juce::String name (busReturnTrackNames[bus]);
    auto& cache = edit->getPluginCache();

    for (auto* t : tracks)
    {
        if (t->getName() != name)
            continue;

        // Cached before the plugin is looked at, so a track that needs repair below is still the
        // one used for this bus.
        busReturnTracks[bus] = t;
        auto* aux = t->pluginList.findFirstPluginOfType<engine::AuxReturnPlugin>();

        if (aux == nullptr)
        {
            KALVO_LOG_WARN ("%s: missing AuxReturnPlugin  -  inserting", name.toRawUTF8());
            auto created = cache.createNewPlugin (engine::AuxReturnPlugin::xmlTypeName, {});
            // At the front of the list, so the plugins after it process what the bus returns.
            t->pluginList.insertPlugin (created, 0);

            if (auto* r = kindCast<engine::AuxReturnPlugin> (created.get()))
                r->setBusNumber (bus);
        }
        else if (aux->getBusNumber() != bus)
        {
            KALVO_LOG_WARN ("%s: AuxReturnPlugin has bus %d, expected %d  -  fixing", name.toRawUTF8(),
                            aux->getBusNumber(), bus);
            // Sends and returns meet by bus number, so a return with the wrong one would play the
            // other bus. A track for bus 1 whose plugin says 0 is set to 1 here.
            aux->setBusNumber (bus);
        }

        KALVO_LOG_INFO ("Found existing %s track (muted=%s)", name.toRawUTF8(), t->isMuted() ? "yes" : "no");
        // A found track keeps its output and mute state, for instance a route into an effect. Only
        // a track created below is given a route.
        return;
    }

    auto* created = edit->insertNewAudioTrack();

    if (created == nullptr)
    {
        KALVO_LOG_WARN ("Failed to create %s track", name.toRawUTF8());
        return;
    }

    busReturnTracks[bus] = created;
    created->setName (name);

    auto plugin = cache.createNewPlugin (engine::AuxReturnPlugin::xmlTypeName, {});

    if (plugin != nullptr)
    {
        created->pluginList.insertPlugin (plugin, 0);
        auto* aux = kindCast<engine::AuxReturnPlugin> (plugin.get());

        if (aux != nullptr)
            aux->setBusNumber (bus);

        KALVO_LOG_INFO ("  AuxReturn bus %d: actual busNum=%d enabled=%s", bus,
                        aux != nullptr ? aux->getBusNumber() : -1, plugin->isEnabled() ? "yes" : "no");
    }
    else
    {
        KALVO_LOG_WARN ("Failed to create AuxReturnPlugin for bus %d", bus);
    }

    // A return that belongs to no node counts as pair 0, so this sends it to the master. It stays
    // there until a bus connection leads it into an effect.
    applyTrackOutputRouting (created);

    KALVO_LOG_INFO ("Plugin chain on '%s':", name.toRawUTF8());

    for (int i = 0; i < created->pluginList.size(); ++i)
        KALVO_LOG_INFO ("  [%d] %s", i, created->pluginList[i]->getName().toRawUTF8());

    KALVO_LOG_INFO ("Created %s track with AuxReturnPlugin (bus %d)", name.toRawUTF8(), bus);
}

//==============================================================================
int OutputRouting::getTrackHardwarePair (const engine::AudioTrack& track) const
{
    // A result of 0 means the main mix. A split track carries one output pair of a plugin, so its
    // hardware pair is looked up per plugin pair and not taken from the node as a whole.
    if (isSplitTrack (&track))
    {
        auto* node = splits.findNodeForSplitTrack (&track);

        if (node == nullptr)
            return 0;

        const auto pair = getSplitTrackPair (&track);

        if (pair == 0)
            return node->outputBus;

        // No entry means main mix. With pairOutputs holding 2 -> 3, the split of plugin pair 2
        // plays on hardware pair 3, while the split of pair 1 gives 0.
        const auto entry = node->pairOutputs.find (pair);
        return entry != node->pairOutputs.end() ? entry->second : 0;
    }

    if (auto* node = nodeTracks.findNodeForTrack (&track))
        return node->outputBus;

    return 0;
}

// Gives a track its default route: the hardware pair its node asks for if that can play now, else
// the master, else the default device. The wish stored in the node is not changed by a fallback,
// so the same call finds the pair again once the device is back. It overwrites track-to-track
// routes, so callers check first whether one has to stay.
void OutputRouting::applyTrackOutputRouting (engine::AudioTrack* track)
{
    if (track == nullptr || nodeTracks.getEdit() == nullptr)
        return;

    const auto pair = getTrackHardwarePair (*track);

    if (auto* device = findOutputDeviceForPair (pair))
    {
        auto& devices = nodeTracks.getEngine().getDeviceManager();
        // The default device is reached through the master, so a pair that turns out to be that
        // device is not used directly.
        auto usable = device != devices.getDefaultWaveOutDevice() && device->isEnabled();

        // Without an open device there are no channels to check, and the enabled state alone
        // decides.
        if (usable)
            if (auto* open = devices.getCurrentAudioDevice())
            {
                const auto active = open->getActiveOutputChannels();
                // Both sides must be open. A channel number above those in the set reads as false,
                // so a smaller interface sends the track to the master.
                usable = active[device->getLeftChannel()] && active[device->getRightChannel()];
            }

        if (usable)
        {
            track->getOutput().setOutputToDeviceID (device->getDeviceID());
            return;
        }
    }

    auto* master = getMasterTrack();

    // The master must not feed itself, so for the master track this ends at the default device.
    if (master != nullptr && master != track)
        track->getOutput().setOutputToTrack (master);
    else
        track->getOutput().setOutputToDefaultDevice();
}

void OutputRouting::routeTrackTo (engine::AudioTrack* track, engine::AudioTrack* destination)
{
    // A null on either side or a track routed into itself leaves the present route as it is.
    if (track == nullptr || destination == nullptr || track == destination)
        return;

    track->getOutput().setOutputToTrack (destination);
}

engine::WaveOutputDevice* OutputRouting::findOutputDeviceForPair (int pair) const
{
    // Pair 0 is the main mix and has no device of its own here, so null is the expected answer for
    // it.
    if (pair < 1 || pair > maxHardwarePair)
        return nullptr;

    // Device channels count from 0, so pair 1 is the stereo device whose left channel is 2, shown
    // to the user as 3/4. Mono devices never match.
    for (auto* device : nodeTracks.getEngine().getDeviceManager().getWaveOutputDevices())
        if (device->getNumChannels() == 2 && device->getLeftChannel() == 2 * pair)
            return device;

    return nullptr;
}

bool OutputRouting::hasMultipleOutputs() const { return findOutputDeviceForPair (1) != nullptr; }

bool OutputRouting::isOutputPairAvailable (int pair) const
{
    // Says only that the pair exists, not that it is enabled or its channels open.
    // applyTrackOutputRouting checks that separately and may still choose the master.
    return pair == 0 || findOutputDeviceForPair (pair) != nullptr;
}

juce::String OutputRouting::getOutputPairName (int pair) const
{
    if (pair <= 0)
        return "Main mix (mastered)";

    if (auto* device = findOutputDeviceForPair (pair))
        return device->getName();

    // The pair's device is not present, so the name is built from the number: pair 1 reads "Out
    // 3/4".
    return formatOutputPairLabel (pair);
}

// Makes a pair playable in two steps: it opens the channels on the audio device, then enables the
// stereo outputs that use them. Channels are only ever added, so what was open stays open.
void OutputRouting::openOutputChannels (int pair)
{
    auto& devices = nodeTracks.getEngine().getDeviceManager();
    auto* device = devices.getCurrentAudioDevice();

    if (pair <= 0 || device == nullptr)
        return;

    auto setup = devices.deviceManager.getAudioDeviceSetup();
    auto channels = setup.outputChannels;
    const auto available = device->getOutputChannelNames().size();
    // Pair 2 needs channels 0 to 5, which is 6. On a device with 4 outputs only those 4 are asked
    // for.
    const auto wanted = std::min (2 * pair + 2, available);

    for (int c = 0; c < wanted; ++c)
        channels.setBit (c);

    // Fills gaps below the highest open channel: with 0 to 3 and 7 open, 4 to 6 are opened as
    // well.
    for (int c = 0; c < channels.getHighestBit(); ++c)
        channels.setBit (c);

    // Applying a setup can restart the device and interrupt the sound, so it is done only if a
    // channel was really added.
    if (channels != setup.outputChannels)
    {
        // While this flag is set, JUCE ignores the channel list and opens the device's defaults.
        setup.useDefaultOutputChannels = false;
        setup.outputChannels = channels;
        KALVO_LOG_INFO ("Multi-out: opening output channels 0..%d on '%s'", channels.getHighestBit(),
                        device->getName().toRawUTF8());
        devices.deviceManager.setAudioDeviceSetup (setup, true);
    }

    // Looked up only now, after the setup has changed, because the list of outputs may have
    // changed with it. Lower pairs are enabled too, not just the one asked for.
    for (int n = 1; n <= std::min (pair, maxHardwarePair); ++n)
        if (auto* out = findOutputDeviceForPair (n))
            if (! out->isEnabled())
                out->setEnabled (true);
}

void OutputRouting::setNodeOutputPair (CompositionNode* node, int pair)
{
    if (node == nullptr || pair == node->outputBus)
        return;

    // 0 stands for the main mix, so negative pairs are stored as 0.
    node->outputBus = std::max (pair, 0);
    // "Mute FX sends on aux out" depends on the output.
    trackPlugins.reapplyBusSendLevels (node);

    // Has to come before the routing below, which rejects a pair whose device is disabled or whose
    // channels are closed.
    if (pair > 0)
        openOutputChannels (pair);

    if (auto* track = nodeTracks.findTrackForNode (node))
    {
        auto* destination = track->getOutput().getDestinationTrack();

        // A track that feeds another one, such as an effect's, keeps doing so. The new pair is
        // stored in the node and takes effect when the track next gets its default route.
        if (track->getOutput().outputsToDevice() || destination == getMasterTrack())
        {
            applyTrackOutputRouting (track);
            rebuilds.rebuildPlaybackGraph();
        }
    }

    graph.markChanged();
}

// outputPair is the plugin's own output and hardwarePair the place it plays to. Plugin pair 0 is
// the main output and is kept in the node's outputBus; the others are kept in pairOutputs.
void OutputRouting::setNodeOutputRouting (CompositionNode* node, int outputPair, int hardwarePair)
{
    if (node == nullptr)
        return;

    if (outputPair <= 0)
    {
        setNodeOutputPair (node, hardwarePair);
        return;
    }

    auto* plugin = node->asPluginNode();

    if (plugin == nullptr)
        return;

    auto& map = plugin->pairOutputs;
    // Asks count first, because reading a missing key with [] would add an entry to the map.
    const auto current = map.count (outputPair) != 0 ? map[outputPair] : 0;

    if (current == hardwarePair)
        return;

    if (hardwarePair > 0)
    {
        map[outputPair] = hardwarePair;
        openOutputChannels (hardwarePair);
    }
    else
    {
        // Main mix is stored as a missing entry, which getTrackHardwarePair reads back as 0.
        map.erase (outputPair);
    }

    // There may be no split track yet. The map entry is kept all the same and is read when a split
    // made later gets its default route.
    if (auto* split = splits.findSplitTrack (node, outputPair))
    {
        auto* destination = split->getOutput().getDestinationTrack();

        if (split->getOutput().outputsToDevice() || destination == getMasterTrack())
            applyTrackOutputRouting (split);
    }

    rebuilds.rebuildPlaybackGraph();
    graph.markChanged();
}

// Needs the track still alive and still linked to its node, since both are read here. Tracks that
// fed it get their default route, and are muted if their node has no other way to the Mixer.
void OutputRouting::rerouteTracksFeeding (engine::AudioTrack* deletedTrack)
{
    auto* edit = nodeTracks.getEdit();

    if (deletedTrack == nullptr || edit == nullptr)
        return;

    for (auto* t : edit->getAudioTracks())
    {
        if (t == deletedTrack || t->getOutput().getDestinationTrack() != deletedTrack)
            continue;

        // The way through the node whose track goes does not count.
        auto* owner = nodeTracks.findNodeForTrack (t);
        // If A feeds the Mixer only through the deleted B, B is left out of the search and A is
        // parked. A second connection from A to the Mixer keeps it playing. A track without a node
        // is never parked.
        const auto parked =
            owner != nullptr && ! hasPathToMixerAvoiding (owner, nodeTracks.findNodeForTrack (deletedTrack), 0);

        // A parked track is given a route as well, so unmuting is enough to hear it later. The
        // mute is set either way, so a track that still has a path is unmuted here.
        applyTrackOutputRouting (t);
        t->setMute (parked);
        KALVO_LOG_INFO ("Track '%s' fed the deleted track '%s': %s", t->getName().toRawUTF8(),
                        deletedTrack->getName().toRawUTF8(),
                        parked ? "parked muted (no path to the Mixer)" : "routed to master");
    }
}

void OutputRouting::rerouteLegacyOutputDevices()
{
    auto* edit = nodeTracks.getEdit();

    if (edit == nullptr)
        return;

    auto& devices = nodeTracks.getEngine().getDeviceManager();

    for (auto* t : edit->getAudioTracks())
    {
        auto& output = t->getOutput();

        if (! output.outputsToDevice())
            continue;

        const auto id = output.getDeviceID();

        // Ids that still lead to a device need nothing, nor do empty ones or the default.
        if (id.isEmpty() || id == engine::TrackOutput::defaultDeviceID
            || devices.findWaveOutputDeviceForID (id) != nullptr)
            continue;

        // Other unknown ids are left alone; only this older form of id is replaced by the default
        // route.
        if (id.startsWith ("out_"))
        {
            KALVO_LOG_INFO ("Re-routing '%s' from pre-3.5 output device id %s", t->getName().toRawUTF8(),
                            id.toRawUTF8());
            applyTrackOutputRouting (t);
        }
    }
}

// Runs when the device manager reports a change. Tracks that want a hardware pair move onto it
// when it has appeared and fall back to the master when it has gone.
void OutputRouting::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto* edit = nodeTracks.getEdit();

    if (edit == nullptr)
        return;

    auto any = false;

    for (auto* t : edit->getAudioTracks())
    {
        if (t == getMasterTrack())
            continue;

        auto& output = t->getOutput();

        // A track feeding something other than the master was wired that way by a connection, and
        // a device change must not undo it.
        if (! output.outputsToDevice() && output.getDestinationTrack() != getMasterTrack())
            continue;

        if (isSplitTrack (t) ? splits.findNodeForSplitTrack (t) == nullptr : nodeTracks.findNodeForTrack (t) == nullptr)
            continue;

        // Pair 0 plays through the master whatever the hardware, so such tracks need no new route.
        if (getTrackHardwarePair (*t) > 0)
        {
            applyTrackOutputRouting (t);
            any = true;
        }
    }

    // One rebuild for the whole pass, and none if no track was touched.
    if (any)
        rebuilds.rebuildPlaybackGraph();
}

//==============================================================================
bool OutputRouting::hasPathToMixer (const CompositionNode* node, int depth) const
{
    return hasPathToMixerAvoiding (node, nullptr, depth);
}

// Searches forward along the connections, depth first, for a place where the node's sound is
// heard. Groups are passed through on any port and effects only by their audio input, so a
// sidechain or MIDI link is no path. The avoided node is treated as if it were gone; null avoids
// nothing.
bool OutputRouting::hasPathToMixerAvoiding (const CompositionNode* node, const CompositionNode* avoided,
                                            int depth) const
{
    // The start is depth 0 and nodes are still searched at depth 16. At 17 the branch counts as
    // having no path, which also ends loops.
    if (node == nullptr || depth > maxPathDepth)
        return false;

    for (const auto& c : node->outputConnections)
    {
        const auto* target = graph.findNode (c.targetId);

        if (target == nullptr || target == avoided)
            continue;

        if (isKind<MixerNode> (target))
            return true;

        if (isGroupTerminal (*target))
        {
            if (hasPathToMixerAvoiding (target, avoided, depth + 1))
                return true;

            continue;
        }

        if (auto* plugin = target->asPluginNode())
        {
            if (isAudioEffectInput (*plugin, c.targetPort) && hasPathToMixerAvoiding (target, avoided, depth + 1))
                return true;

            continue;
        }

        // A node that captures audio itself counts as an end of the path, just as the Mixer does.
        if (target->capturesAudioInput())
            return true;
    }

    return false;
}

// Looks one step ahead only, on any Mixer port. A source that reaches the Mixer through an effect
// gives false here and true in hasPathToMixer.
bool OutputRouting::feedsMixer (const CompositionNode& node) const
{
    return std::any_of (node.outputConnections.begin(), node.outputConnections.end(),
                        [this] (const Connection& c) { return isKind<MixerNode> (graph.findNode (c.targetId)); });
}

bool OutputRouting::isAudioEffectInput (const PluginNode& target, int targetPort)
{
    // Port 0 of an effect is its audio input; its sidechain and MIDI inputs follow.
    return target.effect && ! target.midiEffect && targetPort == 0;
}

// Puts the connections from source to target into effect on the tracks. Returns false if the link
// was dealt with as MIDI or consists only of extra output pairs, and true otherwise, as when the
// main output takes part.
bool OutputRouting::wirePluginSource (PluginNode& source, CompositionNode& target)
{
    // An instrument parked when its last Mixer channel went is bound again here (a MIDI
    // effect's plug-in may sit on its instrument's track).
    if (! source.midiEffect)
        bindOwnTrack (source);

    // A MIDI output takes port 1 and moves the extra pairs up by one. Port 3 is then pair 2;
    // without a MIDI output it is pair 3.
    const auto m = source.hasMidiOutPort() ? 1 : 0;

    if (m == 1)
    {
        for (const auto& c : source.outputConnections)
        {
            if (c.targetId == target.getId() && c.sourcePort == 1)
            {
                // The plug-in's MIDI goes on through its tap.
                midiTaps.updateMidiTap (&source);
                KALVO_LOG_INFO ("Wired MIDI out: %s -> %s", source.name.toRawUTF8(), target.name.toRawUTF8());
                return false;
            }
        }
    }

    auto mainSeen = false, pairSeen = false, pairWired = false;
    // A copy, so the loop does not depend on the source's own list staying unchanged while splits
    // are made.
    const auto connections = source.outputConnections;

    for (const auto& c : connections)
    {
        if (c.targetId != target.getId())
            continue;

        if (c.sourcePort == 0)
        {
            mainSeen = true;
            continue;
        }

        // Ports below the first extra pair carry no split, such as the MIDI port.
        if (c.sourcePort < 1 + m)
            continue;

        // Set before the split is asked for, so a failed split still counts as a pair connection
        // for the return value.
        pairSeen = true;
        const auto pair = c.sourcePort - m;
        auto* split = splits.ensureOutputPairSplit (&source, pair, true);

        if (split == nullptr)
            continue;

        // A target with a track of its own, such as an effect, takes the split directly. Otherwise
        // the split gets its default route, by the hardware pair chosen for it.
        if (auto* targetTrack = nodeTracks.findTrackForNode (&target))
            routeTrackTo (split, targetTrack);
        else
            applyTrackOutputRouting (split);

        if (isKind<MixerNode> (&target))
            trackPlugins.ensureMixerChannelPlugin (split);

        split->setMute (false);
        pairWired = true;
        KALVO_LOG_INFO ("Wired output pair %d: %s -> %s", pair, source.name.toRawUTF8(), target.name.toRawUTF8());
    }

    if (pairWired)
        nodeTracks.getEdit()->getTransport().ensureContextAllocated (true);

    if (pairSeen && ! mainSeen)
        return false;

    if (isKind<MixerNode> (&target))
    {
        if (auto* track = source.getTrack(); track != nullptr && track->isMuted())
            track->setMute (false);

        return true;
    }

    auto* effect = target.asPluginNode();

    // A MIDI effect has no sound to route, and a target that is no effect takes none through its
    // track.
    if (source.midiEffect || effect == nullptr || ! effect->effect)
        return true;

    // A parked or freshly loaded effect may have a plugin but no track set, and the route below
    // needs the track.
    bindOwnTrack (*effect);
    auto* sourceTrack = source.getTrack();
    auto* effectTrack = effect->getTrack();

    if (sourceTrack != nullptr && effectTrack != nullptr)
    {
        routeTrackTo (sourceTrack, effectTrack);

        // Unmutes only when the effect feeds the Mixer directly. For longer chains
        // prepareTracksForRebuild decides with the full path search.
        if (feedsMixer (*effect))
        {
            sourceTrack->setMute (false);
            effectTrack->setMute (false);
        }

        rebuilds.rebuildPlaybackGraph();
    }

    return true;
}

// Gives the node the track its plugin already sits on, which undoes the unbinding in
// parkUnmixedSource. A node that has a track, or has no plugin, stays as it is.
void OutputRouting::bindOwnTrack (PluginNode& node)
{
    if (node.getTrack() != nullptr || node.getPlugin() == nullptr)
        return;

    if (auto* owner = node.getPlugin()->getOwnerTrack())
    {
        // A tick may be delivering notes to the node.
        const juce::ScopedLock sl (graph.getGraphLock());
        node.setTrack (owner);
    }
}

// Finds the first effect, in connection order, whose audio input is fed from this port. It counts
// only if it has a track or bindOwnTrack can give it one, so callers should bind it before use.
PluginNode* OutputRouting::findEffectFedFrom (const CompositionNode& node, int sourcePort) const
{
    for (const auto& c : node.outputConnections)
        if (auto* effect = asPluginNode (graph.findNode (c.targetId)))
            if (c.sourcePort == sourcePort && isAudioEffectInput (*effect, c.targetPort)
                && (effect->getTrack() != nullptr
                    || (effect->getPlugin() != nullptr && effect->getPlugin()->getOwnerTrack() != nullptr)))
                return effect;

    return nullptr;
}

void OutputRouting::routeBusReturnInto (int bus, PluginNode& effect)
{
    auto* returnTrack = getBusReturnTrack (bus);
    KALVO_LOG_INFO ("Bus Out %d connection: busReturnTrack=%s", bus,
                    returnTrack != nullptr ? returnTrack->getName().toRawUTF8() : "NULL");

    if (returnTrack == nullptr)
        return;

    // Must come before the track is read, because the effect may not be bound yet.
    bindOwnTrack (effect);
    auto* effectTrack = effect.getTrack();

    if (effectTrack == nullptr)
    {
        KALVO_LOG_WARN ("  Effect node '%s' has no track!", effect.name.toRawUTF8());
        return;
    }

    KALVO_LOG_INFO ("  Routing: %s -> %s -> ~Master", returnTrack->getName().toRawUTF8(),
                    effectTrack->getName().toRawUTF8());
    KALVO_LOG_INFO ("  Effect track muted=%s, plugins:", effectTrack->isMuted() ? "yes" : "no");

    for (int i = 0; i < effectTrack->pluginList.size(); ++i)
        KALVO_LOG_INFO ("    [%d] %s", i, effectTrack->pluginList[i]->getName().toRawUTF8());

    // A send of the effect into the bus that feeds it would play back into itself.
    trackPlugins.removeBusSendPlugins (&effect, bus);
    routeTrackTo (returnTrack, effectTrack);
    effectTrack->setMute (false);

    // An effect that already plays into the next one of a chain keeps that route.
    auto* destination = effectTrack->getOutput().getDestinationTrack();

    // Only an effect with no destination track, or one going to the master, is routed anew.
    if (destination == nullptr || destination == getMasterTrack())
        applyTrackOutputRouting (effectTrack);

    rebuilds.rebuildPlaybackGraph();

    auto* device = returnTrack->getOutput().getOutputDevice();
    KALVO_LOG_INFO ("  Return track muted=%s, output=%s", returnTrack->isMuted() ? "yes" : "no",
                    device != nullptr ? device->getName().toRawUTF8() : "(track-to-track)");
}

// Mixer output ports 0 and 1 are the two buses. If both lead into the effect's audio input, both
// returns are routed to it.
void OutputRouting::wireBusEffect (const CompositionNode& mixer, PluginNode& effect)
{
    if (! effect.effect || effect.midiEffect || nodeTracks.getEdit() == nullptr)
        return;

    // Returns made only later, at play, would go straight to the master.
    ensureBusReturnTracks();

    for (const auto& c : mixer.outputConnections)
        if (c.targetId == effect.getId() && c.sourcePort >= 0 && c.sourcePort < 2
            && isAudioEffectInput (effect, c.targetPort))
            routeBusReturnInto (c.sourcePort, effect);
}

// Call this once the connections are gone from both nodes: the checks for remaining Mixer links
// and inputs read the graph as it is now. The removed list tells only what kind of link went.
void OutputRouting::connectionsRemoved (CompositionNode& source, CompositionNode& target,
                                        const std::vector<Connection>& removed)
{
    auto* effect = target.asPluginNode();
    std::vector<int> buses;
    auto mainOutIntoEffect = false;

    for (const auto& c : removed)
    {
        if (effect == nullptr || ! isAudioEffectInput (*effect, c.targetPort))
            continue;

        if (isKind<MixerNode> (&source) && c.sourcePort >= 0 && c.sourcePort < 2)
            buses.push_back (c.sourcePort);

        // Port 0 of a plugin is its main output; the extra pairs and MIDI do not move the source's
        // main track.
        mainOutIntoEffect = mainOutIntoEffect || (source.asPluginNode() != nullptr && c.sourcePort == 0);
    }

    if (! buses.empty())
        unwireBusEffect (source, *effect, buses);

    if (mainOutIntoEffect)
        unwireEffectSource (*source.asPluginNode(), *effect);

    auto* mixer = kindCast<MixerNode> (&target);

    if (mixer == nullptr)
        return;

    const auto channelCount = mixer->channelCount;
    // Mixer input ports below channelCount are channels and the rest are returns. With 8 channels,
    // port 7 is a channel and port 8 a return.
    const auto intoChannel = [channelCount] (const Connection& c) { return c.targetPort < channelCount; };

    // One remaining direct link to the Mixer is enough to leave the source alone.
    if (std::any_of (removed.begin(), removed.end(), intoChannel) && ! feedsMixer (source))
        parkUnmixedSource (source);

    // An effect whose return into the Mixer went, and which nothing feeds, falls silent.
    if (! std::all_of (removed.begin(), removed.end(), intoChannel))
        if (auto* returning = source.asPluginNode(); returning != nullptr && returning->inputConnections.empty())
            if (auto* track = returning->getTrack())
                track->setMute (true);
}

void OutputRouting::groupTerminalConnectionRemoved (CompositionNode& source)
{
    // Sends are kept as long as some path is left. This differs from losing the last Mixer
    // channel, where parkUnmixedSource is called even if a path through an effect remains.
    if (! hasPathToMixer (&source))
        parkUnmixedSource (source);
}

void OutputRouting::unwireBusEffect (const CompositionNode& mixer, PluginNode& effect, const std::vector<int>& buses)
{
    for (auto bus : buses)
    {
        auto* returnTrack = getBusReturnTrack (bus);

        // A return that no longer plays into this effect has been routed elsewhere and must not be
        // pulled away.
        if (returnTrack == nullptr || returnTrack->getOutput().getDestinationTrack() != effect.getTrack())
            continue;

        // A track has one destination, so a bus connected to two effects plays into one of them.
        // When that one goes, the next takes over; with none left the return gets its default
        // route again.
        if (auto* next = findEffectFedFrom (mixer, bus))
            routeBusReturnInto (bus, *next);
        else
            applyTrackOutputRouting (returnTrack);
    }

    // With another input left the effect stays audible, for instance when only one of two buses
    // was removed.
    if (effect.inputConnections.empty())
        if (auto* track = effect.getTrack())
            track->setMute (true);

    rebuilds.rebuildPlaybackGraph();
}

void OutputRouting::unwireEffectSource (PluginNode& source, PluginNode& effect)
{
    auto* sourceTrack = source.getTrack();

    // The source is moved only if it really played into this effect; a route to another effect
    // stays.
    if (sourceTrack != nullptr && sourceTrack->getOutput().getDestinationTrack() == effect.getTrack())
    {
        auto* next = findEffectFedFrom (source, 0);

        if (next != nullptr)
            bindOwnTrack (*next);

        if (next != nullptr && next->getTrack() != nullptr)
            routeTrackTo (sourceTrack, next->getTrack());
        else
            applyTrackOutputRouting (sourceTrack);
    }

    // The mute follows the paths that are left, so this can unmute the source as well as silence
    // it.
    if (sourceTrack != nullptr)
        sourceTrack->setMute (! hasPathToMixer (&source));

    // When both nodes share one track, the decision just made for the source stands.
    if (effect.inputConnections.empty())
        if (auto* track = effect.getTrack(); track != nullptr && track != sourceTrack)
            track->setMute (true);

    rebuilds.rebuildPlaybackGraph();
}

void OutputRouting::parkUnmixedSource (CompositionNode& source)
{
    // Done before the path check, so the sends go even if the source is still heard through an
    // effect and is not parked.
    trackPlugins.removeBusSendPlugins (&source);
    auto* plugin = source.asPluginNode();

    if (plugin == nullptr || plugin->getTrack() == nullptr || hasPathToMixer (plugin))
        return;

    // An effect it feeds, or its MIDI going on, still needs its notes.
    for (const auto& c : plugin->outputConnections)
        if (auto* target = asPluginNode (graph.findNode (c.targetId));
            (target != nullptr && target->effect) || (plugin->hasMidiOutPort() && c.sourcePort == 1))
            return;

    // Kept in a local because the node's own pointer is cleared below, while the track still has
    // to be muted.
    auto* track = plugin->getTrack();

    // An instrument is unbound so that notes stop reaching it; bindOwnTrack restores it when it is
    // wired again. An effect stays bound and is just muted.
    if (! plugin->effect)
    {
        // Notes a tick delivers from now on find no track and are dropped.
        const juce::ScopedLock sl (graph.getGraphLock());
        plugin->reset();
        plugin->setTrack (nullptr);
    }

    track->setMute (true);
    KALVO_LOG_INFO ("'%s' no longer reaches the Mixer: its track is muted", plugin->name.toRawUTF8());
    rebuilds.rebuildPlaybackGraph();
}

// Puts an instrument's track back on its default route and sets its mute by whether a path to the
// Mixer exists. Effects, MIDI effects and nodes without a track are left alone.
void OutputRouting::reparkInstrumentTrack (CompositionNode& feeder)
{
    auto* instrument = feeder.asPluginNode();

    if (instrument == nullptr || instrument->effect || instrument->midiEffect || instrument->getTrack() == nullptr)
        return;

    // A link into an effect, on any port, means that the track's route and mute belong to that
    // connection.
    for (const auto& c : instrument->outputConnections)
        if (auto* target = asPluginNode (graph.findNode (c.targetId)))
            if (target->effect)
                return;

    applyTrackOutputRouting (instrument->getTrack());
    instrument->getTrack()->setMute (! hasPathToMixer (instrument));
}

// Brings mutes and routes in line with the connections before playback is rebuilt. It requests no
// rebuild itself. firstAfterLoad adds steps meant for a freshly loaded edit.
void OutputRouting::prepareTracksForRebuild (bool firstAfterLoad)
{
    for (auto& node : graph.getNodes())
    {
        auto* plugin = node->asPluginNode();

        if (plugin == nullptr)
            continue;

        auto* track = plugin->getTrack();

        if (plugin->midiEffect)
        {
            // Only the holding track matters for a MIDI effect. It is left out when the effect has
            // a host instrument and the holding track is the very track it plays on.
            auto* holding = kindCast<engine::AudioTrack> (plugin->holdingTrack);

            // The holding track keeps running, silently.
            if (nodeTracks.isEditTrack (holding) && (plugin->hostInstrumentNodeId.isNull() || holding != track))
                MidiEffectHost::prepareHoldingTrack (holding);

            continue;
        }

        if (track == nullptr)
            continue;

        if (plugin->effect)
        {
            // Without inputs and without a direct Mixer link the effect is silenced. With inputs
            // and a path it is unmuted. In the remaining cases, such as inputs but no path, its
            // mute stays as it was.
            if (plugin->inputConnections.empty() && ! feedsMixer (*plugin) && ! track->isMuted())
            {
                KALVO_LOG_WARN ("Effect '%s' track was unexpectedly unmuted with no connections  -  re-muting",
                                plugin->name.toRawUTF8());
                track->setMute (true);
            }
            else if (! plugin->inputConnections.empty() && hasPathToMixer (plugin))
            {
                track->setMute (false);
            }

            continue;
        }

        // Switches external instruments on after loading, whatever state they were saved in.
        if (firstAfterLoad)
            if (auto* external = kindCast<engine::ExternalPlugin> (plugin->getPlugin()))
                external->setEnabled (true);

        auto decidedByEffect = false;

        // The first link into an effect's audio input settles the matter, and the track's route
        // stays untouched. The track is unmuted if there is a path but never muted here.
        for (const auto& c : plugin->outputConnections)
        {
            auto* target = asPluginNode (graph.findNode (c.targetId));

            if (target != nullptr && target->effect && isAudioEffectInput (*target, c.targetPort))
            {
                if (hasPathToMixer (plugin))
                    track->setMute (false);

                decidedByEffect = true;
                break;
            }
        }

        if (! decidedByEffect && hasPathToMixer (plugin))
        {
            // A track already playing to a device keeps it; one feeding a track gets its default
            // route again.
            if (! track->getOutput().outputsToDevice())
                applyTrackOutputRouting (track);

            // Only after loading, so a mute set later on an instrument that feeds no effect
            // survives the following rebuilds.
            if (firstAfterLoad && track->isMuted())
            {
                KALVO_LOG_WARN ("Plugin '%s' track was muted  -  unmuting", plugin->name.toRawUTF8());
                track->setMute (false);
            }
        }
    }
}

} // namespace kalvo
