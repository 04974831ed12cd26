#pragma once

#include <juce_events/juce_events.h>

#include <vector>

namespace kalvo::engine
{
class AudioTrack;
class WaveOutputDevice;
}

namespace kalvo
{

class CompositionNode;
class MasteringChainPlugin;
class Metronome;
class MidiTaps;
class NodeGraph;
class NodeTrackPlugins;
class NodeTracks;
class OutputPairSplits;
class PlaybackRebuildRequester;
class PluginNode;
struct Connection;

/** Where the tracks of the project's nodes play: the master track with its
    mastering chain, the two bus return tracks, the device's extra output pairs,
    the effect chains between plug-in nodes, and which tracks stay muted because
    nothing leads from them to the Mixer. It keeps the master and bus return
    tracks found or made in the edit, follows device changes, and reroutes what
    fed a track that goes.

    Threads: message thread only. It binds plug-in nodes' tracks under the graph
    lock, since a tick may be delivering notes into them.
*/
class OutputRouting : private juce::ChangeListener
{
public:
    static constexpr const char* masterTrackName = "~Master";
    static constexpr const char* busReturnTrackNames[2] = { "~BusReturn1", "~BusReturn2" };
    static constexpr int maxHardwarePair = 7;

    /** Keeps every reference; the collaborators are the project's and outlive it. The
        metronome is handed to the mastering chain, which renders it after itself. */
    OutputRouting (NodeGraph&, NodeTracks&, PlaybackRebuildRequester&, NodeTrackPlugins&, MidiTaps&, OutputPairSplits&,
                   Metronome&);
    ~OutputRouting() override;

    /** While on, device changes re-apply the routing of tracks on extra output pairs. */
    void followDeviceChanges (bool shouldFollow);

    //==============================================================================
    // Master and bus return tracks
    void ensureMasterTrack();
    void ensureBusReturnTracks();
    engine::AudioTrack* getMasterTrack() const;
    /** The chain on the master track, or null. */
    MasteringChainPlugin* getMasteringChain() const;
    engine::AudioTrack* getBusReturnTrack (int bus) const;
    /** The edit is going: its master and bus return tracks are forgotten. */
    void forgetTracks() noexcept;
    /** The track is about to be deleted from the edit. */
    void trackDeleted (const engine::AudioTrack* track) noexcept;

    //==============================================================================
    // Outputs
    /** The node's output pair when the device has it, else the master track. */
    void applyTrackOutputRouting (engine::AudioTrack* track);
    void routeTrackTo (engine::AudioTrack* track, engine::AudioTrack* destination);
    engine::WaveOutputDevice* findOutputDeviceForPair (int pair) const;
    bool hasMultipleOutputs() const;
    bool isOutputPairAvailable (int pair) const;
    juce::String getOutputPairName (int pair) const;
    void openOutputChannels (int pair);
    void setNodeOutputPair (CompositionNode* node, int pair);
    /** outputPair <= 0: the node's main output; above: an extra output pair of a plug-in node. */
    void setNodeOutputRouting (CompositionNode* node, int outputPair, int hardwarePair);
    /** Tracks that played into the deleted one go to the master, muted when no way
        leads from their node to the Mixer without it. */
    void rerouteTracksFeeding (engine::AudioTrack* deletedTrack);
    /** Tracks of older files that name output devices by their old ids. */
    void rerouteLegacyOutputDevices();

    //==============================================================================
    // Paths and effect chains
    bool hasPathToMixer (const CompositionNode* node, int depth = 0) const;
    /** Whether a connection into this port carries the audio of an effect chain. */
    static bool isAudioEffectInput (const PluginNode& target, int targetPort);
    /** The track part of wiring a plug-in source: false when the wiring ends there. */
    bool wirePluginSource (PluginNode& source, CompositionNode& target);
    /** Under the graph lock: a plug-in node without a track takes its plug-in's owner track. */
    void bindOwnTrack (PluginNode& node);
    /** An instrument that fed a node that went: back to its output, muted without a path. */
    void reparkInstrumentTrack (CompositionNode& feeder);
    /** A Mixer bus output was wired into the effect: the bus's return track plays into the
        effect's track, which plays on to its own output. */
    void wireBusEffect (const CompositionNode& mixer, PluginNode& effect);
    /** After these connections from source to target were removed (the records are gone):
        a Mixer bus return plays into the next effect its bus still feeds, else to its output;
        a source cut from an effect plays into the next effect it feeds, else to its output,
        muted without a path to the Mixer; a source whose last Mixer channel went loses its
        bus sends and, unless it still feeds an effect or reaches the Mixer otherwise, its
        track is muted (an instrument also lets its notes go and is detached from the track,
        to be bound again at its next connection); an effect left without inputs is muted. */
    void connectionsRemoved (CompositionNode& source, CompositionNode& target, const std::vector<Connection>& removed);
    /** After the source's connection into a group's terminal went (the records are gone): a
        source that no longer reaches the Mixer is parked as when its last Mixer channel went. */
    void groupTerminalConnectionRemoved (CompositionNode& source);
    /** Before a playback graph rebuild: the mute and output of each plug-in node's
        track. The first rebuild after a load also enables external plug-ins and
        unmutes muted instrument tracks that lead to the Mixer. */
    void prepareTracksForRebuild (bool firstAfterLoad = false);

private:
    //==============================================================================
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void ensureBusReturnTrack (int bus, const juce::Array<engine::AudioTrack*>& tracks);
    int getTrackHardwarePair (const engine::AudioTrack& track) const;
    bool hasPathToMixerAvoiding (const CompositionNode* node, const CompositionNode* avoided, int depth) const;
    bool feedsMixer (const CompositionNode& node) const;
    /** The first audio effect with a track that the node's connections from this port feed. */
    PluginNode* findEffectFedFrom (const CompositionNode& node, int sourcePort) const;
    void routeBusReturnInto (int bus, PluginNode& effect);
    void unwireBusEffect (const CompositionNode& mixer, PluginNode& effect, const std::vector<int>& buses);
    void unwireEffectSource (PluginNode& source, PluginNode& effect);
    void parkUnmixedSource (CompositionNode& source);

    NodeGraph& graph;
    NodeTracks& nodeTracks;
    PlaybackRebuildRequester& rebuilds;
    NodeTrackPlugins& trackPlugins;
    MidiTaps& midiTaps;
    OutputPairSplits& splits;
    Metronome& metronome;
    engine::AudioTrack* masterTrack = nullptr;
    engine::AudioTrack* busReturnTracks[2] = { nullptr, nullptr };
    bool followingDevices = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputRouting)
};

/** "Out 3/4" for pair 1; "Main" for pair 0 or below. */
juce::String formatOutputPairLabel (int pair);
/** "3/4" for pair 1. */
juce::String formatOutputPairChannels (int pair);

} // namespace kalvo
