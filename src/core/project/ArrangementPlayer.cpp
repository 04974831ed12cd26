/*
 * Moves an arrangement of sections along with the clock and steers a chord degree and an energy
 * value for the generators. Each tick steps the arrangement first: with no current section it
 * finds one from the playhead's bar, otherwise it walks over the boundaries passed since, entering
 * repeats or followers, and then checks whether a crossfade into the coming section is due. The
 * conductor moves after that, with or without an arrangement. The two halves meet where a section
 * is entered, which hands the conductor its target energy and role.
 */
#include "core/project/ArrangementPlayer.h"

#include "composition/theory/MusicTheory.h"
#include "composition/clock/PolyrhythmClock.h"
#include "composition/clock/Transport.h"
#include "composition/nodes/ProjectSeed.h"
#include "song/scenes/SceneManager.h"

#include <juce_events/juce_events.h>

#include <cmath>

namespace kalvo
{

namespace
{
// Bounds the section boundaries one tick can walk over, so that a far jump of the playhead cannot
// hold the clock thread in the loop.
constexpr int maxSectionStepsPerTick = 4096;
// The harmonic rhythm is a divisor: a setting of 0 counts as a quarter bar instead of dividing by
// zero.
constexpr double minHarmonicRhythmBars = 0.25;
constexpr double energyFollowPerSecond = 0.5;
constexpr std::uint64_t conductorSeedMask = 0xC0FFEEull;
constexpr std::uint64_t followSeedMask = 0xA771A6Eull;
}

int weightedChoice (const std::vector<int>& degrees, const std::vector<float>& weights, std::mt19937_64& generator)
{
    if (degrees.empty())
        return 0;

    if (degrees.size() != weights.size())
        return degrees.front();

    double total = 0.0;

    for (auto w : weights)
        total += (double) w;

    // 24 random bits give a uniform value in [0, 1).
    const auto u = (double) (generator() >> 40) * (1.0 / 16777216.0) * total;
    double running = 0.0;

    // The first degree whose running sum reaches the draw wins. With weights 1 and 3 the total is
    // 4: a random value of 0.5 gives u = 2, the sums are 1 and 4, so the second degree is taken.
    for (size_t i = 0; i < degrees.size(); ++i)
    {
        running += (double) weights[i];

        if (running >= u)
            return degrees[i];
    }

    return degrees.back();
}

//==============================================================================
ArrangementPlayer::ArrangementPlayer (PolyrhythmClock& c, Transport& t, SceneManager& m, SceneHost& h,
                                      ProjectSeed& seed)
    : clock (c), transport (t), scenes (m), sceneHost (h), projectSeed (seed)
{
}

ArrangementPlayer::~ArrangementPlayer() = default;

void ArrangementPlayer::setRandomSeed (std::uint64_t seed)
{
    randomSeed = seed;
    // The masks give the two generators different starting points from one seed, and setting the
    // same seed again repeats both sequences.
    projectRng.seed (seed ^ conductorSeedMask);
    projectRandom.setSeed ((juce::int64) (seed ^ followSeedMask));
}

void ArrangementPlayer::tick (double deltaSeconds)
{
    if (arrangement.enabled && ! arrangement.sections.empty())
        stepArrangement();

    // Runs after the section step, so that a section entered in this tick already sets the energy
    // to move towards.
    conductorTick (deltaSeconds);
}

void ArrangementPlayer::resetState()
{
    lastEnteredSection = currentSection = pendingNextSection = -1;
    sectionRepeatCount = sectionStartBar = 0;
    transitionPosted = false;
    arrangementEnded = false;
}

void ArrangementPlayer::resetForNewPosition()
{
    resetState();
    // A negative slot makes the next conductorTick only note where the playhead is, so the jump
    // alone does not change the chord.
    conductorLastSlot = -1.0;
}

void ArrangementPlayer::clear()
{
    keyIsNotMajor = false;
    arrangement.clear();
    resetState();
    // Comes last because it works out the end from the arrangement that was just cleared.
    refreshPlaybackEnd();
}

void ArrangementPlayer::refreshPlaybackEnd()
{
    // Song mode sets its own end here once the song controller is part of the project.
    auto end = -1.0;

    if (arrangement.enabled && ! arrangement.sections.empty() && arrangement.isPlainSequence())
    {
        auto bars = 0;

        for (const auto& s : arrangement.sections)
            bars += s.lengthBars;

        // Bars become beats here: sections of 4 and 8 bars at 4 beats per bar end the clock at
        // beat 48.
        end = (double) bars * std::max (1, clock.beatsPerBar.load());
    }

    clock.endPosition.store (end);
}

int ArrangementPlayer::firstUnmutedSection() const
{
    for (size_t i = 0; i < arrangement.sections.size(); ++i)
        if (! arrangement.sections[i].muted)
            return (int) i;

    return -1;
}

// Changes no state and draws no random number, so the project can also call it to look up a tempo
// before the start.
int ArrangementPlayer::findStartSection (int bar) const
{
    for (size_t i = 0; i < arrangement.sections.size(); ++i)
    {
        const auto& s = arrangement.sections[i];

        // The end bar is exclusive: a section starting at bar 4 with 4 bars covers bars 4 to 7,
        // and bar 8 belongs to the next one.
        if (s.startBar <= bar && bar < s.startBar + s.lengthBars)
            return (int) i;
    }

    return firstUnmutedSection();
}

//==============================================================================
void ArrangementPlayer::stepArrangement()
{
    // The arrangement ran out of sections: nothing more until the posted stop
    // (or a new start) resets it, so that exactly one stop is posted.
    if (arrangementEnded)
        return;

    const auto beatsPerBar = std::max (1, clock.beatsPerBar.load());
    const auto bar = (int) std::floor (clock.getPosition() / beatsPerBar);

    if (currentSection < 0)
    {
        const auto start = findStartSection (bar);
        const auto* section = arrangement.getSection (start);
        enterSection (start, section != nullptr ? section->startBar : bar);
        return;
    }

    if (arrangement.getSection (currentSection) == nullptr)
    {
        enterSection (firstUnmutedSection(), bar);
        return;
    }

    // With the playhead behind the section's start, the pass is counted from the playhead's bar.
    if (bar < sectionStartBar)
        sectionStartBar = bar;

    for (int steps = 0; steps < maxSectionStepsPerTick; ++steps)
    {
        const auto* r = arrangement.getSection (currentSection);

        if (r == nullptr || bar - sectionStartBar < std::max (1, r->lengthBars))
            break;

        // The next pass starts at the boundary, not at the bar of this tick, so a late tick does
        // not shift the sections. A 4-bar section from bar 4, seen at bar 9, hands over at bar 8.
        const auto nextStart = sectionStartBar + r->lengthBars;
        ++sectionRepeatCount;

        if (sectionRepeatCount < std::max (1, r->repeats))
        {
            // enterSection sets the count to zero, so the passes already played are kept aside and
            // put back.
            const auto repeats = sectionRepeatCount;
            enterSection (currentSection, nextStart);
            sectionRepeatCount = repeats;
            continue;
        }

        // A follower picked earlier by checkTransition is kept: a second draw could choose another
        // section than the one being faded in.
        const auto next = pendingNextSection >= 0 ? pendingNextSection : nextSection (currentSection);

        if (next < 0)
        {
            currentSection = -1;
            arrangementEnded = true;

            // The stop is posted because this runs on the clock thread under the graph lock. The
            // weak token turns the call into nothing if the player is gone by the time it runs.
            juce::MessageManager::callAsync (
                [this, alive = std::weak_ptr<int> (aliveToken)]
                {
                    if (alive.lock() != nullptr)
                        transport.stop();
                });
            break;
        }

        enterSection (next, nextStart);
    }

    checkTransition();
}

void ArrangementPlayer::enterSection (int index, int startBar)
{
    // The state is set even when the index names no section; with -1 the next step searches again.
    currentSection = index;
    sectionStartBar = startBar;
    sectionRepeatCount = 0;
    pendingNextSection = -1;
    transitionPosted = false;

    const auto* section = arrangement.getSection (index);

    if (section == nullptr)
        return;

    lastEnteredSection = index;

    if (section->sceneIndex >= 0)
        scenes.recallScene (section->sceneIndex, sceneHost, 0.0);

    if (section->randomSeed != 0)
        projectSeed.setRandomSeed ((std::uint64_t) section->randomSeed);

    if (conductor.enabled)
    {
        // Only the target changes here; conductorTick glides the energy towards it.
        conductorTargetEnergy = section->energy;
        conductor.role = section->roleId;
    }
}

void ArrangementPlayer::checkTransition()
{
    if (transitionPosted || currentSection < 0)
        return;

    const auto* r = arrangement.getSection (currentSection);

    if (r == nullptr)
        return;

    // The choice is made early because the crossfade needs the coming scene before the boundary.
    // While repeats remain, the section itself comes next.
    if (pendingNextSection < 0)
        pendingNextSection =
            sectionRepeatCount + 1 < std::max (1, r->repeats) ? currentSection : nextSection (currentSection);

    const auto* s = arrangement.getSection (pendingNextSection);

    // A repeat, or a follower with the same scene, has nothing to fade to.
    if (s == nullptr || s->crossfadeBeats <= 0.0 || s->sceneIndex < 0 || s->sceneIndex == r->sceneIndex)
        return;

    // A section from bar 8 with 4 bars ends at beat 48 in 4/4, so a 4-beat crossfade starts from
    // beat 44.
    const auto boundary = (double) (sectionStartBar + r->lengthBars) * std::max (1, clock.beatsPerBar.load());

    // The pass is marked so that the crossfade starts once.
    if (clock.getPosition() >= boundary - s->crossfadeBeats)
    {
        scenes.recallScene (s->sceneIndex, sceneHost, s->crossfadeBeats);
        transitionPosted = true;
    }
}

// Can draw from projectRandom, so each call may move the sequence of later choices on.
int ArrangementPlayer::nextSection (int current)
{
    const auto* section = arrangement.getSection (current);

    if (section == nullptr || arrangement.sections.empty())
        return -1;

    const auto chanceFires = [this, section]
    { return section->followChance >= 1.0f || projectRandom.nextFloat() <= section->followChance; };

    if (section->followMode != ArrangementSection::followNone && chanceFires())
    {
        switch (section->followMode)
        {
            case ArrangementSection::followRepeat:
                if (! section->muted)
                    return current;
                break;

            case ArrangementSection::followRandomOther:
            {
                // Each candidate replaces the choice with chance 1/n: a uniform pick in one pass.
                auto choice = -1, candidates = 0;

                for (size_t i = 0; i < arrangement.sections.size(); ++i)
                {
                    if ((int) i == current || arrangement.sections[i].muted)
                        continue;

                    ++candidates;

                    // With three candidates the first is kept with chance 1/2 and then 2/3, which
                    // makes 1/3, the same as for the last.
                    if (projectRandom.nextInt (candidates) == 0)
                        choice = (int) i;
                }

                if (choice >= 0)
                    return choice;
                break;
            }

            case ArrangementSection::followJump:
                if (const auto target = arrangement.findSectionById (section->followTarget); target >= 0)
                {
                    if (! arrangement.sections[(size_t) target].muted)
                        return target;

                    return findPlayableSection (target + 1);
                }
                break;

            default: break;
        }
    }

    return findPlayableSection (current + 1);
}

int ArrangementPlayer::findPlayableSection (int start)
{
    const auto count = (int) arrangement.sections.size();

    // Looks at each section once at most. With 4 sections and looping, a start of 4 wraps to index
    // 0; without looping it gives -1.
    for (int i = start; i - start < count; ++i)
    {
        auto index = i;

        if (index >= count)
        {
            if (! arrangement.loopEnabled)
                return -1;

            index %= count;
        }

        if (index >= 0 && ! arrangement.sections[(size_t) index].muted)
            return index;
    }

    return -1;
}

void ArrangementPlayer::conductorTick (double deltaSeconds)
{
    if (! conductor.enabled)
        return;

    // The step is a share of the remaining gap: a tick of 0.02 s closes 1% of it. The limit of 1
    // keeps a long tick from overshooting the target.
    conductor.energy += (conductorTargetEnergy.load() - conductor.energy.load())
                        * (float) juce::jlimit (0.0, 1.0, deltaSeconds * energyFollowPerSecond);

    const auto beatsPerBar = (double) std::max (1, clock.beatsPerBar.load());
    const auto slot = std::floor (clock.getPosition() / beatsPerBar
                                  / std::max ((double) conductor.harmonicRhythmBars, minHarmonicRhythmBars));

    if (conductorLastSlot < 0.0)
    {
        conductorLastSlot = slot;
        return;
    }

    int degree = conductor.currentChordDegree.load();

    // Only a later slot changes the chord.
    if (slot > conductorLastSlot)
    {
        conductorLastSlot = slot;
        const auto& progressions = MusicTheory::getChordProgressions();

        if (conductor.progressionTemplate >= 0 && conductor.progressionTemplate < (int) progressions.size())
        {
            const auto& list = progressions[(size_t) conductor.progressionTemplate].degrees;

            // The chord follows from the position alone: slot 6 in a list of 4 degrees takes index
            // 2, whatever was played before.
            if (! list.empty())
                degree = list[(size_t) std::fmod (slot, (double) list.size())];
        }
        else
        {
            std::vector<int> degrees;
            std::vector<float> weights;

            for (const auto& t : MusicTheory::chordTransitions (degree, keyIsNotMajor))
            {
                degrees.push_back (t.degree);
                weights.push_back (t.weight);
            }

            if (! degrees.empty())
                degree = weightedChoice (degrees, weights, projectRng);
        }
    }

    conductor.currentChordDegree = juce::jlimit (1, 7, degree);
}

} // namespace kalvo
