#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <utility>
#include <vector>

namespace kalvo::engine
{
class AudioTrack;
class Plugin;
}

namespace kalvo
{

class CompositionNode;
class NodeGraph;
class NodeTracks;
class OutputPairSplits;
class OutputRouting;
class MixerChannelPlugin;
class MixerNode;
class RecordingCapturePlugin;
struct Connection;

/** The project's own plug-ins around a node's sound on its track: the two aux
    sends to the effect buses, the mixer-channel plug-in through which the
    Mixer node's channel settings act, the recording capture and the scrubber's
    slot (raw MIDI delivery to a node is IoNodeWiring's). Each ensure operation
    does nothing when its plug-in is already there; creation failures leave the
    track as it was.

    Threads: message thread.
*/
class NodeTrackPlugins
{
public:
    static constexpr const char* scrubberType = "kalvo_tapewalk";
    static constexpr float sendFloorDb = -100.0f;
    /** Send levels at or below this are silent. */
    static constexpr float silentSendLevel = 0.001f;
    static constexpr int numSendBuses = 2;
    /** The scrubber records at the device's rate, or this one while no device is open. */
    static constexpr double scrubberFallbackRate = 44100.0;

    NodeTrackPlugins (NodeGraph&, NodeTracks&, OutputRouting&, OutputPairSplits&);

    //==============================================================================
    MixerChannelPlugin* getMixerChannelPluginForNode (const CompositionNode*) const;
    static MixerChannelPlugin* getMixerChannelPlugin (const engine::AudioTrack*);
    RecordingCapturePlugin* getRecordingCapturePlugin (const CompositionNode*) const;
    engine::Plugin* getTapewalkPlugin (const CompositionNode*) const;

    /** At the first volume-and-pan plug-in (the end without one), which then sits at 0 dB and centre. */
    void ensureMixerChannelPluginForNode (CompositionNode*);
    /** The same on any track (a split track); its volume-and-pan plug-ins go to 0 dB. */
    void ensureMixerChannelPlugin (engine::AudioTrack*);
    void removeMixerChannelPlugin (CompositionNode*);
    /** The source's mixer-channel inputs of these Mixer ports go back to their defaults;
        the plug-in goes when no input is left connected. */
    void resetMixerChannelInputs (engine::AudioTrack*, const std::vector<int>& mixerPorts);

    /** Before the track's last plug-in. */
    void ensureRecordingCapturePlugin (CompositionNode*);
    void removeRecordingCapturePlugin (CompositionNode*);

    /** The scrubber's slot: before the last plug-in, the track unmuted and routed. A new
        scrubber plays a waveform's file (its other lane tracks muted) or a slicer's audio
        with its slices, and records at the device's rate. */
    void ensureTapewalkPlugin (CompositionNode*);
    /** The scrubber goes; a waveform that reaches something hears its other lanes again. */
    void removeTapewalkPlugin (CompositionNode*);

    //==============================================================================
    // Bus sends
    void insertBusSendPlugins (CompositionNode*);
    /** The node's sends to both buses, or to that one bus only. */
    void removeBusSendPlugins (CompositionNode*, int onlyBus = -1);
    /** A linear level 0..1 as the bus's send gain (sendLevelToDecibels). */
    void setBusSendLevel (CompositionNode*, int bus, float level);
    /** The node's Mixer channel's send levels again (after its output pair changed). */
    void reapplyBusSendLevels (CompositionNode*);
    void setSendsFollowOutput (CompositionNode*, bool);
    void setBusReturnMuted (int bus, bool muted);
    void setBusReturnVolume (int bus, float dB);

    /** 20 x log10 (level), -100 dB at or below 0.001 (NaN included) and as the floor. */
    static float sendLevelToDecibels (float level) noexcept;

    //==============================================================================
    // Mixer channels
    /** The nodes and output ports that feed one Mixer input, through group outputs (depth 16). */
    std::vector<std::pair<CompositionNode*, int>> resolveMixerChannelSources (const Connection& mixerInput) const;
    /** The Mixer's channel settings into the tracks that feed it. */
    void syncMixerChannels();
    /** The same for the channels that this node feeds (its tracks were made again). */
    void syncMixerChannelsOf (const CompositionNode&);
    void reconnectBusSendsAfterLoad();
    /** The Mixer's current channel and bus-return settings into the plug-ins
        already on the tracks (a live change); adds no plug-in. */
    void applyMixerSettings();

    /** Whether a plug-in is one the project puts on node tracks (or a track's
        defaults): a track holding only such plug-ins has nothing of its own. */
    static bool isProjectTrackPlugin (engine::Plugin&);

private:
    /** Syncs the channels fed by `only` (every channel when null); the Mixer, or null without one. */
    MixerNode* syncChannelsFedBy (const CompositionNode* only);
    /** Whether the node's track lacks a send to either bus (or the node has no track). */
    bool needsBusSends (const CompositionNode&) const;
    /** The node's tracks (a waveform's lanes) other than the one it scrubs on. */
    juce::Array<engine::AudioTrack*> otherLaneTracks (const CompositionNode&, const engine::AudioTrack& scrubbed) const;
    void collectSources (CompositionNode*, int port, int depth,
                         std::vector<std::pair<CompositionNode*, int>>& out) const;

    NodeGraph& graph;
    NodeTracks& nodeTracks;
    OutputRouting& outputs;
    OutputPairSplits& splits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeTrackPlugins)
};

} // namespace kalvo
