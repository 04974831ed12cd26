#pragma once

#include "song/bridge/SongProjectAccess.h"

namespace kalvo
{

class KalvoProject;

/** The project as the song parameter bridge sees it (see song::SongProjectAccess).
    Owned by the project; message thread unless the interface says otherwise. */
class ProjectSongAccess : public song::SongProjectAccess
{
public:
    explicit ProjectSongAccess (KalvoProject&);

    std::weak_ptr<int> getAliveToken() const override { return aliveToken; }
    engine::Edit* getEdit() const override;
    const std::vector<std::unique_ptr<CompositionNode>>& getNodes() const override;
    CompositionNode* findNode (const juce::Uuid&) const override;
    ModulationMatrix& getModulationMatrix() const override;
    juce::CriticalSection& getProjectLock() const override;
    double getTempo() const override;
    std::uint64_t getRandomSeed() const override;
    std::vector<std::pair<CompositionNode*, int>> resolveMixerChannelSources (const Connection&) const override;
    engine::AudioTrack* findTrackForNodeOutput (CompositionNode*, int outputPort) const override;
    MixerChannelPlugin* getMixerChannelPlugin (const engine::AudioTrack*) const override;
    engine::AudioTrack* getBusReturnTrack (int busIndex) const override;
    engine::AudioTrack* getMasterTrack() const override;
    MasteringChainPlugin* getMasteringChainPlugin() const override;

private:
    KalvoProject& project;
    /** Expires with the project (the access object dies with it). */
    std::shared_ptr<int> aliveToken = std::make_shared<int> (0);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectSongAccess)
};

} // namespace kalvo
