/*
 * Turns connections between nodes into working links and takes them apart again. connectNodes
 * stores the connection on both nodes, and wireConnection then sets up whatever the source's kind
 * needs: note callbacks, sequencer links, tracks or sidechains. unwireConnection reverses this,
 * with much of its order set by which steps must still see the connection records and which must
 * see them gone. Both pass through group terminals to the nodes behind them by calling themselves,
 * and both refresh the routes on leaving. Callbacks shared with playback are changed under the
 * graph lock.
 */
#include "core/project/KalvoProject.h"

#include "base/Logger.h"
#include "base/MessageThread.h"
#include "composition/io/AudioInputNode.h"
#include "composition/io/MidiCCOutNode.h"
#include "composition/generators/Generator.h"
#include "composition/sampling/Granular.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "composition/patterns/Rhythm.h"
#include "composition/patterns/Sequencer.h"
#include "composition/nodes/PortType.h"
#include "composition/sampling/Slicer.h"
#include "composition/transformers/Transformer.h"
#include "composition/sampling/Waveform.h"

#include <map>

namespace kalvo
{

namespace
{
// Limits the recursion through nested groups, so that terminals connected in a circle cannot
// recurse forever.
constexpr int maxWiringDepth = 16;

bool isGroupInput (const CompositionNode& n) { return n.getType() == NodeType::groupInput; }
bool isGroupOutput (const CompositionNode& n) { return n.getType() == NodeType::groupOutput; }

/** Pattern and Rhythm sources are put on a lane for these target kinds only. */
bool takesNotesFromSequence (const CompositionNode& target)
{
    switch (target.getRouteTargetKind())
    {
        case RouteTargetKind::plugin:
        case RouteTargetKind::transformer:
        case RouteTargetKind::splitter:
        case RouteTargetKind::midiOut:
        case RouteTargetKind::oscOut:
        case RouteTargetKind::slicerQueue:
        case RouteTargetKind::granularQueue: return true;
        default: return false;
    }
}
}

//==============================================================================
void KalvoProject::wireUpNoteSource (CompositionNode& node)
{
    clock.assignNodeToLane (&node, 0);

    const juce::ScopedLock sl (getGraphLock());
    node.setNoteEventCallback (noteRouter.makeCallbackFor (node));
}

void KalvoProject::wireUpPattern (Pattern* pattern)
{
    if (pattern != nullptr)
        wireUpNoteSource (*pattern);
}

void KalvoProject::wireUpRhythm (Rhythm* rhythm)
{
    if (rhythm != nullptr)
        wireUpNoteSource (*rhythm);
}

void KalvoProject::wireUpTransformer (Transformer* transformer)
{
    if (transformer != nullptr)
        wireUpNoteSource (*transformer);
}

// Prepares a node by its kind, for use with or without a new connection. Note producers need only
// their callback and return early. The sampling nodes get tracks or plug-ins if they have none,
// and are routed in either case, so repeated calls do not build them twice.
void KalvoProject::wireUpNodeForPlayback (CompositionNode* node)
{
    if (node == nullptr)
        return;

    if (node->producesNotes())
    {
        wireUpNoteSource (*node);
        return;
    }

    clock.assignNodeToLane (node, 0);

    if (auto* sequencer = kindCast<Sequencer> (node))
        rewireSequencer (sequencer);

    if (auto* waveform = kindCast<Waveform> (node))
    {
        if (! hasWaveformTracks (*waveform))
            wireUpWaveform (waveform);

        updateWaveformRouting (waveform);
    }

    if (auto* slicer = kindCast<Slicer> (node))
    {
        if (findSlicerPlugin (*slicer) == nullptr)
            wireUpSlicer (slicer);

        updateSlicerRouting (slicer);
    }

    if (auto* granular = kindCast<Granular> (node))
    {
        if (findGranularPlugin (*granular) == nullptr)
            wireUpGranular (granular);

        updateGranularRouting (granular);
    }
}

//==============================================================================
void KalvoProject::connectSequencerToTarget (Sequencer* sequencer, CompositionNode* target)
{
    // A target that cannot be driven is refused here, so rewireSequencer and clearSequencerTarget
    // need not check for it.
    if (sequencer == nullptr || target == nullptr || ! target->acceptsSequencer())
        return;

    const juce::ScopedLock sl (getGraphLock());
    sequencer->targetNodeId = target->getId();
    sequencer->targetStateCount = target->getNumStates();

    // The link finds its sequencer by id at every loop end: a sequencer that was
    // deleted, or that now drives another node, leaves this target alone.
    target->onLoopEnd = [this, sequencerId = sequencer->getId(), target]
    {
        auto* driver = kindCast<Sequencer> (findNode (sequencerId));

        if (driver == nullptr || driver->targetNodeId != target->getId())
            return;

        // Refreshed at each loop end, before the step advances, because the target's number of
        // states may have changed since the link was made.
        driver->targetStateCount = target->getNumStates();
        driver->advanceStep();
        const auto step = driver->getStep (driver->position);

        // A step outside the target's states leaves the active state as it is: with 4 states,
        // steps 0 to 3 switch and 5 does nothing.
        if (step >= 0 && step < driver->targetStateCount)
            target->setActiveState (step);
    };
}

// Restores the callback from the stored target id, for a sequencer whose link exists only as data.
// If the target cannot be found, the id is kept.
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

    // Held to the end of the method, also across connectSequencerToTarget, which takes the same
    // lock; a JUCE critical section may be entered again by the thread that holds it.
    const juce::ScopedLock sl (getGraphLock());
    auto* target = sequencer->targetNodeId.isNull() ? nullptr : findNode (sequencer->targetNodeId);

    if (target != nullptr)
        target->onLoopEnd = nullptr;

    // Cleared before the search below, or this sequencer would still match the target and link
    // itself again.
    sequencer->targetNodeId = juce::Uuid::null();
    sequencer->targetStateCount = 0;

    // Another sequencer that still names the target takes the link back.
    if (target != nullptr)
        for (auto& node : nodes)
            if (auto* other = kindCast<Sequencer> (node.get());
                other != nullptr && other->targetNodeId == target->getId())
                connectSequencerToTarget (other, target);
}

void KalvoProject::connectNodes (CompositionNode* source, int sourcePort, CompositionNode* target, int targetPort)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    if (source == nullptr || target == nullptr)
        return;

    // Both records are written before wiring, because wireConnection reads the source's
    // connections to tell sidechains from ordinary inputs, and the routing steps read them too.
    source->addOutputConnection ({ source->getId(), target->getId(), sourcePort, targetPort });
    target->addInputConnection ({ source->getId(), target->getId(), sourcePort, targetPort });
    wireConnection (source, target, 0);
}

// Resolves group terminals first, then sidechains, then wires by the source's kind, and routes the
// tracks last. It stores no connection itself. A null end or too great a depth does nothing.
void KalvoProject::wireConnection (CompositionNode* source, CompositionNode* target, int depth)
{
    if (source == nullptr || target == nullptr || depth > maxWiringDepth)
        return;

    // However the call ends, the routes follow the connection records it wired.
    const juce::ScopeGuard followRoutes { [this] { routesChanged(); } };

    // Group terminals stand for the nodes behind them.
    const auto expand = [this, depth] (const std::vector<Connection>& list, bool listIsInputs, CompositionNode* fixed,
                                       bool fixedIsSource)
    {
        // Works on a copy, so the loop holds even if wiring changes the node's own connection
        // list.
        const auto copy = list;

        for (const auto& c : copy)
            if (auto* other = findNode (listIsInputs ? c.sourceId : c.targetId))
                fixedIsSource ? wireConnection (fixed, other, depth + 1) : wireConnection (other, fixed, depth + 1);
    };

    // For a terminal as source, the real sources are the ones feeding it; for a terminal as
    // target, the real targets are the ones it feeds. With A into a group input that leads to B,
    // wiring A to the terminal becomes wiring A to B.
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

    // Connections into an effect's "Sidechain in" key it and play nothing themselves.
    auto sidechainSeen = false, ordinarySeen = false, sidechainChanged = false;

    // One pair of nodes can have several connections, so all are examined before deciding. Ends
    // joined through a group have no direct record: neither flag is set then, and ordinary wiring
    // follows.
    for (const auto& c : std::vector<Connection> (source->outputConnections))
    {
        if (c.targetId != target->getId())
            continue;

        if (sidechains.isSidechainInputConnection (c) && source->getOutputPortType (c.sourcePort) == portAudio)
        {
            sidechainSeen = true;

            if (auto* effect = target->asPluginNode())
                sidechainChanged = sidechains.assignSidechainSource (source, c.sourcePort, effect) || sidechainChanged;
        }
        else
        {
            ordinarySeen = true;
        }
    }

    if (sidechainChanged)
        rebuildPlaybackGraph();

    // A pair joined only by sidechains needs nothing more. If an ordinary connection exists as
    // well, wiring continues for that one.
    if (sidechainSeen && ! ordinarySeen)
        return;

    // The specific kinds are tested before the general producesNotes() case further down, since
    // Pattern and Rhythm are wired only for targets that take their notes.
    if (auto* pattern = kindCast<Pattern> (source))
    {
        if (takesNotesFromSequence (*target))
            wireUpPattern (pattern);
    }
    else if (auto* rhythm = kindCast<Rhythm> (source))
    {
        if (takesNotesFromSequence (*target))
            wireUpRhythm (rhythm);
    }
    else if (isKind<Generator> (source))
    {
        wireUpNodeForPlayback (source);
    }
    else if (auto* transformer = kindCast<Transformer> (source))
    {
        wireUpTransformer (transformer);
    }
    else if (source->producesNotes())
    {
        wireUpNoteSource (*source); // live code and any other note source
    }
    else if (auto* ccOut = kindCast<MidiCCOutNode> (source))
    {
        wireUpMidiCCOut (*ccOut);
    }
    else if (auto* waveform = kindCast<Waveform> (source))
    {
        // Its lane tracks first (routed below), for a node whose audio came after it was added.
        if (! hasWaveformTracks (*waveform))
            wireUpWaveform (waveform);
    }
    else if (auto* audioInput = kindCast<AudioInputNode> (source))
    {
        if (audioInput->getTrack() != nullptr)
            updateAudioInputRouting (*audioInput);
        else
            wireUpAudioInput (*audioInput);
    }
    else if (auto* sequencer = kindCast<Sequencer> (source))
    {
        if (target->acceptsSequencer())
            connectSequencerToTarget (sequencer, target);
    }
    else if (auto* sourcePlugin = source->asPluginNode())
    {
        // A false result ends the wiring here, so the hosting, routing and mixer steps below are
        // skipped.
        if (! outputRouting.wirePluginSource (*sourcePlugin, *target))
            return;
    }
    else if (isKind<MixerNode> (source))
    {
        if (auto* busEffect = target->asPluginNode())
            outputRouting.wireBusEffect (*source, *busEffect);
    }

    if (target->capturesAudioInput() && source->getOutputType() == portAudio)
        nodeTrackPlugins.ensureRecordingCapturePlugin (source);

    midiEffectHost.resolveAllMidiEffectHosting();

    // Runs after the sources have their tracks and the MIDI effects their hosts, because routing
    // works on what those steps made.
    if (auto* waveform = kindCast<Waveform> (source))
        updateWaveformRouting (waveform);
    else if (auto* slicer = kindCast<Slicer> (source))
        updateSlicerRouting (slicer);
    else if (auto* granular = kindCast<Granular> (source))
        updateGranularRouting (granular);

    if (isKind<MixerNode> (target))
    {
        // The channel's settings act at once, also on a split track made just now.
        syncMixerChannels();
        rebuildPlaybackGraph();
    }

    ++changeCounter;
    KALVO_LOG_INFO ("Wired connection: %s -> %s", source->name.toRawUTF8(), target->name.toRawUTF8());
}

// Removes one connection when both ports are given, or every connection between the two nodes when
// either port is negative. Things that depend on the records are gathered first, then the records
// go, then tracks, taps and routing are brought into line with what remains.
void KalvoProject::unwireConnection (CompositionNode* source, CompositionNode* target, int sourcePort, int targetPort,
                                     int depth)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    if (source == nullptr || target == nullptr || depth > maxWiringDepth)
        return;

    const juce::ScopeGuard followRoutes { [this] { routesChanged(); } };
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

    // Removes the same connections from both ends, so that source and target never disagree about
    // them.
    const auto removeRecords = [source, target, specific, sourcePort, targetPort]
    {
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
    };

    // A group terminal stands for the nodes beyond it: they are unwired, and the
    // records naming the terminal go first, so that the routing sees them gone.
    if (isGroupInput (*source) || isGroupOutput (*target) || isGroupInput (*target) || isGroupOutput (*source))
        removeRecords();

    if (isGroupInput (*source))
    {
        expand (source->inputConnections, true, target, false, sourcePort, targetPort);
        return;
    }
    if (isGroupOutput (*target) || isGroupInput (*target))
    {
        // The ports given belong to the connection at the terminal, not to those beyond it, so
        // everything between the source and each node there is unwired.
        expand (target->outputConnections, false, source, true, -1, -1);
        // What the source played through the group went that way alone.
        outputRouting.groupTerminalConnectionRemoved (*source);
        return;
    }
    if (isGroupOutput (*source))
    {
        expand (source->inputConnections, true, target, false, -1, -1);
        return;
    }

    if (auto* sequencer = kindCast<Sequencer> (source))
        clearSequencerTarget (sequencer);

    auto* mixer = kindCast<MixerNode> (target);
    std::vector<int> mixerPorts;

    // The mixer's ports are noted while its records still exist; the channel states are removed
    // only after the records are gone.
    if (mixer != nullptr)
        for (const auto& c : mixer->inputConnections)
            if (c.sourceId == source->getId()
                && (! specific || (c.sourcePort == sourcePort && c.targetPort == targetPort)))
                mixerPorts.push_back (c.targetPort);

    // The tracks carrying those outputs stop playing into these mixer channels.
    if (mixer != nullptr)
    {
        // Grouped by track so that each track is reset once with all its ports: two connections
        // carried by one track into channels 0 and 3 make a single call with both.
        std::map<engine::AudioTrack*, std::vector<int>> portsByTrack;

        for (const auto& c : mixer->inputConnections)
            if (c.sourceId == source->getId()
                && (! specific || (c.sourcePort == sourcePort && c.targetPort == targetPort)))
                if (auto* track = outputPairSplits.findTrackForNodeOutput (source, c.sourcePort))
                    portsByTrack[track].push_back (c.targetPort);

        for (auto& [track, ports] : portsByTrack)
            nodeTrackPlugins.resetMixerChannelInputs (track, ports);
    }

    // Done before the records go, so the notes can still be followed to where they sound.
    silenceUnwiredNotes (*source, *target);

    // The tracks follow the removed records once they are gone.
    std::vector<Connection> removed;

    for (const auto& c : source->outputConnections)
        if (c.targetId == target->getId() && (! specific || (c.sourcePort == sourcePort && c.targetPort == targetPort)))
            removed.push_back (c);

    removeRecords();

    if (mixer != nullptr)
        for (auto port : mixerPorts)
            mixer->removeChannelState (port);

    if (auto* plugin = source->asPluginNode())
    {
        // A MIDI output port shifts the extra pairs up by one. Without it pair 1 leaves from port
        // 1; with it, from port 2.
        const auto m = plugin->hasMidiOutPort() ? 1 : 0;

        for (int pair = 1; pair <= plugin->getExtraOutputPairCount(); ++pair)
        {
            const auto stillUsed = std::any_of (plugin->outputConnections.begin(), plugin->outputConnections.end(),
                                                [pair, m] (const Connection& c) { return c.sourcePort == pair + m; });

            // The split track goes only when no connection to any target uses the pair, since the
            // check covers the plug-in's whole output list.
            if (! stillUsed && outputPairSplits.findSplitTrack (plugin, pair) != nullptr)
            {
                removeOutputPairSplit (plugin, pair);
                KALVO_LOG_INFO ("Removed output pair %d split for '%s'", pair, plugin->name.toRawUTF8());
            }
        }
    }

    outputRouting.connectionsRemoved (*source, *target, removed);

    if (auto* effect = target->asPluginNode(); effect != nullptr && effect->effect && ! effect->midiEffect)
    {
        // Input 1 is the sidechain. The key is cleared only when no connection into it is left,
        // whichever node it comes from.
        const auto keyed = std::any_of (effect->inputConnections.begin(), effect->inputConnections.end(),
                                        [] (const Connection& c) { return c.targetPort == 1; });

        if (! keyed && clearSidechain (effect))
            rebuildPlaybackGraph();
    }

    // The tap is brought up to date after the records have gone. For MIDI effects this applies
    // only when they are hosted on an instrument's track or stand alone.
    if (auto* plugin = source->asPluginNode())
        if ((! plugin->midiEffect && plugin->producesMidi())
            || (plugin->midiEffect
                && (plugin->midiEffectHosting == PluginNode::OnInstrumentTrack
                    || plugin->midiEffectHosting == PluginNode::Standalone)))
            midiTaps.updateMidiTap (plugin);

    // Reconsiders every MIDI effect, not just these two nodes, and comes before the routing below.
    midiEffectHost.resolveAllMidiEffectHosting();

    if (target->capturesAudioInput() && source->getOutputType() == portAudio)
        nodeTrackPlugins.removeRecordingCapturePlugin (source);

    if (auto* waveform = kindCast<Waveform> (source))
        updateWaveformRouting (waveform);
    else if (auto* slicer = kindCast<Slicer> (source))
        updateSlicerRouting (slicer);
    else if (auto* granular = kindCast<Granular> (source))
        updateGranularRouting (granular);
    else if (auto* audioInput = kindCast<AudioInputNode> (source))
        updateAudioInputRouting (*audioInput);

    // Note callbacks stay: the node keeps routing into whatever connections remain.

    ++changeCounter;
    KALVO_LOG_INFO ("Disconnected: %s -> %s", source->name.toRawUTF8(), target->name.toRawUTF8());
}

void KalvoProject::disconnectAll (CompositionNode* node)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    if (node == nullptr)
        return;

    // Copies, because each unwiring erases entries from the node's own lists. An id that no longer
    // finds a node yields null, which unwireConnection ignores.
    const auto inputs = node->inputConnections;
    const auto outputs = node->outputConnections;

    for (const auto& c : inputs)
        unwireConnection (findNode (c.sourceId), node, -1, -1, 0);

    for (const auto& c : outputs)
        unwireConnection (node, findNode (c.targetId), -1, -1, 0);

    // A second pass, made only once all the node's connections are gone, so that each feeder's
    // track is placed according to what it still feeds.
    for (const auto& c : inputs)
        if (auto* feeder = findNode (c.sourceId))
            outputRouting.reparkInstrumentTrack (*feeder);

    rebuildPlaybackGraph();
    routesChanged();
}

//==============================================================================
void KalvoProject::silenceUnwiredNotes (CompositionNode& source, CompositionNode& target)
{
    // Notes that were sounding would otherwise never get their note-offs.
    if (! source.producesNotes())
        return;

    const juce::ScopedLock sl (getGraphLock());
    noteRouter.silenceNotesReachedFrom (target);
}

} // namespace kalvo
