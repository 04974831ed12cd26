#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace kalvo
{

class CompositionNode;
class ModulationMatrix;

/** What the scene manager needs of the open project: its nodes, its modulation,
    its tempo, master key and clock position, and its change counter. The
    project implements it (it sits in a layer above the scenes).

    Threads: message thread, except getCurrentBeat, getBeatsPerBar, isPlaying
    and markChanged, which are safe anywhere.
*/
class SceneHost
{
public:
    virtual ~SceneHost() = default;

    /** In list order. */
    virtual const std::vector<std::unique_ptr<CompositionNode>>& getNodes() const = 0;
    virtual CompositionNode* findNode (const juce::Uuid& id) const = 0;
    virtual ModulationMatrix& getModulationMatrix() = 0;

    /** The base tempo in BPM. */
    virtual double getTempo() const = 0;
    /** Sets the base tempo and the edit's at once. */
    virtual void setTempo (double bpm) = 0;
    /** Sets the base tempo; the edit follows later (for steps of a blend). */
    virtual void setTempoFromSong (double bpm) = 0;

    virtual bool isMasterKeyEnabled() const = 0;
    virtual int getMasterKeyRoot() const = 0;
    virtual juce::String getMasterKeyScale() const = 0;
    virtual void setMasterKey (int root, const juce::String& scale) = 0;
    virtual void disableMasterKey() = 0;

    /** The clock's position in beats. */
    virtual double getCurrentBeat() const = 0;
    /** The clock's bar length in beats (may read 0 while it is being changed). */
    virtual int getBeatsPerBar() const = 0;
    virtual bool isPlaying() const = 0;
    /** Counts a change that makes the project dirty. */
    virtual void markChanged() = 0;
    /** Works out again the tempo the song or the scene arrangement asks for, after either changed. */
    virtual void refreshRequestedTempo() {}
};

} // namespace kalvo
