#include "core/project/ProjectReconnection.h"

#include "base/Logger.h"
#include "composition/nodes/GroupNode.h"
#include "composition/sampling/Granular.h"
#include "composition/sampling/LibraryWaves.h"
#include "composition/plugins/InternalInstrumentState.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "composition/patterns/Rhythm.h"
#include "composition/patterns/Sequencer.h"
#include "composition/sampling/Slicer.h"
#include "composition/transformers/Transformer.h"
#include "composition/sampling/Waveform.h"
#include "core/persistence/EditEmbedding.h"
#include "core/project/KalvoProject.h"
#include "core/song/SongController.h"
#include "engine/plugins/ExternalPlugin.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "engine/plugins/VolumeAndPanPlugin.h"

#include <memory>

namespace kalvo
{

namespace
{
const char* yesNo (bool b) { return b ? "yes" : "no"; }

const juce::Identifier endToEndProperty ("endToEnd");
constexpr const char* midiEffectTrackSuffix = " [MIDI FX]";

std::vector<PluginNode*> pluginNodesOf (const KalvoProject& project)
{
    std::vector<PluginNode*> result;

    for (const auto& node : project.getNodes())
        if (auto* plugin = node->asPluginNode())
            result.push_back (plugin);

    return result;
}

bool isTrackDefaultPlugin (const juce::String& type)
{
    return type == engine::VolumeAndPanPlugin::xmlTypeName || type == engine::LevelMeterPlugin::xmlTypeName;
}

bool isSampleNode (const CompositionNode& node) { return isKind<SampleSourceNode> (&node); }

bool hostsExternalPlugin (const engine::AudioTrack& track)
{
    for (auto* plugin : track.pluginList)
        if (isKind<engine::ExternalPlugin> (plugin))
            return true;

    return false;
}
}

ProjectReconnection::ProjectReconnection (KalvoProject& p) : project (p) {}

//==============================================================================
void ProjectReconnection::reconnectNodesAfterLoad()
{
    project.resetUnrestoredSampleCount();
    project.markNodeBindingsChanged();

    auto* edit = project.getEdit();
    std::unique_ptr<engine::TransportControl::ReallocationInhibitor> inhibitor;
    const auto wasBatchRewiring = project.isBatchRewiring();

    if (edit != nullptr)
    {
        edit->getTransport().freePlaybackContext();
        inhibitor = std::make_unique<engine::TransportControl::ReallocationInhibitor> (edit->getTransport());
        project.setBatchRewiring (true);
        project.ensureMasterTrack();
    }

    openNeededOutputs();
    rebuildInputConnections();
    reconnectPluginNodes();

    project.getModulation().reattachAudioSources();
    restoreLibraryWaves();

    for (const auto& node : project.getNodes())
        if (auto* plugin = node->asPluginNode())
        {
            applyInternalInstrumentState (*plugin);
            project.countUnrestoredSamples (plugin->unrestoredCustomSamples);
        }

    wireUpAllNodes();
    findMidiEffectHoldingTracks();

    project.getMidiEffectHost().resolveAllMidiEffectHosting();

    routeEffectChains();

    project.getOutputPairSplits().restoreOutputPairSplits();
    project.rerouteLegacyOutputDevices();
    project.getSidechains().refreshSidechains();
    project.syncMixerChannels();
    project.getNodeTrackPlugins().reconnectBusSendsAfterLoad();
    replaceMidiTaps();

    registerPluginModulationTargets();

    if (edit != nullptr)
    {
        if (! edit->state.hasProperty (endToEndProperty) || ! (bool) edit->state[endToEndProperty])
            edit->state.setProperty (endToEndProperty, true, nullptr);

        inhibitor.reset();
        project.setBatchRewiring (wasBatchRewiring);
        project.markReconnectedAfterLoad();
        project.rebuildPlaybackGraph();
    }

    removeStaleReferencesAndOrphanTracks();

    // The rebuild above handed the first Mixer's saved mastering chain to the
    // master track's chain plug-in.

    // A song loaded in song mode plays as soon as the transport starts.
    if (auto* song = project.getSongController(); song != nullptr && song->isSongModeEnabled())
    {
        song->refreshParameterBridge();
        song->refreshMidiInputRouting();
        song->scheduleUpdate();
    }

    project.forgetRestoredEditState();
    project.getNoteRouter().refresh();
    KALVO_LOG_INFO ("Nodes reconnected after load");
}

void ProjectReconnection::openNeededOutputs()
{
    auto highest = 0;

    for (const auto& node : project.getNodes())
    {
        highest = std::max (highest, node->outputBus);

        if (auto* plugin = node->asPluginNode())
            for (const auto& [pair, bus] : plugin->pairOutputs)
                highest = std::max (highest, bus);
    }

    project.openOutputChannels (highest);
}

void ProjectReconnection::rebuildInputConnections()
{
    for (const auto& node : project.getNodes())
        for (const auto& c : node->outputConnections)
            if (auto* target = project.findNode (c.targetId))
                target->addInputConnection ({ node->getId(), c.targetId, c.sourcePort, c.targetPort });
}

//==============================================================================
void ProjectReconnection::reconnectPluginNodes()
{
    auto* edit = project.getEdit();

    if (edit == nullptr)
        return;

    claimed.clear();
    std::vector<PluginNode*> unmatched;
    const auto matches = PluginNodeMatcher::match (pluginNodesOf (project), edit->getAudioTracks(), unmatched);

    for (const auto& m : matches)
        relinkPluginNode (*m.node, m.plugin, *m.track, PluginNodeMatcher::describe (m.pass));

    std::vector<PluginNode*> stillUnmatched;

    for (auto* node : unmatched)
        if (! restoreFromEmbeddedEdit (*node) && ! bindOnFeedingTrack (*node))
            stillUnmatched.push_back (node);

    if (! stillUnmatched.empty())
        reportUnmatched (stillUnmatched);
}

void ProjectReconnection::relinkPluginNode (PluginNode& node, engine::Plugin::Ptr plugin, engine::AudioTrack& track,
                                            const char* matchedBy)
{
    const auto savedIdentifier = node.pluginIdentifier;

    {
        // A tick may be delivering notes to the node.
        const juce::ScopedLock sl (project.getGraphLock());
        node.setPlugin (plugin);
        node.setTrack (&track);
    }

    claimed.insert (plugin.get());

    if (auto* external = kindCast<engine::ExternalPlugin> (plugin.get()))
    {
        const auto hasInstance = external->getAudioPluginInstance() != nullptr;

        if ((! hasInstance && ! external->isInitialisingAsync()) || juce::String (matchedBy) == "name")
            node.pluginIdentifier = savedIdentifier;

        external->setEnabled (true);
        KALVO_LOG_INFO ("Reconnected external plugin node to: %s on track: %s (matched %s, async=%s, hasInstance=%s, "
                        "isSynth=%s)",
                        external->getName().toRawUTF8(), track.getName().toRawUTF8(), matchedBy,
                        yesNo (external->isInitialisingAsync()), yesNo (hasInstance), yesNo (external->isSynth()));
    }
    else
    {
        KALVO_LOG_INFO ("Reconnected internal plugin node to: %s on track: %s", plugin->getName().toRawUTF8(),
                        track.getName().toRawUTF8());
    }
}

bool ProjectReconnection::restoreFromEmbeddedEdit (PluginNode& node)
{
    auto* edit = project.getEdit();
    const auto carried = EditEmbedding::findTrackOfNode (project.getRestoredEditState(), node.idString);

    if (edit == nullptr || ! carried.isValid())
        return false;

    // Only a track the edit in use has lost is made again.
    for (auto* track : edit->getAudioTracks())
        if (track->state[KalvoProject::nodeIdProperty].toString() == node.idString)
            return false;

    auto trusted = carried.createCopy();
    juce::ValueTree holder (engine::Edit::editTag);
    holder.appendChild (trusted, nullptr);
    EditEmbedding::restrictToKnownPlugins (holder, project.getEngine().getPluginManager());

    // Back where it stood among the tracks, as far as the edit still has them.
    auto position = 0;

    for (const auto& t : project.getRestoredEditState())
    {
        if (t == carried)
            break;

        if (t.hasType (engine::Track::trackTag))
            ++position;
    }

    auto* track = edit->insertNewAudioTrack (std::min (position, edit->getNumAudioTracks()));
    track->setName (carried[engine::Track::nameProperty].toString());
    track->setMute ((bool) carried[engine::Track::muteProperty]);
    KalvoProject::tagTrackWithNode (*track, node);

    engine::Plugin::Ptr nodePlugin;
    auto index = 0;

    for (const auto& saved : trusted)
    {
        if (! saved.hasType (engine::Plugin::pluginTag) || isTrackDefaultPlugin (saved[engine::Plugin::typeProperty]))
            continue;

        // A new id: the one saved may belong to another plug-in of the edit by now.
        auto state = saved.createCopy();
        state.removeProperty (engine::Plugin::idProperty, nullptr);

        if (auto plugin = edit->getPluginCache().createPluginFromState (state))
        {
            track->pluginList.insertPlugin (plugin, index++);

            if (nodePlugin == nullptr)
                nodePlugin = plugin;
        }
    }

    if (nodePlugin == nullptr)
    {
        edit->deleteTrack (track);
        return false;
    }

    relinkPluginNode (node, nodePlugin, *track, restoredFromSnapshotText);
    project.getOutputRouting().applyTrackOutputRouting (track);
    return true;
}

bool ProjectReconnection::bindOnFeedingTrack (PluginNode& node)
{
    if (! node.effect || node.midiEffect)
        return false;

    for (const auto& feeder : project.getNodes())
    {
        auto* source = feeder->asPluginNode();
        auto* track = source != nullptr ? source->getTrack() : nullptr;
        const bool feeds = std::any_of (feeder->outputConnections.begin(), feeder->outputConnections.end(),
                                        [&] (const Connection& c) { return c.targetId == node.getId(); });

        if (track == nullptr || ! feeds)
            continue;

        for (auto* plugin : track->pluginList)
        {
            if (claimed.count (plugin) == 0
                && PluginNodeMatcher::accepts (PluginNodeMatcher::Pass::identifier, node.pluginIdentifier,
                                               node.internalType.isNotEmpty(), *plugin))
            {
                relinkPluginNode (node, plugin, *track, "feeding track");
                return true;
            }
        }
    }

    return false;
}

void ProjectReconnection::reportUnmatched (const std::vector<PluginNode*>& unmatched) const
{
    for (auto* node : unmatched)
        KALVO_LOG_ERROR ("Could not find plugin for identifier: %s (node '%s')", node->pluginIdentifier.toRawUTF8(),
                         node->name.toRawUTF8());

    juce::StringArray present;

    if (auto* edit = project.getEdit())
        for (auto* track : edit->getAudioTracks())
            for (auto* plugin : track->pluginList)
                if (isKind<engine::ExternalPlugin> (plugin))
                    present.add (track->getName() + ": " + PluginNodeMatcher::getIdentifierOf (*plugin)
                                 + (claimed.count (plugin) != 0 ? " (bound)" : ""));

    KALVO_LOG_ERROR ("External plugins present on tracks: %s",
                     present.isEmpty() ? "none" : present.joinIntoString ("; ").toRawUTF8());
}

//==============================================================================
void ProjectReconnection::wireUpAllNodes()
{
    for (const auto& owned : project.getNodes())
    {
        auto* node = owned.get();

        if (auto* pattern = kindCast<Pattern> (node))
        {
            if (! pattern->outputConnections.empty())
                project.wireUpPattern (pattern);
        }
        else if (auto* rhythm = kindCast<Rhythm> (node))
        {
            if (! rhythm->outputConnections.empty())
                project.wireUpRhythm (rhythm);
        }
        else if (auto* transformer = kindCast<Transformer> (node))
        {
            project.wireUpTransformer (transformer);
        }
        else if (auto* plugin = node->asPluginNode())
        {
            project.getClock().assignNodeToLane (plugin, 0);

            if (plugin->getTrack() != nullptr && plugin->getTrack()->getVolumePlugin() != nullptr)
            {
                plugin->setNodeGainDb (plugin->getNodeGainDb());
                plugin->setNodePan (plugin->getNodePan());
            }
        }
        else if (auto* sequencer = kindCast<Sequencer> (node))
        {
            project.rewireSequencer (sequencer);
        }
        else if (node->producesNotes())
        {
            // Generators and live-code nodes.
            project.wireUpNodeForPlayback (node);
        }
        else if (isSampleNode (*node))
        {
            wireUpSampleNode (*node);
        }
    }

    // MIDI and CC outputs, audio inputs and the OSC nodes.
    project.getIoNodeWiring().wireUpAfterLoad();
}

void ProjectReconnection::wireUpSampleNode (CompositionNode& node)
{
    // Made again from the node's audio: the restored edit's tracks may point at
    // another copy of it, and the slicer and granular players hold theirs in memory.
    if (auto* waveform = kindCast<Waveform> (&node))
    {
        project.wireUpWaveform (waveform);
        project.updateWaveformRouting (waveform);
    }
    else if (auto* slicer = kindCast<Slicer> (&node))
    {
        project.wireUpSlicer (slicer);
        project.updateSlicerRouting (slicer);
    }
    else if (auto* granular = kindCast<Granular> (&node))
    {
        project.wireUpGranular (granular);
        project.updateGranularRouting (granular);
    }
}

void ProjectReconnection::restoreLibraryWaves()
{
    for (const auto& node : project.getNodes())
    {
        auto* source = kindCast<SampleSourceNode> (node.get());

        if (source == nullptr || source->presetWaveId.isEmpty())
            continue;

        // Loading names the node after the wave and measures its length again; the saved ones stay.
        const auto name = source->name;
        auto* waveform = kindCast<Waveform> (source);
        auto* slicer = kindCast<Slicer> (source);
        const auto length = waveform != nullptr ? waveform->length : (slicer != nullptr ? slicer->length : 0.0);

        if (! source->restorePresetWave())
            KALVO_LOG_WARN ("%s '%s': the library wave '%s' is not installed; it stays silent", source->getTypeName(),
                            name.toRawUTF8(), source->presetWaveId.toRawUTF8());

        source->setName (name);

        if (waveform != nullptr)
            waveform->length = length;
        else if (slicer != nullptr)
            slicer->length = length;
    }
}

void ProjectReconnection::registerPluginModulationTargets()
{
    auto& modulation = project.getModulation();

    {
        const juce::ScopedLock sl (project.getGraphLock());

        for (auto* node : pluginNodesOf (project))
            modulation.registerNodeModulationTargets (node);
    }

    // A hosted plug-in still being made offers its parameters once it is ready.
    for (auto* node : pluginNodesOf (project))
        if (auto* external = kindCast<engine::ExternalPlugin> (node->getPlugin());
            external != nullptr && external->isInitialisingAsync())
            modulation.deferredRegisterPluginTargetsWhenReady (node->getId(),
                                                               ProjectModulation::deferredRegistrationAttempts);
}

void ProjectReconnection::findMidiEffectHoldingTracks()
{
    auto* edit = project.getEdit();

    for (auto* node : pluginNodesOf (project))
    {
        if (! node->midiEffect)
            continue;

        if (node->holdingTrack == nullptr && edit != nullptr)
        {
            const auto wanted =
                node->holdingTrackName.isNotEmpty() ? node->holdingTrackName : node->name + midiEffectTrackSuffix;
            node->holdingTrack = edit->findAudioTrackNamed (wanted);
        }

        if (auto* holding = kindCast<engine::AudioTrack> (node->holdingTrack))
        {
            holding->setMute (false);

            if (auto* volume = holding->getVolumePlugin())
                volume->setVolumeDb (PluginNodeFactory::holdingTrackVolumeDb);
        }
    }
}

void ProjectReconnection::routeEffectChains()
{
    // A Mixer bus output that feeds an effect: the bus's return plays into it.
    if (auto* mixer = project.findMixerNode())
    {
        std::vector<PluginNode*> busEffects;

        for (const auto& c : mixer->outputConnections)
            if (auto* target = project.findNode (c.targetId))
                if (auto* effect = target->asPluginNode();
                    effect != nullptr && std::find (busEffects.begin(), busEffects.end(), effect) == busEffects.end())
                    busEffects.push_back (effect);

        for (auto* effect : busEffects)
            project.getOutputRouting().wireBusEffect (*mixer, *effect);
    }

    for (auto* source : pluginNodesOf (project))
    {
        for (const auto& c : source->outputConnections)
        {
            auto* target = project.findNode (c.targetId);
            auto* effect = target != nullptr ? target->asPluginNode() : nullptr;

            if (effect == nullptr || ! effect->effect)
                continue;

            auto* from = source->getTrack();
            auto* to = effect->getTrack();

            if (from != nullptr && to != nullptr && from != to)
            {
                project.routeTrackTo (from, to);
                to->setMute (false);
            }
        }
    }
}

void ProjectReconnection::replaceMidiTaps()
{
    // Each node's tap is placed again where its plug-in now plays, or goes.
    for (const auto& node : project.getNodes())
        if (auto* plugin = node->asPluginNode())
            project.getMidiTaps().updateMidiTap (plugin);
}

//==============================================================================
void ProjectReconnection::removeStaleReferencesAndOrphanTracks()
{
    for (const auto& node : project.getNodes())
        if (auto* group = kindCast<GroupNode> (node.get()))
            for (const auto& childId : juce::StringArray (group->getChildIds()))
                if (project.findNode (juce::Uuid (childId)) == nullptr)
                {
                    group->removeChild (childId);
                    KALVO_LOG_INFO ("Removed stale group child reference: %s", childId.toRawUTF8());
                }

    auto* edit = project.getEdit();

    if (edit == nullptr)
        return;

    std::set<const engine::AudioTrack*> inUse;

    for (auto* t : { project.getMasterTrack(), project.getBusReturnTrack (0), project.getBusReturnTrack (1) })
        if (t != nullptr)
            inUse.insert (t);

    const auto tracks = edit->getAudioTracks();

    for (const auto& node : project.getNodes())
    {
        if (auto* plugin = node->asPluginNode())
        {
            // A holding track stays while its node points at it, bound or not.
            if (auto* holding = kindCast<engine::AudioTrack> (plugin->holdingTrack))
                inUse.insert (holding);

            if (plugin->getTrack() != nullptr)
            {
                inUse.insert (plugin->getTrack());
                continue;
            }
        }

        const auto& name = node->name;

        for (auto* track : tracks)
        {
            const auto trackName = track->getName();

            if (trackName == name || trackName.startsWith ("~" + name + " L") || trackName.startsWith (name + " L")
                || track->state[KalvoProject::nodeIdProperty].toString() == node->idString)
                inUse.insert (track);
        }
    }

    for (int i = tracks.size(); --i >= 0;)
    {
        auto* track = tracks[i];

        if (inUse.count (track) != 0)
            continue;

        // The song's MIDI tracks, which no node names, are the song controller's.
        if (track->getName().startsWith (song::SongController::midiTrackPrefix)
            && project.getSongController() != nullptr)
            continue;

        if (hostsExternalPlugin (*track))
        {
            KALVO_LOG_WARN ("Keeping unmatched track '%s': it still hosts an external plugin; not deleting to avoid "
                            "losing third-party plugin state",
                            track->getName().toRawUTF8());
            continue;
        }

        KALVO_LOG_INFO ("Removing orphaned track: '%s'", track->getName().toRawUTF8());
        project.deleteTrack (track);
    }
}

} // namespace kalvo
