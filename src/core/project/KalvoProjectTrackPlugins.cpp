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

void KalvoProject::syncMixerChannels() { nodeTrackPlugins.syncMixerChannels(); }
void KalvoProject::updateMidiTap (PluginNode* node) { midiTaps.updateMidiTap (node); }

bool KalvoProject::sendsMidiOutTo (const CompositionNode* node, const CompositionNode* other) const
{
    return MidiTaps::sendsMidiOutTo (node, other);
}

void KalvoProject::pollMidiTaps() { midiTaps.pollMidiTaps(); }
MidiTapPlugin* KalvoProject::findMidiTap (const juce::Uuid& nodeId) const { return midiTaps.findTap (nodeId); }

//==============================================================================
engine::AudioTrack* KalvoProject::ensureOutputPairSplit (PluginNode* node, int pair, bool checkPairs)
{
    return outputPairSplits.ensureOutputPairSplit (node, pair, checkPairs);
}

engine::RackType::Ptr KalvoProject::ensurePluginRack (PluginNode* node)
{
    return outputPairSplits.ensurePluginRack (node);
}

void KalvoProject::setRackOutputPair (engine::RackInstance& instance, int pair, bool main)
{
    OutputPairSplits::setRackOutputPair (instance, pair, main);
}

engine::AudioTrack* KalvoProject::findSplitTrack (const CompositionNode* node, int pair) const
{
    return outputPairSplits.findSplitTrack (node, pair);
}

PluginNode* KalvoProject::findNodeForSplitTrack (const engine::AudioTrack* track) const
{
    return outputPairSplits.findNodeForSplitTrack (track);
}

engine::AudioTrack* KalvoProject::findTrackForNodeOutput (CompositionNode* node, int outputPort) const
{
    return outputPairSplits.findTrackForNodeOutput (node, outputPort);
}

void KalvoProject::removeOutputPairSplit (CompositionNode* node, int pair)
{
    outputPairSplits.removeOutputPairSplit (node, pair);
}

void KalvoProject::restoreOutputPairSplits() { outputPairSplits.restoreOutputPairSplits(); }

bool KalvoProject::isSidechainInputConnection (const Connection& c) const
{
    return sidechains.isSidechainInputConnection (c);
}

bool KalvoProject::isEffectMidiInputConnection (const Connection& c) const
{
    return sidechains.isEffectMidiInputConnection (c);
}

bool KalvoProject::assignSidechainSource (CompositionNode* source, int sourcePort, PluginNode* effect)
{
    return sidechains.assignSidechainSource (source, sourcePort, effect);
}

bool KalvoProject::clearSidechain (PluginNode* effect) { return sidechains.clearSidechain (effect); }
void KalvoProject::clearSidechainsFedBy (engine::AudioTrack* track) { sidechains.clearSidechainsFedBy (track); }
bool KalvoProject::refreshSidechains() { return sidechains.refreshSidechains(); }

//==============================================================================
PluginNode::MidiEffectHosting KalvoProject::resolveMidiEffectHosting (PluginNode* node) const
{
    return midiEffectHost.resolveMidiEffectHosting (node);
}

void KalvoProject::resolveAllMidiEffectHosting() { midiEffectHost.resolveAllMidiEffectHosting(); }

CompositionNode* KalvoProject::findSingleDownstreamNode (CompositionNode* node) const
{
    return midiEffectHost.findSingleDownstreamNode (node);
}

engine::AudioTrack* KalvoProject::ensureMidiEffectHoldingTrack (PluginNode* node)
{
    return midiEffectHost.ensureMidiEffectHoldingTrack (node);
}

void KalvoProject::moveMidiEffectToInstrumentTrack (PluginNode* midiEffect, PluginNode* instrument)
{
    midiEffectHost.moveMidiEffectToInstrumentTrack (midiEffect, instrument);
}

void KalvoProject::moveMidiEffectToHoldingTrack (PluginNode* node)
{
    midiEffectHost.moveMidiEffectToHoldingTrack (node);
}

} // namespace kalvo
