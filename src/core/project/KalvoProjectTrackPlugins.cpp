// KalvoProject: node track plug-ins, output-pair splits, sidechains and
// MIDI-effect hosting, each handed to its collaborator.
#include "core/project/KalvoProject.h"

namespace kalvo
{

//==============================================================================
MixerChannelPlugin* KalvoProject::getMixerChannelPluginForNode (const CompositionNode* node) const
{
    return nodeTrackPlugins.getMixerChannelPluginForNode (node);
}

// The lookup needs nothing but the track: it goes to a static function and reads no project state,
// unlike the variant above that starts from a node.
MixerChannelPlugin* KalvoProject::getMixerChannelPlugin (const engine::AudioTrack* track)
{
    return NodeTrackPlugins::getMixerChannelPlugin (track);
}

engine::Plugin* KalvoProject::getTapewalkPlugin (const CompositionNode* node) const
{
    return nodeTrackPlugins.getTapewalkPlugin (node);
}

void KalvoProject::ensureMixerChannelPluginForNode (CompositionNode* node)
{
    nodeTrackPlugins.ensureMixerChannelPluginForNode (node);
}

void KalvoProject::ensureMixerChannelPlugin (engine::AudioTrack* track)
{
    nodeTrackPlugins.ensureMixerChannelPlugin (track);
}
void KalvoProject::removeMixerChannelPlugin (CompositionNode* node)
{
    nodeTrackPlugins.removeMixerChannelPlugin (node);
}
void KalvoProject::ensureTapewalkPlugin (CompositionNode* node) { nodeTrackPlugins.ensureTapewalkPlugin (node); }
void KalvoProject::removeTapewalkPlugin (CompositionNode* node) { nodeTrackPlugins.removeTapewalkPlugin (node); }

void KalvoProject::setBusSendLevel (CompositionNode* node, int bus, float level)
{
    nodeTrackPlugins.setBusSendLevel (node, bus, level);
}

void KalvoProject::setSendsFollowOutput (CompositionNode* node, bool shouldFollow)
{
    nodeTrackPlugins.setSendsFollowOutput (node, shouldFollow);
}

void KalvoProject::setBusReturnMuted (int bus, bool muted) { nodeTrackPlugins.setBusReturnMuted (bus, muted); }
void KalvoProject::setBusReturnVolume (int bus, float dB) { nodeTrackPlugins.setBusReturnVolume (bus, dB); }

std::vector<std::pair<CompositionNode*, int>> KalvoProject::resolveMixerChannelSources (const Connection& c) const
{
    return nodeTrackPlugins.resolveMixerChannelSources (c);
}

// wireConnection runs the full sync after wiring into a MixerNode, so that a split track made
// during that wiring takes its channel's settings as well. The one-node form suits callers such as
// updateWaveformRouting, which have touched the tracks of a single node.
void KalvoProject::syncMixerChannels() { nodeTrackPlugins.syncMixerChannels(); }
void KalvoProject::syncMixerChannelsOf (const CompositionNode& node) { nodeTrackPlugins.syncMixerChannelsOf (node); }

// The answer comes from the two nodes alone, through a static function; the state kept in midiTaps
// is not consulted.
bool KalvoProject::sendsMidiOutTo (const CompositionNode* node, const CompositionNode* other) const
{
    return MidiTaps::sendsMidiOutTo (node, other);
}

// No lock is taken here. onIdleTick holds the graph lock around the same poll while the clock is
// stopped, and onClockTick polls as the first step of a tick.
void KalvoProject::pollMidiTaps() { midiTaps.pollMidiTaps(); }

//==============================================================================
engine::RackType::Ptr KalvoProject::ensurePluginRack (PluginNode* node)
{
    return outputPairSplits.ensurePluginRack (node);
}

// Everything the change needs is in the arguments: the call is static and does not look at the
// splits this project holds.
void KalvoProject::setRackOutputPair (engine::RackInstance& instance, int pair, bool main)
{
    OutputPairSplits::setRackOutputPair (instance, pair, main);
}

// unwireConnection calls this for pairs from 1 up, once no output connection leaves from the
// pair's port and a split track for the pair still exists.
void KalvoProject::removeOutputPairSplit (CompositionNode* node, int pair)
{
    outputPairSplits.removeOutputPairSplit (node, pair);
}

bool KalvoProject::isEffectMidiInputConnection (const Connection& c) const
{
    return sidechains.isEffectMidiInputConnection (c);
}

// The result matters to the caller: unwireConnection rebuilds the playback graph only when this
// returns true.
bool KalvoProject::clearSidechain (PluginNode* effect) { return sidechains.clearSidechain (effect); }
void KalvoProject::clearSidechainsFedBy (engine::AudioTrack* track) { sidechains.clearSidechainsFedBy (track); }

//==============================================================================
CompositionNode* KalvoProject::findSingleDownstreamNode (CompositionNode* node) const
{
    return midiEffectHost.findSingleDownstreamNode (node);
}

void KalvoProject::moveMidiEffectToInstrumentTrack (PluginNode* midiEffect, PluginNode* instrument)
{
    midiEffectHost.moveMidiEffectToInstrumentTrack (midiEffect, instrument);
}

} // namespace kalvo
