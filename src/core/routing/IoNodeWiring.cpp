/*
 * Connects MIDI, OSC and audio input nodes to devices, services and tracks as nodes come and go.
 * Raw MIDI enters through routeIncomingMidi or a CC output's callback; notes leave through the
 * router, while other messages walk the graph recursively in sendMidiToNode. The host sink and the
 * OSC service are stored here and pushed into the nodes, so a replacement is handed out again.
 * Audio inputs go through a fixed order: track, device, mono duplicator, then routing, because
 * each later step needs the node's track. The graph lock guards the MIDI walk and the cached list
 * of MIDI outputs used for the clock.
 */
#include "core/routing/IoNodeWiring.h"

#include "audio/MonoDuplicatorPlugin.h"
#include "base/Logger.h"
#include "composition/io/AudioInputNode.h"
#include "composition/io/MidiCCOutNode.h"
#include "composition/io/MidiInputNode.h"
#include "composition/io/MidiOutputNode.h"
#include "composition/io/MidiSplitterNode.h"
#include "composition/io/OscInputNode.h"
#include "composition/io/OscOutputNode.h"
#include "composition/plugins/PluginNode.h"
#include "core/project/KalvoProject.h"
#include "composition/clock/PolyrhythmClock.h"
#include "composition/nodes/NodeGraph.h"
#include "composition/routing/NoteRouter.h"
#include "core/project/PlaybackRebuildRequester.h"
#include "core/routing/OutputRouting.h"
#include "core/tracks/NodeTrackPlugins.h"
#include "core/tracks/NodeTracks.h"
#include "engine/Edit.h"
#include "engine/Engine.h"
#include "core/routing/OutputRouting.h"
#include "engine/AudioTrack.h"

#include <array>

namespace kalvo
{

namespace
{
// Kinds that raw MIDI crosses without a change. A transformer's own processing is not applied to
// these messages; sendMidiToNode only hands them to the next nodes.
bool passesMidiOnUnchanged (const CompositionNode& node)
{
    return node.getRouteTargetKind() == RouteTargetKind::transformer || node.getType() == NodeType::groupInput
           || node.getType() == NodeType::groupOutput;
}

// Live notes have no known length, so start 0 and duration 1 are fixed fillers. The end of the
// note arrives as a second event with isNoteOn false.
NoteEvent makeInjectedNote (int pitch, float velocity, int channel, bool isNoteOn)
{
    NoteEvent event;
    event.note.start = 0.0;
    event.note.duration = 1.0;
    event.note.pitch = pitch;
    event.note.velocity = velocity;
    event.note.channel = channel;
    event.isNoteOn = isNoteOn;
    return event;
}
}

IoNodeWiring::IoNodeWiring (NodeGraph& g, NodeTracks& t, PlaybackRebuildRequester& rebuildRequester, PolyrhythmClock& c,
                            NoteRouter& r, OutputRouting& o, NodeTrackPlugins& p)
    : graph (g), nodeTracks (t), rebuilds (rebuildRequester), clock (c), router (r), outputs (o), trackPlugins (p)
{
}

//==============================================================================
void IoNodeWiring::nodeAdded (CompositionNode& node)
{
    // An audio input gets no track here: it falls through to attachOscNode, which ignores every
    // kind but the two OSC ones. wireUpAudioInput has to be called for it.
    if (auto* midiOut = kindCast<MidiOutputNode> (&node))
        installHostSinkOnNode (*midiOut);
    else if (auto* ccOut = kindCast<MidiCCOutNode> (&node))
        wireUpMidiCCOut (*ccOut);
    else
        attachOscNode (node);
}

// Undoes what the wiring gave the node while the node still exists. Kinds without a branch here
// need nothing undone by this class.
void IoNodeWiring::nodeRemoving (CompositionNode& node)
{
    if (auto* midiOut = kindCast<MidiOutputNode> (&node))
    {
        midiOut->stopAndSilence();
    }
    else if (auto* audioIn = kindCast<AudioInputNode> (&node))
    {
        removeAudioInputTrack (*audioIn);
    }
    else if (auto* oscIn = kindCast<OscInputNode> (&node))
    {
        oscIn->detachFromService();
    }
    else if (auto* ccOut = kindCast<MidiCCOutNode> (&node))
    {
        // The callback holds raw pointers to this object and to the node, so it is cleared before
        // the node goes.
        clock.removeNode (ccOut);
        ccOut->setMidiCallback (nullptr);
    }
}

// Only pointers into the edit are dropped. Unlike removeAudioInputTrack, this deletes no track,
// since the edit itself is going.
void IoNodeWiring::editReleasing()
{
    for (auto& node : graph.getNodes())
    {
        if (auto* midiOut = kindCast<MidiOutputNode> (node.get()))
            midiOut->setSongMidiInputQueue (nullptr, {});
        else if (auto* audioIn = kindCast<AudioInputNode> (node.get()))
            audioIn->setTrack (nullptr);
    }
}

// The reconnection runs this after a load, an undo and a redo: every node is new then.
void IoNodeWiring::wireUpAfterLoad()
{
    for (auto& node : graph.getNodes())
    {
        if (auto* midiOut = kindCast<MidiOutputNode> (node.get()))
            midiOut->openDevice();
        else if (auto* ccOut = kindCast<MidiCCOutNode> (node.get()))
            wireUpMidiCCOut (*ccOut);
        else if (auto* audioIn = kindCast<AudioInputNode> (node.get()))
            wireUpAudioInput (*audioIn);
        else
            attachOscNode (*node);
    }
}

//==============================================================================
void IoNodeWiring::setHostMidiSink (HostMidiSink sink)
{
    // Stored before the loop, because installHostSinkOnNode reads the member and not an argument.
    hostMidiSink = std::move (sink);

    for (auto& node : graph.getNodes())
        if (auto* midiOut = kindCast<MidiOutputNode> (node.get()))
            installHostSinkOnNode (*midiOut);
}

// Gives the node two ways into the same sink: untimed messages are stamped with the clock's
// position at the moment of sending, timed ones bring their own beat. An empty sink clears both
// and leaves the node's device identifier as it is.
void IoNodeWiring::installHostSinkOnNode (MidiOutputNode& node)
{
    if (hostMidiSink == nullptr)
    {
        node.setHostSink ({});
        node.setHostTimedSink ({});
        return;
    }

    // Each node holds its own copy, so replacing the sink never races a send.
    node.setHostSink ([sink = hostMidiSink, &hostClock = clock] (const juce::MidiMessage& m)
                      { sink (m, hostClock.getPosition()); });
    node.setHostTimedSink ([sink = hostMidiSink] (const juce::MidiMessage& m, double beat) { sink (m, beat); });

    // Only a node that names no device becomes a host destination; a chosen device is kept.
    if (node.getDeviceIdentifier().isEmpty())
        node.setDeviceIdentifier (MidiOutputNode::hostIdentifier);
}

void IoNodeWiring::wireUpMidiCCOut (MidiCCOutNode& node)
{
    // The callback reads the node's connections at each message, so cables changed later take
    // effect without wiring the node again.
    clock.assignNodeToLane (&node, 0);
    node.setMidiCallback (
        [this, source = &node] (const juce::MidiMessage& message)
        {
            for (const auto& c : source->outputConnections)
                sendMidiToNode (graph.findNode (c.targetId), message, 0);
        });
}

// Walks depth first from the node and delivers at plug-ins and MIDI outputs, where the branch
// ends. Other kinds that are neither splitter nor pass-through swallow the message. Depths 0 to 16
// are handled and 17 is dropped, which ends a loop of cables. A null node is accepted, so callers
// can pass the result of findNode directly.
void IoNodeWiring::sendMidiToNode (CompositionNode* node, const juce::MidiMessage& message, int depth)
{
    if (node == nullptr || depth > maxDepth)
        return;

    // Taken again at each level of the recursion, which works because a JUCE CriticalSection can
    // be re-entered by the thread that holds it.
    const juce::ScopedLock sl (graph.getGraphLock());

    if (auto* plugin = node->asPluginNode())
    {
        plugin->sendMidiMessage (message);
    }
    else if (auto* midiOut = kindCast<MidiOutputNode> (node))
    {
        midiOut->sendMidiMessage (message);
    }
    else if (auto* splitter = kindCast<MidiSplitterNode> (node))
    {
        // JUCE gives channel 0 for messages without a channel, such as SysEx. No port can be
        // chosen for them, so they stop at a splitter.
        const auto channel = message.getChannel();

        if (channel <= 0)
            return;

        for (const auto& c : node->outputConnections)
            if (splitter->portAcceptsChannel (c.sourcePort, channel))
                sendMidiToNode (graph.findNode (c.targetId), message, depth + 1);
    }
    else if (passesMidiOnUnchanged (*node))
    {
        for (const auto& c : node->outputConnections)
            sendMidiToNode (graph.findNode (c.targetId), message, depth + 1);
    }
}

// The result refers to the cached member and holds raw node pointers, so it may be used only while
// the caller keeps the graph lock.
const std::vector<MidiOutputNode*>& IoNodeWiring::getMidiOutputNodes()
{
    // Every change of the node list moves the version under the graph lock, except that an
    // added node is in the list a moment before: the count tells that apart.
    const auto version = graph.getGraphVersion();
    const auto& nodes = graph.getNodes();

    if (midiOutputsGathered && version == midiOutputsGraphVersion && nodes.size() == midiOutputsNodeCount)
        return midiOutputNodes;

    // Grows only when there are more outputs than before.
    midiOutputNodes.clear();

    for (auto& node : nodes)
        if (auto* output = node->getType() == NodeType::midiOutput ? kindCast<MidiOutputNode> (node.get()) : nullptr)
            midiOutputNodes.push_back (output);

    midiOutputsGraphVersion = version;
    midiOutputsNodeCount = nodes.size();
    midiOutputsGathered = true;
    return midiOutputNodes;
}

// Goes through the outputs in list order; the first clock-sending node for a device identifier
// claims it. With nodes A and B on one device and C on another, A and C receive the playing state,
// while B is updated with playing false.
void IoNodeWiring::sendTransportToMidiOutputs (bool playing, double beat)
{
    const juce::ScopedLock sl (graph.getGraphLock());
    std::array<const MidiOutputNode*, maxClockDevices> clocking {};
    size_t numClocking = 0;
    // Read once, so that every output in this pass gets the same answer even if the flag changes
    // meanwhile.
    const auto devicesAllowed = ! deviceClockHeld.load();

    for (auto* output : getMidiOutputNodes())
    {
        // Skipped before the device is looked at, so a node that sends no clock cannot claim a
        // device from one that does.
        if (! output->getSendClock())
            continue;

        const auto identifier = output->getDeviceIdentifier();
        auto taken = false;

        for (size_t i = 0; i < numClocking && ! taken; ++i)
            taken = clocking[i]->getDeviceIdentifier() == identifier;

        // The size test keeps the index inside the fixed array, which lives on the stack and needs
        // no allocation on the clock thread.
        if (! taken && numClocking < clocking.size())
            clocking[numClocking++] = output;

        // A node whose device is taken is still updated, with playing false, instead of being left
        // in its former state.
        output->updateMidiClock (playing && ! taken, beat, devicesAllowed);
    }
}

// Messages without a channel are refused at once. For the rest, every matching input handles the
// message, not just the first, and the result is true even if a matching input has no connections.
bool IoNodeWiring::routeIncomingMidi (const juce::MidiMessage& message, const juce::String& deviceIdentifier)
{
    const auto channel = message.getChannel();

    if (channel < 1)
        return false;

    auto taken = false;

    // A copy: routing never changes the node list, but the walk must not rely on it.
    std::vector<MidiInputNode*> inputs;

    for (auto& node : graph.getNodes())
        if (auto* input = kindCast<MidiInputNode> (node.get());
            input != nullptr && input->acceptsMessage (channel, deviceIdentifier))
            inputs.push_back (input);

    for (auto* input : inputs)
    {
        taken = true;

        // JUCE counts a note-on with velocity 0 as a note-off: it passes this test, but isNoteOn()
        // is false, so it is routed as the end of a note. Other velocities are scaled to 0..1, for
        // example 64 to about 0.504.
        if (message.isNoteOnOrOff())
        {
            input->countEvent();
            router.routeNoteEvent (
                input,
                makeInjectedNote (message.getNoteNumber(), message.getFloatVelocity(), channel, message.isNoteOn()), -1,
                0);
            continue;
        }

        // Copied, so that the loop does not depend on the node's own list while messages are being
        // delivered.
        const auto connections = input->outputConnections;

        for (const auto& c : connections)
            sendMidiToNode (graph.findNode (c.targetId), message, 0);
    }

    return taken;
}

//==============================================================================
void IoNodeWiring::setOscService (OscEndpoint* service)
{
    // Set before the loop because attachOscNode reads it. A null service is passed on too, so no
    // node keeps the former pointer.
    oscService = service;

    for (auto& node : graph.getNodes())
        attachOscNode (*node);
}

// Accepts any node and ignores those that are not OSC nodes, which lets nodeAdded and the loops
// call it without a check.
void IoNodeWiring::attachOscNode (CompositionNode& node)
{
    if (auto* output = kindCast<OscOutputNode> (&node))
    {
        output->setService (oscService);
    }
    else if (auto* input = kindCast<OscInputNode> (&node))
    {
        input->attachToService (oscService);
        // The callback brings no channel, so OSC notes are routed on channel 1.
        input->noteCallback = [this] (OscInputNode& from, int note, float velocity, bool isNoteOn)
        { router.routeNoteEvent (&from, makeInjectedNote (note, velocity, 1, isNoteOn), -1, 0); };
    }
}

//==============================================================================
juce::String combineChannelNames (const juce::String& a, const juce::String& b)
{
    // Both helpers split at the last opening bracket: "Line (A) (1)" gives the inner part "1" and
    // the part before it "Line (A)".
    const auto inner = [] (const juce::String& s)
    { return s.fromLastOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false).trim(); };
    const auto before = [] (const juce::String& s) { return s.upToLastOccurrenceOf ("(", false, false).trim(); };

    // The test for "(" is needed because JUCE's fromLastOccurrenceOf returns the whole text when
    // nothing is found, so a name like "Foo)" would otherwise seem to have an inner part.
    if (a.endsWith (")") && b.endsWith (")") && a.containsChar ('(') && b.containsChar ('(') && inner (a).isNotEmpty()
        && inner (b).isNotEmpty() && before (a) == before (b))
        return before (a) + " (" + inner (a) + " + " + inner (b) + ")";

    // Takes the whole run of digits, not one character: "Input 9" and "Input 10" give "9" and
    // "10", share the rest "Input " and become "Input 9 + 10". A name without digits at its end
    // gives an empty text.
    const auto digitsAtEnd = [] (const juce::String& s)
    {
        auto start = s.length();

        while (start > 0 && juce::CharacterFunctions::isDigit (s[start - 1]))
            --start;

        return s.substring (start);
    };

    const auto digitsA = digitsAtEnd (a), digitsB = digitsAtEnd (b);

    if (digitsA.isNotEmpty() && digitsB.isNotEmpty()
        && a.dropLastCharacters (digitsA.length()) == b.dropLastCharacters (digitsB.length()))
        return a + " + " + digitsB;

    return a + " + " + b;
}

// Names come from the audio device that is open now. The result is empty without one, for a
// channel index outside its list, and for an input with neither one nor two channels.
juce::String IoNodeWiring::getChannelDisplayName (const engine::WaveInputDevice& device) const
{
    auto* audio = nodeTracks.getEngine().getDeviceManager().getCurrentAudioDevice();

    if (audio == nullptr)
        return {};

    auto names = audio->getInputChannelNames();

    // A plain stereo card names its two inputs by number.
    if (names.size() == 2)
        names = { "Input 1", "Input 2" };

    const auto channels = device.getChannels();
    const auto valid = [&names] (int channel) { return juce::isPositiveAndBelow (channel, names.size()); };

    if (channels.size() == 2 && valid (channels[0]) && valid (channels[1]))
        return combineChannelNames (names[channels[0]], names[channels[1]]);

    if (channels.size() == 1 && valid (channels[0]))
        return names[channels[0]];

    return {};
}

// The node must already have a track, as it is used without a null test; both callers see to that.
// Returns true only when a device was found and bound. Without wiring, a failed search leaves the
// track's present binding alone.
bool IoNodeWiring::bindAudioInputDevice (AudioInputNode& node, bool wiring)
{
    auto* track = node.getTrack();
    const auto& devices = nodeTracks.getEngine().getDeviceManager().getWaveInputDevices();
    engine::WaveInputDevice* device = nullptr;

    for (auto* d : devices)
    {
        // An empty choice matches the first device in the list; its name is written into the node
        // further down, so the choice is fixed from then on.
        if (node.inputDevice.isEmpty() || d->getName() == node.inputDevice)
        {
            device = d;
            break;
        }
    }

    // Second search, by the name made from the channels. The saved name must not be empty, or it
    // would match a device for which getChannelDisplayName finds nothing.
    if (device == nullptr && wiring && node.inputDevice.isNotEmpty())
    {
        for (auto* d : devices)
        {
            if (getChannelDisplayName (*d) != node.inputDevice)
                continue;

            KALVO_LOG_INFO ("Audio input '%s' is now called '%s'", node.inputDevice.toRawUTF8(),
                            d->getName().toRawUTF8());
            // The node takes the current name, so the next search succeeds in the first loop.
            node.inputDevice = d->getName();
            device = d;
            break;
        }
    }

    if (device == nullptr)
    {
        // With no devices at all, nothing is reported; the track is unbound in either case.
        if (wiring && ! devices.isEmpty())
            KALVO_LOG_WARN ("Saved audio input '%s' not found; leaving AudioInput node unconfigured instead of "
                            "recording a different device",
                            node.inputDevice.toRawUTF8());

        // An opened edit's binding names a device by its place on the card it was saved on:
        // here that place may be another device. The node keeps the name it was saved with.
        if (wiring)
            track->setWaveInput ({}, track->getMonitorMode());

        return false;
    }

    device->setEnabled (true);
    device->setMonitorMode (engine::WaveInputDevice::MonitorMode::on);

    if (node.inputDevice.isEmpty())
        node.inputDevice = device->getName();

    track->setWaveInput (device->getDeviceID(), engine::AudioTrack::MonitorMode::on);
    return true;
}

void IoNodeWiring::setMonoDuplicator (engine::AudioTrack* track, bool mono)
{
    if (track == nullptr)
        return;

    // Looked up first, so that repeated calls switch the one on the track instead of adding
    // another. When mono is off and none exists, none is made.
    auto* duplicator = track->pluginList.findFirstPluginOfType<MonoDuplicatorPlugin>();

    if (duplicator == nullptr && mono && nodeTracks.getEdit() != nullptr)
    {
        auto created = nodeTracks.getEdit()->getPluginCache().createNewPlugin (MonoDuplicatorPlugin::xmlTypeName, {});
        duplicator = kindCast<MonoDuplicatorPlugin> (created.get());

        // Before everything else: the one input is doubled before any level or send acts.
        if (duplicator != nullptr)
            track->pluginList.insertPlugin (created, 0);
    }

    if (duplicator != nullptr)
        duplicator->copyEnabled.store (mono);
}

// Can be called again for a wired node: it keeps its track, and only device, duplicator and
// routing are redone. Without an edit nothing happens.
void IoNodeWiring::wireUpAudioInput (AudioInputNode& node)
{
    auto* edit = nodeTracks.getEdit();

    if (edit == nullptr)
        return;

    if (node.getTrack() == nullptr)
    {
        // An opened edit still holds the node's track.
        auto* track = nodeTracks.findTrackForNode (&node);

        if (track == nullptr)
        {
            // The edit is asked for one track more than it has, and the last one is then taken for
            // this node.
            edit->ensureNumberOfAudioTracks (edit->getNumAudioTracks() + 1);
            track = edit->getAudioTracks().getLast();
        }

        if (track == nullptr)
        {
            KALVO_LOG_ERROR ("Failed to create track for AudioInputNode");
            return;
        }

        track->setName (node.name);
        KalvoProject::tagTrackWithNode (*track, node);
        node.setTrack (track);
    }

    // The result is not needed here: a node whose device is missing still gets its duplicator and
    // routing, so it is ready once a device is chosen.
    bindAudioInputDevice (node, true);
    setMonoDuplicator (node.getTrack(), node.monoInput);
    updateAudioInputRouting (node);
    KALVO_LOG_INFO ("AudioInputNode wired: '%s' device='%s' mono=%d", node.name.toRawUTF8(),
                    node.inputDevice.toRawUTF8(), node.monoInput ? 1 : 0);
}

// An empty choice returns early, because bindAudioInputDevice would take it as the first device.
// If the named device is not found, duplicator and routing stay unchanged as well.
void IoNodeWiring::updateAudioInputDevice (AudioInputNode& node)
{
    if (nodeTracks.getEdit() == nullptr || node.getTrack() == nullptr || node.inputDevice.isEmpty())
        return;

    if (! bindAudioInputDevice (node, false))
        return;

    setMonoDuplicator (node.getTrack(), node.monoInput);
    updateAudioInputRouting (node);
    KALVO_LOG_INFO ("AudioInputNode device updated: '%s' device='%s' mono=%d", node.name.toRawUTF8(),
                    node.inputDevice.toRawUTF8(), node.monoInput ? 1 : 0);
}

// The first connection into an audio effect's audio input decides where the track goes; otherwise
// the general output routing applies. Instruments, MIDI effects and other ports of an effect are
// passed over.
void IoNodeWiring::updateAudioInputRouting (AudioInputNode& node)
{
    auto* track = node.getTrack();

    if (nodeTracks.getEdit() == nullptr || track == nullptr)
        return;

    const auto reachesMixer = outputs.hasPathToMixer (&node);
    auto routedIntoEffect = false;

    for (const auto& c : node.outputConnections)
    {
        auto* target = graph.findNode (c.targetId);
        auto* effect = target != nullptr ? target->asPluginNode() : nullptr;

        if (effect == nullptr || effect->midiEffect || ! effect->effect
            || ! OutputRouting::isAudioEffectInput (*effect, c.targetPort))
            continue;

        // An effect without a track still counts as the destination, so the general routing below
        // is not applied in its place.
        if (auto* effectTrack = effect->getTrack())
        {
            outputs.routeTrackTo (track, effectTrack);
            effectTrack->setMute (! outputs.hasPathToMixer (effect));
        }

        routedIntoEffect = true;
        break;
    }

    if (! routedIntoEffect && ! node.outputConnections.empty())
        outputs.applyTrackOutputRouting (track);

    // Muted without cables, and also when the cables end before the Mixer, such as at an effect
    // whose output is not connected.
    track->setMute (node.outputConnections.empty() || ! reachesMixer);
    trackPlugins.syncMixerChannels();
    // Comes last, after outputs, mutes and Mixer channels have their new values.
    rebuilds.rebuildPlaybackGraph();
}

void IoNodeWiring::removeAudioInputTrack (AudioInputNode& node)
{
    auto* track = node.getTrack();

    if (track == nullptr || nodeTracks.getEdit() == nullptr)
        return;

    // The node lets go first, so it holds no pointer to a track that the next call may delete.
    node.setTrack (nullptr);
    nodeTracks.deleteTrackIfUnused (track);
}

} // namespace kalvo
