#pragma once

#include "composition/nodes/Connection.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>
#include <vector>

namespace kalvo
{
class CompositionNode;
class MasteringChainPlugin;
class MixerChannelPlugin;
class ModulationMatrix;
} // namespace kalvo

namespace kalvo::engine
{
class AudioTrack;
class Edit;
} // namespace kalvo::engine

namespace kalvo::song
{

/** What the song parameter bridge needs of the open project, implemented by
    the project (which sits in a layer above the song model).

    Threads: message thread, except getProjectLock, which guards the
    modulation matrix and the node graph against the clock thread. The alive
    token expires when the project is destroyed; every callback the bridge
    installs checks it before it touches the project.
*/
class SongProjectAccess
{
public:
    virtual ~SongProjectAccess() = default;

    virtual std::weak_ptr<int> getAliveToken() const = 0;
    /** The edit, or null between edits. */
    virtual engine::Edit* getEdit() const = 0;

    virtual const std::vector<std::unique_ptr<CompositionNode>>& getNodes() const = 0;
    virtual CompositionNode* findNode (const juce::Uuid&) const = 0;

    virtual ModulationMatrix& getModulationMatrix() const = 0;
    /** Held while the modulation matrix is read. */
    virtual juce::CriticalSection& getProjectLock() const = 0;

    virtual double getTempo() const = 0;
    /** 0: none. */
    virtual std::uint64_t getRandomSeed() const = 0;

    /** The (node, output pair) sources that feed a mixer input, through groups. */
    virtual std::vector<std::pair<CompositionNode*, int>> resolveMixerChannelSources (const Connection&) const = 0;
    /** The track that carries a node's output (pair or port), or null. */
    virtual engine::AudioTrack* findTrackForNodeOutput (CompositionNode*, int outputPort) const = 0;
    virtual MixerChannelPlugin* getMixerChannelPlugin (const engine::AudioTrack*) const = 0;
    /** "~BusReturn1" or "~BusReturn2" while in the edit, else null. */
    virtual engine::AudioTrack* getBusReturnTrack (int busIndex) const = 0;
    virtual engine::AudioTrack* getMasterTrack() const = 0;
    /** The mastering chain on the master track, or null. */
    virtual MasteringChainPlugin* getMasteringChainPlugin() const = 0;
};

} // namespace kalvo::song
