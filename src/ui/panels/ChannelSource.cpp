#include "ui/panels/ChannelSource.h"

#include "core/project/KalvoProject.h"
#include "core/routing/OutputPairSplits.h"

namespace kalvo
{

CompositionNode* ChannelSource::findNode (KalvoProject& project) const { return project.findNode (nodeId); }

engine::AudioTrack* ChannelSource::findTrack (KalvoProject& project) const
{
    auto* node = findNode (project);
    return node != nullptr ? project.getOutputPairSplits().findTrackForNodeOutput (node, port) : nullptr;
}

MixerChannelPlugin* ChannelSource::findMixing (engine::AudioTrack* track)
{
    // The project syncs each channel into the plug-in on the track that plays it.
    return KalvoProject::getMixerChannelPlugin (track);
}

} // namespace kalvo
