/*
 * Gives the song code a narrow view of one KalvoProject. The methods here forward to the project
 * passed in at construction and hold no copy of its data, so an answer reflects the project at the
 * moment of the call. The project is kept by reference and must outlive this object.
 */
#include "core/project/ProjectSongAccess.h"

#include "core/project/KalvoProject.h"

namespace kalvo
{

ProjectSongAccess::ProjectSongAccess (KalvoProject& p) : project (p) {}

engine::Edit* ProjectSongAccess::getEdit() const { return project.getEdit(); }

const std::vector<std::unique_ptr<CompositionNode>>& ProjectSongAccess::getNodes() const { return project.getNodes(); }

CompositionNode* ProjectSongAccess::findNode (const juce::Uuid& id) const { return project.findNode (id); }

ModulationMatrix& ProjectSongAccess::getModulationMatrix() const { return project.getModulationMatrix(); }

// This is the project's graph lock, the same one captureTakeData holds while it walks the nodes,
// so holding it keeps that walk out.
juce::CriticalSection& ProjectSongAccess::getProjectLock() const { return project.getGraphLock(); }

double ProjectSongAccess::getTempo() const { return project.getTempo(); }

std::uint64_t ProjectSongAccess::getRandomSeed() const { return project.getRandomSeed(); }

std::vector<std::pair<CompositionNode*, int>>
    ProjectSongAccess::resolveMixerChannelSources (const Connection& input) const
{
    return project.resolveMixerChannelSources (input);
}

engine::AudioTrack* ProjectSongAccess::findTrackForNodeOutput (CompositionNode* node, int outputPort) const
{
    // A null node never reaches the lookup; the caller gets null back.
    return node != nullptr ? project.getOutputPairSplits().findTrackForNodeOutput (node, outputPort) : nullptr;
}

MixerChannelPlugin* ProjectSongAccess::getMixerChannelPlugin (const engine::AudioTrack* track) const
{
    // The lookup is static, so the track alone decides the result.
    return track != nullptr ? KalvoProject::getMixerChannelPlugin (track) : nullptr;
}

engine::AudioTrack* ProjectSongAccess::getBusReturnTrack (int busIndex) const
{
    return project.getBusReturnTrack (busIndex);
}

engine::AudioTrack* ProjectSongAccess::getMasterTrack() const { return project.getMasterTrack(); }

MasteringChainPlugin* ProjectSongAccess::getMasteringChainPlugin() const { return project.getMasteringChain(); }

} // namespace kalvo
