#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <vector>

namespace kalvo::engine
{
class AudioTrack;
class WaveInputDevice;
}

namespace kalvo
{

class AudioInputNode;
class CompositionNode;
class NodeGraph;
class NodeTrackPlugins;
class NodeTracks;
class NoteRouter;
class OutputRouting;
class PlaybackRebuildRequester;
class PolyrhythmClock;
class MidiCCOutNode;
class MidiOutputNode;
class OscEndpoint;

/** The project's wiring of the nodes that talk to the outside: MIDI outputs
    (the in-app "#host" destination, beat clock, silence when they go), CC
    outputs and raw MIDI along connections, MIDI input nodes fed from devices
    and the computer keyboard, the OSC nodes' service, and the audio input
    nodes' tracks.

    Threads: message thread, except sendMidiToNode and the clock half of
    sendTransportToMidiOutputs, which run on the clock thread under the graph
    lock (as every caller on the message thread holds it too).
*/
class IoNodeWiring
{
public:
    /** The in-app MIDI destination: a message and the beat it belongs to. */
    using HostMidiSink = std::function<void (const juce::MidiMessage&, double beat)>;

    static constexpr int maxDepth = 16;
    static constexpr int maxClockDevices = 32;

    /** None is used while it is made: the track plug-ins may be made after it. */
    IoNodeWiring (NodeGraph&, NodeTracks&, PlaybackRebuildRequester&, PolyrhythmClock&, NoteRouter&, OutputRouting&,
                  NodeTrackPlugins&);

    //==============================================================================
    // Node life
    /** Host sinks, CC output wiring and the OSC service for a node just added. */
    void nodeAdded (CompositionNode& node);
    /** A MIDI output stops and silences, an audio input loses its track. */
    void nodeRemoving (CompositionNode& node);
    /** The edit goes: song queues and tracks are let go. */
    void editReleasing();
    /** After a load: devices opened, CC outputs, audio inputs and OSC nodes wired. */
    void wireUpAfterLoad();

    //==============================================================================
    // MIDI
    /** Installs (or, empty, removes) the in-app destination on every MIDI output node. */
    void setHostMidiSink (HostMidiSink sink);
    bool hasHostMidiSink() const noexcept { return hostMidiSink != nullptr; }
    void installHostSinkOnNode (MidiOutputNode& node);

    /** Lane 0, and a MIDI callback that hands each message to the node's targets. */
    void wireUpMidiCCOut (MidiCCOutNode& node);

    /** A message that is not a note event, through splitters, transformers and
        group terminals to plug-in and MIDI output nodes. */
    void sendMidiToNode (CompositionNode* node, const juce::MidiMessage& message, int depth);

    /** Clock and transport to every MIDI output that sends clock: one clock per
        device, the first node naming it. */
    void sendTransportToMidiOutputs (bool playing, double beat);
    /** While held, clock goes only to "#host" destinations (offline renders). */
    void setDeviceClockHeld (bool held) noexcept { deviceClockHeld.store (held); }

    /** Message thread: an incoming message (from a device, or with an empty
        identifier from the computer keyboard) for every MIDI input node whose
        filters take it; its notes leave as note events, other channel messages
        as raw MIDI. True when some node took it. */
    bool routeIncomingMidi (const juce::MidiMessage& message, const juce::String& deviceIdentifier);

    //==============================================================================
    // OSC
    /** The service OSC nodes send through and receive from (null: none). */
    void setOscService (OscEndpoint* service);
    OscEndpoint* getOscService() const noexcept { return oscService; }

    //==============================================================================
    // Audio input
    /** Gives the node a track of its own with its input device and routes it. */
    void wireUpAudioInput (AudioInputNode& node);
    /** Binds the node's chosen device to its track again. */
    void updateAudioInputDevice (AudioInputNode& node);
    /** Routes or mutes the node's track from its connections; the Mixer's channels follow. */
    void updateAudioInputRouting (AudioInputNode& node);
    void removeAudioInputTrack (AudioInputNode& node);
    /** A mono input heard on both sides: the track's mono duplicator, first on the track,
        is enabled (made when missing); without mono it is disabled and stays. */
    void setMonoDuplicator (engine::AudioTrack* track, bool mono);

private:
    void attachOscNode (CompositionNode& node);
    /** Under the graph lock: the graph's MIDI output nodes in list order, gathered again
        only when the node list changed. */
    const std::vector<MidiOutputNode*>& getMidiOutputNodes();
    /** While wiring, a device renamed since the node chose it is found by its channel
        names, and a missing one is reported. */
    bool bindAudioInputDevice (AudioInputNode& node, bool wiring);
    /** The name the device's channels give it (combineChannelNames), or empty. */
    juce::String getChannelDisplayName (const engine::WaveInputDevice& device) const;

    NodeGraph& graph;
    NodeTracks& nodeTracks;
    PlaybackRebuildRequester& rebuilds;
    PolyrhythmClock& clock;
    NoteRouter& router;
    OutputRouting& outputs;
    NodeTrackPlugins& trackPlugins;
    HostMidiSink hostMidiSink;
    OscEndpoint* oscService = nullptr;
    std::atomic<bool> deviceClockHeld { false };

    // Under the graph lock: what getMidiOutputNodes gathered, and the list it was gathered from.
    std::vector<MidiOutputNode*> midiOutputNodes;
    int midiOutputsGraphVersion = 0;
    size_t midiOutputsNodeCount = 0;
    bool midiOutputsGathered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IoNodeWiring)
};

/** One name for two channels: "Speakers (1 + 2)" from "Speakers (1)" and "Speakers (2)",
    "Input 1 + 2" from "Input 1" and "Input 2", otherwise both joined by " + ". */
juce::String combineChannelNames (const juce::String& a, const juce::String& b);

} // namespace kalvo
