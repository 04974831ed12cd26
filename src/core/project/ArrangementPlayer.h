#pragma once

#include "composition/generators/ConductorSettings.h"
#include "song/document/SongArrangement.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace kalvo
{

class PolyrhythmClock;
class ProjectSeed;
class SceneHost;
class SceneManager;
class Transport;

/** Plays the legacy arrangement on the project's clock: enters the section
    under the playhead, plays its repeats, takes its follow action, and posts a
    single stop when no section follows. It also moves the harmonic conductor:
    energy towards the section's target, and a chord degree at each slot of the
    harmonic rhythm, from a progression template or a weighted walk.

    The follow choices (chances, the random other section) draw from one
    generator and the conductor's walk from another, each seeded from the
    project's seed, so that neither shifts the other's draws.

    It reads and sets the clock's bar length and end, recalls a section's scene
    through the scene manager with the host the scenes act on, reseeds the
    project at a section with a seed of its own, and stops the transport once.

    Threads: tick() runs on the clock thread under the graph lock, and so do
    the section steps it makes; the rest is for the message thread. While the
    clock runs, edit the arrangement and the seed under the graph lock.
*/
class ArrangementPlayer
{
public:
    ArrangementPlayer (PolyrhythmClock&, Transport&, SceneManager&, SceneHost&, ProjectSeed&);
    ~ArrangementPlayer();

    SongArrangement& getArrangement() noexcept { return arrangement; }
    ConductorSettings& getConductor() noexcept { return conductor; }
    int getCurrentSection() const noexcept { return currentSection; }
    /** Any thread. */
    void setConductorTargetEnergy (float e) noexcept { conductorTargetEnergy.store (e); }
    /** Any thread: the walk takes the minor transitions in a key other than major. */
    void setKeyIsMajor (bool isMajor) noexcept { keyIsNotMajor = ! isMajor; }

    /** Reseeds the generator; the project reseeds its nodes itself. */
    void setRandomSeed (std::uint64_t seed);
    std::uint64_t getRandomSeed() const noexcept { return randomSeed; }

    //==============================================================================
    /** Clock thread: one step of the arrangement (while enabled) and of the conductor. */
    void tick (double deltaSeconds);
    /** Back to no section, as before a first start. */
    void resetState();
    /** The playhead moved: the section and the conductor's slot are found again. */
    void resetForNewPosition();
    /** The arrangement and its state go; the next key is taken as major. */
    void clear();
    /** A plain sequence of sections ends the clock after its last bar. */
    void refreshPlaybackEnd();

    void enterSection (int index, int startBar);
    void checkTransition();
    /** The section after current: its follow action when it fires, else the next playable one. */
    int nextSection (int current);
    /** The first unmuted section from start on (wrapping when looping), or -1. */
    int findPlayableSection (int start);
    /** The section a start at the bar enters: the one covering it, else the first unmuted; -1 for none. */
    int findStartSection (int bar) const;
    void conductorTick (double deltaSeconds);

private:
    void stepArrangement();
    int firstUnmutedSection() const;

    PolyrhythmClock& clock;
    Transport& transport;
    SceneManager& scenes;
    SceneHost& sceneHost;
    ProjectSeed& projectSeed;
    SongArrangement arrangement;
    ConductorSettings conductor;

    int lastEnteredSection = -1, currentSection = -1;
    int sectionRepeatCount = 0, sectionStartBar = 0;
    int pendingNextSection = -1;
    bool transitionPosted = false;
    bool arrangementEnded = false;

    double conductorLastSlot = -1.0;
    std::atomic<float> conductorTargetEnergy { 0.5f };
    std::atomic<bool> keyIsNotMajor { false };

    std::uint64_t randomSeed = 0;
    std::mt19937_64 projectRng { 0x5EED5EEDull }; // the conductor's walk
    juce::Random projectRandom; // follow choices; randomly seeded until a seed is set

    std::shared_ptr<int> aliveToken = std::make_shared<int> (0);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrangementPlayer)
};

/** Picks a degree with probability proportional to its weight, drawing one value
    from the generator: 0 for no degrees, the first degree when the lists differ
    in length, the last one when rounding leaves none chosen. */
int weightedChoice (const std::vector<int>& degrees, const std::vector<float>& weights, std::mt19937_64& generator);

} // namespace kalvo
