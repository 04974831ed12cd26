#pragma once

#include <juce_core/juce_core.h>

namespace kalvo::engine
{
class AudioTrack;
}

namespace kalvo
{

class CompositionNode;
class KalvoProject;
class MixerChannelPlugin;

/** The node output that feeds one Mixer channel, held by the node's id. Its track
    and the mixing plug-in on that track are looked up afresh at each use, so a
    track that was made again (a reload, a bounce) is found through the same
    source. Message thread. */
struct ChannelSource
{
    juce::Uuid nodeId;
    int port = 0;

    CompositionNode* findNode (KalvoProject&) const;
    /** The track that plays this output (a plug-in's extra pair: its split track), or null. */
    engine::AudioTrack* findTrack (KalvoProject&) const;
    /** The plug-in through which the channel's settings act on that track, or null. */
    static MixerChannelPlugin* findMixing (engine::AudioTrack* track);
};

} // namespace kalvo
