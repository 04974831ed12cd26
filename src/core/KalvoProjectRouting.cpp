/*
 * Turns edits to the composition graph into playback: who receives notes, which sequencer switches
 * whose state, and where each engine track sends its audio. Connecting stores the wire on both
 * nodes and then resolves it, stepping through group terminals until it reaches the real nodes on
 * each side; disconnecting follows the same paths. Audio goes to the master track unless a node
 * asks for a hardware pair that is usable at that moment, so routing is worked out again when
 * devices or tracks change. Changes that affect audio end in a playback graph rebuild, which may
 * put itself off by timer while plug-ins load or the audio device is not ready. Callbacks that
 * nodes call during playback are replaced under the graph lock.
 */
#include "core/KalvoProject.h"

#include "composition/Generator.h"
#include "composition/MixerNode.h"
#include "composition/NodeType.h"
#include "composition/Pattern.h"
#include "composition/PluginNode.h"
#include "composition/Rhythm.h"
#include "composition/Sequencer.h"
#include "composition/Transformer.h"
#include "base/Logger.h"
#include "engine/plugins/AuxReturnPlugin.h"

namespace kalvo
{

namespace
{
// Bounds every recursion over connections here. Depths 0 to 16 are handled and 17 is refused, so a
// loop of group terminals or effects ends instead of overflowing the stack.
constexpr int maxWiringDepth = 16;
// Serves both to look for a chain on the master track and to create one. If the two uses differed,
// an existing chain would go unnoticed and another would be inserted.
constexpr const char* masteringChainType = "kalvo_mastering_chain";

bool isGroupInput (const CompositionNode& n) { return n.getType() == NodeType::groupInput; }
bool isGroupOutput (const CompositionNode& n) { return n.getType() == NodeType::groupOutput; }

/** Pattern and Rhythm sources are put on a lane for these target kinds only. */
bool takesNotesFromSequence (const CompositionNode& target)
{
    // Slicers, granulars, MIDI and OSC outputs join this list as those node
    // classes become part of the graph.
    return dynamic_cast<const PluginNode*> (&target) != nullptr
           || dynamic_cast<const Transformer*> (&target) != nullptr;
}
}

//==============================================================================
NoteEventCallback KalvoProject::makeRoutingCallback (CompositionNode* node)
{
    // Depth 0, except for what a transformer emits while the router delivers to it.
    return [this, node] (const NoteEvent& event) { routeNoteEvent (node, event, -1, transformerOutputDepth); };
}

// Repeating this call is harmless to the routing: it replaces the pattern's one callback instead
// of adding another. The callback looks up nothing about the target, so one installation serves
// all of the pattern's connections.
void KalvoProject::wireUpPattern (Pattern* pattern)
{
    if (pattern == nullptr)
        return;

    clock.assignNodeToLane (pattern, 0);

    const juce::ScopedLock sl (getGraphLock());
    pattern->setNoteEventCallback (makeRoutingCallback (pattern));
}

void KalvoProject::wireUpRhythm (Rhythm* rhythm)
{
    if (rhythm == nullptr)
        return;

    clock.assignNodeToLane (rhythm, 0);

    const juce::ScopedLock sl (getGraphLock());
    rhythm->setNoteEventCallback (makeRoutingCallback (rhythm));
}

void KalvoProject::wireUpTransformer (Transformer* transformer)
{
    if (transformer == nullptr)
        return;

    clock.assignNodeToLane (transformer, 0);

    // The lock covers just the callback swap, so code that fires callbacks under the same lock
    // never meets a half-assigned function object.
    const juce::ScopedLock sl (getGraphLock());
    transformer->setNoteEventCallback (makeRoutingCallback (transformer));
}

void KalvoProject::wireUpNodeForPlayback (CompositionNode* node)
{
    if (node == nullptr)
        return;

    // Generators and sequencers get their lane from this call alone. The pattern, rhythm and
    // transformer branches assign lane 0 again in their own helpers, because wireConnection also
    // calls those helpers directly.
    clock.assignNodeToLane (node, 0);

    if (auto* pattern = dynamic_cast<Pattern*> (node))
    {
        wireUpPattern (pattern);
    }
    else if (auto* rhythm = dynamic_cast<Rhythm*> (node))
    {
        wireUpRhythm (rhythm);
    }
    else if (auto* generator = dynamic_cast<Generator*> (node))
    {
        const juce::ScopedLock sl (getGraphLock());
        generator->setNoteEventCallback (makeRoutingCallback (generator));
    }
    else if (auto* transformer = dynamic_cast<Transformer*> (node))
    {
        wireUpTransformer (transformer);
    }
    else if (auto* sequencer = dynamic_cast<Sequencer*> (node))
    {
        // A sequencer has no note callback to install. Its playback link lives in the target's
        // onLoopEnd and is rebuilt from the stored target id.
        rewireSequencer (sequencer);
    }

    // Live code, waveform, slicer and granular nodes are wired here as those
    // node classes join the graph.
}

//==============================================================================
void KalvoProject::connectSequencerToTarget (Sequencer* sequencer, CompositionNode* target)
{
    if (sequencer == nullptr || target == nullptr || ! target->acceptsSequencer())
        return;

    // A target holds one onLoopEnd, so the sequencer connected last drives it. The id and state
    // count on the sequencer change under the same lock as the callback, which keeps both halves
    // of the link in step.
    const juce::ScopedLock sl (getGraphLock());
    sequencer->targetNodeId = target->getId();
    sequencer->targetStateCount = target->getNumStates();

    // The link finds its sequencer by id at every loop end: a sequencer that was
    // deleted, or that now drives another node, leaves this target alone.
    target->onLoopEnd = [this, sequencerId = sequencer->getId(), target]
    {
        auto* driver = dynamic_cast<Sequencer*> (findNode (sequencerId));

        if (driver == nullptr || driver->targetNodeId != target->getId())
            return;

        // The count is read again at each loop end because the target may have gained or lost
        // states since it was connected. The sequencer advances first, so the step applied is the
        // one for the loop about to start.
        driver->targetStateCount = target->getNumStates();
        driver->advanceStep();
        const auto step = driver->getStep (driver->position);

        // A step outside the range leaves the current state playing, although the sequencer has
        // still advanced. With 4 states, steps 0 to 3 switch the target, while -1 or 4 changes
        // nothing.
        if (step >= 0 && step < driver->targetStateCount)
            target->setActiveState (step);
    };
}

// Restores the link from the stored id, for instance after nodes have been created again. A null
// id or a target that cannot be found leaves the sequencer as it is, with its id kept for a later
// attempt.
void KalvoProject::rewireSequencer (Sequencer* sequencer)
{
    if (sequencer == nullptr || sequencer->targetNodeId.isNull())
        return;

    if (auto* target = findNode (sequencer->targetNodeId))
        connectSequencerToTarget (sequencer, target);
}

void KalvoProject::clearSequencerTarget (Sequencer* sequencer)
{
    if (sequencer == nullptr)
        return;

    // Held to the end of the method, including the calls to connectSequencerToTarget, which lock
    // again. This works because a JUCE critical section can be re-entered by the thread that owns
    // it.
    const juce::ScopedLock sl (getGraphLock());
    auto* target = sequencer->targetNodeId.isNull() ? nullptr : findNode (sequencer->targetNodeId);

    if (target != nullptr)
        target->onLoopEnd = nullptr;

    // The target was looked up before this reset, since the id is the only way to find it. The
    // reset must in turn come before the loop below, or this sequencer would match its own old
    // target and link itself again.
    sequencer->targetNodeId = juce::Uuid::null();
    sequencer->targetStateCount = 0;

    // Another sequencer that still names the target takes the link back.
    if (target != nullptr)
        for (auto& node : nodes)
            if (auto* other = dynamic_cast<Sequencer*> (node.get());
                other != nullptr && other->targetNodeId == target->getId())
                connectSequencerToTarget (other, target);
}

void KalvoProject::connectNodes (CompositionNode* source, int sourcePort, CompositionNode* target, int targetPort)
{
    if (source == nullptr || target == nullptr)
        return;

    source->addOutputConnection ({ source->getId(), target->getId(), sourcePort, targetPort });
    target->addInputConnection ({ source->getId(), target->getId(), sourcePort, targetPort });
    wireConnection (source, target, 0);
}

// Makes an already stored connection audible. While either end is a group terminal, the call
// replaces that end with the nodes behind it and recurses, one terminal per level. Only a pair of
// real nodes reaches the type checks below, where the source's type decides what is set up.
void KalvoProject::wireConnection (CompositionNode* source, CompositionNode* target, int depth)
{
    if (source == nullptr || target == nullptr || depth > maxWiringDepth)
        return;

    // Group terminals stand for the nodes behind them.
    const auto expand = [this, depth] (const std::vector<Connection>& list, bool listIsInputs, CompositionNode* fixed,
                                       bool fixedIsSource)
    {
        // Walks a copy, so the loop does not depend on the node's own list staying unchanged while
        // the recursive calls run.
        const auto copy = list;

        for (const auto& c : copy)
            if (auto* other = findNode (listIsInputs ? c.sourceId : c.targetId))
                fixedIsSource ? wireConnection (fixed, other, depth + 1) : wireConnection (other, fixed, depth + 1);
    };

    // The four cases differ in the direction they look. A terminal as source is replaced by the
    // nodes that feed it, and a terminal as target by the nodes it feeds. If both ends are
    // terminals, the first match resolves one and the recursion resolves the other.
    if (isGroupInput (*source))
    {
        expand (source->inputConnections, true, target, false);
        return;
    }
    if (isGroupOutput (*target))
    {
        expand (target->outputConnections, false, source, true);
        return;
    }
    if (isGroupInput (*target))
    {
        expand (target->outputConnections, false, source, true);
        return;
    }
    if (isGroupOutput (*source))
    {
        expand (source->inputConnections, true, target, false);
        return;
    }

    // Sidechain connections into effects are assigned here once sidechains are part of the project.

    if (auto* pattern = dynamic_cast<Pattern*> (source))
    {
        if (takesNotesFromSequence (*target))
            wireUpPattern (pattern);
    }
    else if (auto* rhythm = dynamic_cast<Rhythm*> (source))
    {
        if (takesNotesFromSequence (*target))
            wireUpRhythm (rhythm);
    }
    else if (dynamic_cast<Generator*> (source) != nullptr)
    {
        wireUpNodeForPlayback (source);
    }
    else if (auto* transformer = dynamic_cast<Transformer*> (source))
    {
        wireUpTransformer (transformer);
    }
    else if (auto* sequencer = dynamic_cast<Sequencer*> (source))
    {
        if (target->acceptsSequencer())
            connectSequencerToTarget (sequencer, target);
    }
    else if (auto* sourcePlugin = asPluginNode (source))
    {
        // A false result ends the call here, so the mixer rebuild, the change counter and the log
        // line are all skipped.
        if (! wirePluginSource (*sourcePlugin, *target))
            return;
    }

    // Audio capture into waveform and slicer nodes and MIDI-effect hosting are
    // resolved here as those parts join the project.

    if (dynamic_cast<MixerNode*> (target) != nullptr)
        rebuildPlaybackGraph();

    // Counted once per resolved pair, not per user action: a wire into a group input that feeds
    // three nodes can raise it by three, and one that feeds none leaves it unchanged.
    ++changeCounter;
    KALVO_LOG_INFO ("Wired connection: %s -> %s", source->name.toRawUTF8(), target->name.toRawUTF8());
}

// Ports select one wire when both are zero or higher; a negative value in either removes every
// wire between the two nodes. Null ends are accepted, so callers may pass the result of findNode
// directly.
void KalvoProject::unwireConnection (CompositionNode* source, CompositionNode* target, int sourcePort, int targetPort,
                                     int depth)
{
    if (source == nullptr || target == nullptr || depth > maxWiringDepth)
        return;

    const auto specific = sourcePort >= 0 && targetPort >= 0;

    const auto expand = [this, depth] (const std::vector<Connection>& list, bool listIsInputs, CompositionNode* fixed,
                                       bool fixedIsSource, int sp, int tp)
    {
        const auto copy = list;

        for (const auto& c : copy)
            if (auto* other = findNode (listIsInputs ? c.sourceId : c.targetId))
                fixedIsSource ? unwireConnection (fixed, other, sp, tp, depth + 1)
                              : unwireConnection (other, fixed, sp, tp, depth + 1);
    };

    if (isGroupInput (*source))
    {
        expand (source->inputConnections, true, target, false, sourcePort, targetPort);
        return;
    }
    if (isGroupOutput (*target))
    {
        expand (target->outputConnections, false, source, true, -1, -1);
        return;
    }
    if (isGroupInput (*target))
    {
        expand (target->outputConnections, false, source, true, -1, -1);
        return;
    }
    if (isGroupOutput (*source))
    {
        expand (source->inputConnections, true, target, false, -1, -1);
        return;
    }

    if (auto* sequencer = dynamic_cast<Sequencer*> (source))
        clearSequencerTarget (sequencer);

    // The mixer ports must be collected before the connections are removed, because the connection
    // list is the only record of which channels this source used. With wires into ports 1 and 3, a
    // call for port 3 collects just 3, while a call with -1 collects both.
    auto* mixer = dynamic_cast<MixerNode*> (target);
    std::vector<int> mixerPorts;

    if (mixer != nullptr)
        for (const auto& c : mixer->inputConnections)
            if (c.sourceId == source->getId()
                && (! specific || (c.sourcePort == sourcePort && c.targetPort == targetPort)))
                mixerPorts.push_back (c.targetPort);

    // The source's mixer-channel plug-in resets the collected ports here once
    // node track plug-ins are part of the project.

    silenceUnwiredNotes (*source, *target);

    if (specific)
    {
        source->removeOutputConnection (target->getId(), sourcePort, targetPort);
        target->removeInputConnection (source->getId(), sourcePort, targetPort);
    }
    else
    {
        source->removeOutputConnectionsTo (target->getId());
        target->removeInputConnectionsFrom (source->getId());
    }

    // Channel state goes last, once the wires are off both nodes, and only for the ports gathered
    // above. Channels fed by other sources keep theirs.
    if (mixer != nullptr)
        for (auto port : mixerPorts)
            mixer->removeChannelState (port);

    // Split tracks, sidechains, MIDI taps, MIDI-effect hosting and audio capture
    // are undone here as those parts join the project. Note callbacks stay: the
    // node keeps routing into whatever connections remain.

    ++changeCounter;
    KALVO_LOG_INFO ("Disconnected: %s -> %s", source->name.toRawUTF8(), target->name.toRawUTF8());
}

void KalvoProject::disconnectAll (CompositionNode* node)
{
    if (node == nullptr)
        return;

    // Both lists are copied because unwireConnection erases entries from the node's own vectors,
    // which would invalidate a loop running over them. The input copy is used again below to find
    // the former feeders.
    const auto inputs = node->inputConnections;
    const auto outputs = node->outputConnections;

    for (const auto& c : inputs)
        unwireConnection (findNode (c.sourceId), node, -1, -1, 0);

    for (const auto& c : outputs)
        unwireConnection (node, findNode (c.targetId), -1, -1, 0);

    // Feeders are handled only after all wires are gone, so that each is judged by the connections
    // it has left. The rebuild then runs once for the whole operation, not per wire.
    for (const auto& c : inputs)
        if (auto* feeder = findNode (c.sourceId))
            reparkInstrumentTrack (*feeder);

    rebuildPlaybackGraph();
}

//==============================================================================
bool KalvoProject::hasPathToMixer (const CompositionNode* node, int depth) const
{
    return hasPathToMixerAvoiding (node, nullptr, depth);
}

// Searches depth first along the outputs for a place where audio ends up: a mixer, or a node that
// captures audio input. Group terminals are passed through; a plug-in is passed through only when
// the wire enters an audio effect input, so a wire that merely brings it notes does not count as
// an audio path. A node without outputs, or a search beyond the depth limit, yields false.
bool KalvoProject::hasPathToMixerAvoiding (const CompositionNode* node, const CompositionNode* avoided, int depth) const
{
    if (node == nullptr || depth > maxWiringDepth)
        return false;

    for (const auto& c : node->outputConnections)
    {
        const auto* target = findNode (c.targetId);

        // With a null avoided node nothing is excluded, since a null target has already been
        // caught by the first test.
        if (target == nullptr || target == avoided)
            continue;

        if (dynamic_cast<const MixerNode*> (target) != nullptr)
            return true;

        if (isGroupInput (*target) || isGroupOutput (*target))
        {
            if (hasPathToMixerAvoiding (target, avoided, depth + 1))
                return true;

            continue;
        }

        if (auto* plugin = asPluginNode (target))
        {
            if (isAudioEffectInput (*plugin, c.targetPort) && hasPathToMixerAvoiding (target, avoided, depth + 1))
                return true;

            continue;
        }

        if (target->capturesAudioInput())
            return true;
    }

    return false;
}

//==============================================================================
engine::AudioTrack* KalvoProject::getMasterTrack() const { return isEditTrack (masterTrack) ? masterTrack : nullptr; }

// Buses are numbered 0 and 1. The cached pointer is handed out only if isEditTrack accepts it, so
// callers must be ready for null even after the tracks were set up.
engine::AudioTrack* KalvoProject::getBusReturnTrack (int bus) const
{
    if (bus < 0 || bus > 1)
        return nullptr;

    return isEditTrack (busReturnTracks[bus]) ? busReturnTracks[bus] : nullptr;
}

// Finds the master track by name or creates it, then goes on to the bus return tracks. Can be
// called repeatedly: an existing track is adopted and gets a chain only if it lacks one.
void KalvoProject::ensureMasterTrack()
{
    if (edit == nullptr)
        return;

    const auto tracks = edit->getAudioTracks();
    auto& cache = edit->getPluginCache();

    const auto insertChain = [&cache] (engine::AudioTrack& track)
    {
        auto chain = cache.createNewPlugin (masteringChainType, {});

        if (chain == nullptr)
            return false;

        const auto count = track.pluginList.size();
        // Places the chain just before the last plug-in when there are at least two, otherwise at
        // the front. With 3 plug-ins the index is 2; with 1 or none it is 0.
        track.pluginList.insertPlugin (chain, count >= 2 ? count - 1 : 0);
        chain->setEnabled (false); // a new chain starts bypassed
        return true;
    };

    engine::AudioTrack* found = nullptr;

    for (auto* t : tracks)
    {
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
        // where to send a track. The master itself goes to the default device, as it has no track
        // after it.
        masterTrack = created;
        created->getOutput().setOutputToDefaultDevice();
        // Until the mastering chain type is registered the master track plays without one.
        const auto withChain = insertChain (*created);

        // Moves tracks that played straight to a device over to the new master, unless their
        // hardware pair is usable. Tracks that feed another track keep their destination, and
        // names starting with "~" are left out.
        for (auto* t : tracks)
            if (t != created && ! t->getName().startsWith ("~") && t->getOutput().outputsToDevice())
                applyTrackOutputRouting (t);

        edit->getTransport().ensureContextAllocated (true);
        if (withChain)
            KALVO_LOG_INFO ("Created ~Master track with MasteringChainPlugin");
        else
            KALVO_LOG_WARN ("Created ~Master track without a MasteringChainPlugin");
    }

    // The mastering chain renders the metronome once both are part of the project.
    ensureBusReturnTracks();
}

void KalvoProject::ensureBusReturnTracks()
{
    if (edit == nullptr)
        return;

    // The master has to exist first, since new return tracks are routed into it. The two methods
    // call each other, but if the master cannot be created ensureMasterTrack returns before
    // calling back, which ends the exchange.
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

// Adopts the track with this bus's name, repairing its aux return if that is absent or set to
// another bus; otherwise creates track and plug-in. An adopted track keeps its mute state and
// output, while a new one is routed at the end.
void KalvoProject::ensureBusReturnTrack (int bus, const juce::Array<engine::AudioTrack*>& tracks)
{
    const juce::String name (busReturnTrackNames[bus]);
    auto& cache = edit->getPluginCache();

    for (auto* t : tracks)
    {
        if (t->getName() != name)
            continue;

        busReturnTracks[bus] = t;
        auto* aux = t->pluginList.findFirstPluginOfType<engine::AuxReturnPlugin>();

        if (aux == nullptr)
        {
            KALVO_LOG_WARN ("%s: missing AuxReturnPlugin  -  inserting", name.toRawUTF8());
            auto created = cache.createNewPlugin (engine::AuxReturnPlugin::xmlTypeName, {});
            t->pluginList.insertPlugin (created, 0);

            if (auto* r = dynamic_cast<engine::AuxReturnPlugin*> (created.get()))
                r->setBusNumber (bus);
        }
        else if (aux->getBusNumber() != bus)
        {
            KALVO_LOG_WARN ("%s: AuxReturnPlugin has bus %d, expected %d  -  fixing", name.toRawUTF8(),
                            aux->getBusNumber(), bus);
            aux->setBusNumber (bus);
        }

        KALVO_LOG_INFO ("Found existing %s track (muted=%s)", name.toRawUTF8(), t->isMuted() ? "yes" : "no");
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
        auto* aux = dynamic_cast<engine::AuxReturnPlugin*> (plugin.get());

        if (aux != nullptr)
            aux->setBusNumber (bus);

        KALVO_LOG_INFO ("  AuxReturn bus %d: actual busNum=%d enabled=%s", bus,
                        aux != nullptr ? aux->getBusNumber() : -1, plugin->isEnabled() ? "yes" : "no");
    }
    else
    {
        KALVO_LOG_WARN ("Failed to create AuxReturnPlugin for bus %d", bus);
    }

    applyTrackOutputRouting (created);

    KALVO_LOG_INFO ("Plugin chain on '%s':", name.toRawUTF8());

    for (int i = 0; i < created->pluginList.size(); ++i)
        KALVO_LOG_INFO ("  [%d] %s", i, created->pluginList[i]->getName().toRawUTF8());

    KALVO_LOG_INFO ("Created %s track with AuxReturnPlugin (bus %d)", name.toRawUTF8(), bus);
}

//==============================================================================
int KalvoProject::getTrackHardwarePair (const engine::AudioTrack& track) const
{
    // Split tracks of extra output pairs take their pair's mapping here once
    // splits are part of the project.
    if (auto* node = findNodeForTrack (&track))
        return node->outputBus;

    return 0;
}

// Sends a track to its hardware pair if that can play now, otherwise to the master, or to the
// default device if there is no master or the track is the master. The node's wish in outputBus is
// not altered by a fallback, so calling this again later can still reach the pair.
void KalvoProject::applyTrackOutputRouting (engine::AudioTrack* track)
{
    if (track == nullptr || edit == nullptr)
        return;

    const auto pair = getTrackHardwarePair (*track);

    if (auto* device = findOutputDeviceForPair (pair))
    {
        auto& devices = engine.getDeviceManager();
        auto usable = device != devices.getDefaultWaveOutDevice() && device->isEnabled();

        if (usable)
            if (auto* open = devices.getCurrentAudioDevice())
            {
                // The device may be listed and enabled while its channels are closed, so both are
                // checked against the open device. Pair 2 needs zero-based channels 4 and 5. With
                // no open device this check is skipped.
                const auto active = open->getActiveOutputChannels();
                usable = active[device->getLeftChannel()] && active[device->getRightChannel()];
            }

        if (usable)
        {
            track->getOutput().setOutputToDeviceID (device->getDeviceID());
            return;
        }
    }

    auto* master = getMasterTrack();

    if (master != nullptr && master != track)
        track->getOutput().setOutputToTrack (master);
    else
        track->getOutput().setOutputToDefaultDevice();
}

void KalvoProject::routeTrackTo (engine::AudioTrack* track, engine::AudioTrack* destination)
{
    if (track == nullptr || destination == nullptr || track == destination)
        return;

    track->getOutput().setOutputToTrack (destination);
}

// Pair 0 is the main mix and has no device here, hence null. Pair n is the stereo device whose
// left channel is 2n, so pair 1 starts at channel 2. Disabled devices are returned too:
// openOutputChannels needs to find them in order to enable them.
engine::WaveOutputDevice* KalvoProject::findOutputDeviceForPair (int pair) const
{
    if (pair < 1 || pair > maxHardwarePair)
        return nullptr;

    for (auto* device : engine.getDeviceManager().getWaveOutputDevices())
        if (device->getNumChannels() == 2 && device->getLeftChannel() == 2 * pair)
            return device;

    return nullptr;
}

bool KalvoProject::hasMultipleOutputs() const { return findOutputDeviceForPair (1) != nullptr; }
bool KalvoProject::isOutputPairAvailable (int pair) const
{
    return pair == 0 || findOutputDeviceForPair (pair) != nullptr;
}

juce::String KalvoProject::getOutputPairName (int pair) const
{
    if (pair <= 0)
        return "Main mix (mastered)";

    if (auto* device = findOutputDeviceForPair (pair))
        return device->getName();

    return formatOutputPairLabel (pair);
}

juce::String formatOutputPairChannels (int pair)
{
    // Turns the zero-based pair into channel numbers counted from 1: pair 0 gives "1/2" and pair 2
    // gives "5/6".
    return juce::String (2 * pair + 1) + "/" + juce::String (2 * pair + 2);
}

juce::String formatOutputPairLabel (int pair)
{
    return pair > 0 ? "Out " + formatOutputPairChannels (pair) : juce::String ("Main");
}

void KalvoProject::openOutputChannels (int pair)
{
    auto& devices = engine.getDeviceManager();
    auto* device = devices.getCurrentAudioDevice();

    if (pair <= 0 || device == nullptr)
        return;

    auto setup = devices.deviceManager.getAudioDeviceSetup();
    auto channels = setup.outputChannels;
    const auto available = device->getOutputChannelNames().size();
    // Limits the request to what the hardware has. Pair 1 on an 8-output device asks for min(4,
    // 8), channels 0 to 3; pair 2 on a 4-output device asks for min(6, 4) and gets the same four.
    const auto wanted = std::min (2 * pair + 2, available);

    for (int c = 0; c < wanted; ++c)
        channels.setBit (c);

    // Fills gaps below the highest open channel so the open set is one unbroken run. If channel 7
    // was already open and pair 1 is requested, channels 4 to 6 are opened as well.
    for (int c = 0; c < channels.getHighestBit(); ++c)
        channels.setBit (c);

    if (channels != setup.outputChannels)
    {
        // While this flag is set, JUCE uses the device's default channels and ignores the explicit
        // channel set.
        setup.useDefaultOutputChannels = false;
        setup.outputChannels = channels;
        KALVO_LOG_INFO ("Multi-out: opening output channels 0..%d on '%s'", channels.getHighestBit(),
                        device->getName().toRawUTF8());
        devices.deviceManager.setAudioDeviceSetup (setup, true);
    }

    for (int n = 1; n <= std::min (pair, maxHardwarePair); ++n)
        if (auto* out = findOutputDeviceForPair (n))
            if (! out->isEnabled())
                out->setEnabled (true);
}

void KalvoProject::setNodeOutputPair (CompositionNode* node, int pair)
{
    if (node == nullptr || pair == node->outputBus)
        return;

    // Stored before any routing, because applyTrackOutputRouting reads the pair back from the
    // node. The channels are also opened first, or the routing would see them as inactive and fall
    // back to the master.
    node->outputBus = std::max (pair, 0);
    // Bus sends follow the output from the mixer channel here once node track
    // plug-ins are part of the project.

    if (pair > 0)
        openOutputChannels (pair);

    if (auto* track = findTrackForNode (node))
    {
        auto* destination = track->getOutput().getDestinationTrack();

        // Only a track that ends at a device or the master is moved. One that feeds another track,
        // such as an effect's, keeps that link, and the stored pair waits until the track is
        // routed again.
        if (track->getOutput().outputsToDevice() || destination == getMasterTrack())
        {
            applyTrackOutputRouting (track);
            rebuildPlaybackGraph();
        }
    }

    ++changeCounter;
}

// Output pair 0 or below means the node's main output and is handled by setNodeOutputPair. Higher
// pairs exist only on plug-in nodes and are kept in pairOutputs, where a missing entry means 0,
// the main mix.
void KalvoProject::setNodeOutputRouting (CompositionNode* node, int outputPair, int hardwarePair)
{
    if (node == nullptr)
        return;

    if (outputPair <= 0)
    {
        setNodeOutputPair (node, hardwarePair);
        return;
    }

    auto* plugin = asPluginNode (node);

    if (plugin == nullptr)
        return;

    auto& map = plugin->pairOutputs;
    // Tests with count first, since operator[] on its own would insert an entry for a pair that
    // has none.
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
        map.erase (outputPair);
    }

    // The pair's split track takes the new routing here once splits are part of the project.
    rebuildPlaybackGraph();
    ++changeCounter;
}

// Has to run while the doomed track is still in place, because tracks are recognised by their
// destination pointing at it and its node is looked up as the one to avoid.
void KalvoProject::rerouteTracksFeeding (engine::AudioTrack* deletedTrack)
{
    if (deletedTrack == nullptr || edit == nullptr)
        return;

    for (auto* t : edit->getAudioTracks())
    {
        if (t == deletedTrack || t->getOutput().getDestinationTrack() != deletedTrack)
            continue;

        // The way through the node whose track goes does not count.
        auto* owner = findNodeForTrack (t);
        const auto parked = owner != nullptr && ! hasPathToMixerAvoiding (owner, findNodeForTrack (deletedTrack), 0);

        applyTrackOutputRouting (t);
        // Sets the mute either way: a track whose node still reaches a mixer by another route is
        // unmuted, and so is one without a node. Without this parking, an effect's source would
        // suddenly play directly into the master.
        t->setMute (parked);
        KALVO_LOG_INFO ("Track '%s' fed the deleted track '%s': %s", t->getName().toRawUTF8(),
                        deletedTrack->getName().toRawUTF8(),
                        parked ? "parked muted (no path to the Mixer)" : "routed to master");
    }
}

void KalvoProject::rerouteLegacyOutputDevices()
{
    if (edit == nullptr)
        return;

    auto& devices = engine.getDeviceManager();

    for (auto* t : edit->getAudioTracks())
    {
        auto& output = t->getOutput();

        if (! output.outputsToDevice())
            continue;

        const auto id = output.getDeviceID();

        // Empty ids, the default device and ids that still resolve need no help. Of the remaining
        // ones only those with the old prefix are moved; other unknown ids stay stored as they
        // are.
        if (id.isEmpty() || id == engine::TrackOutput::defaultDeviceID
            || devices.findWaveOutputDeviceForID (id) != nullptr)
            continue;

        if (id.startsWith ("out_"))
        {
            KALVO_LOG_INFO ("Re-routing '%s' from pre-3.5 output device id %s", t->getName().toRawUTF8(),
                            id.toRawUTF8());
            applyTrackOutputRouting (t);
        }
    }
}

// Routes tracks with a hardware pair again, in both directions: back to their pair when it has
// become usable, or to the master when it is gone. Tracks feeding other tracks and tracks without
// a node are passed over, and without a rerouted track there is no rebuild.
void KalvoProject::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (edit == nullptr)
        return;

    auto any = false;

    for (auto* t : edit->getAudioTracks())
    {
        if (t == getMasterTrack())
            continue;

        auto& output = t->getOutput();

        if (! output.outputsToDevice() && output.getDestinationTrack() != getMasterTrack())
            continue;

        if (findNodeForTrack (t) == nullptr)
            continue;

        if (getTrackHardwarePair (*t) > 0)
        {
            applyTrackOutputRouting (t);
            any = true;
        }
    }

    if (any)
        rebuildPlaybackGraph();
}

//==============================================================================
void KalvoProject::timerCallback()
{
    // Only timer ticks raise the count, so direct calls to rebuildPlaybackGraph during a wait do
    // not shorten the timeout.
    ++rebuildPollCount;
    rebuildPlaybackGraph();
}

// May be called at any time and either finishes or leaves a wait in progress. Plug-ins are waited
// for first, then the audio device; each wait ends in a retry from timerCallback.
void KalvoProject::rebuildPlaybackGraph()
{
    if (edit == nullptr)
        return;

    auto forcedByPluginTimeout = false;

    if (waitForLoadingPlugins (forcedByPluginTimeout))
        return;

    // Clears what a finished plug-in wait left behind, so the device wait starts with a full
    // allowance of polls. During a device wait this must be skipped: resetting the count on each
    // tick would keep it from ever reaching the limit.
    if (rebuildWait != RebuildWait::device)
    {
        stopTimer();
        rebuildPollCount = 0;
        rebuildWait = RebuildWait::none;
    }

    prepareTracksForRebuild();
    // Sidechains are refreshed here once they are part of the project.
    logPluginDiagnostics();

    auto& devices = engine.getDeviceManager();

    if (devices.getSampleRate() <= 0.0 || devices.getBlockSize() < 1)
    {
        // Only the first call that finds the device unready starts the timer. Later ticks skip
        // this block and return below until the count reaches maxRebuildPolls, after which the
        // rebuild goes ahead regardless.
        if (rebuildWait != RebuildWait::device)
        {
            rebuildWait = RebuildWait::device;
            rebuildPollCount = 0;
            KALVO_LOG_WARN ("Audio device not ready (sampleRate=0)  -  deferring graph rebuild");
            startTimer (rebuildPollMs);
        }

        if (rebuildPollCount < maxRebuildPolls)
            return;

        KALVO_LOG_WARN ("Audio device wait timed out  -  forcing graph rebuild");
    }

    // Reached on success and on timeout alike. Timer, wait state and count are reset together, so
    // the next request starts afresh.
    stopTimer();
    rebuildWait = RebuildWait::none;
    rebuildPollCount = 0;
    edit->getTransport().ensureContextAllocated (true);
    KALVO_LOG_INFO ("Playback graph rebuilt (asyncStillPending=%s)", forcedByPluginTimeout ? "yes" : "no");
}

} // namespace kalvo
