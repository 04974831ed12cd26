/*
 * Advances the project's musical state on each clock tick: which arrangement section is playing,
 * and the conductor's energy and chord degree. onClockTick steps the arrangement before the
 * conductor, so a section entered on a tick sets the energy target that the same tick starts to
 * follow. Section changes go through enterArrangementSection, which resets the per-pass state,
 * while nextArrangementSection and findPlayableSection choose where to go. Follow rolls and chord
 * choices draw on two project generators, both seeded by setRandomSeed. When no section is left, a
 * stop is posted to the message thread and stepping pauses until resetArrangementState clears the
 * flag.
 */
#include "core/KalvoProject.h"

#include "composition/MusicTheory.h"
#include "base/Logger.h"

#include <cmath>

namespace kalvo
{

namespace
{
// Bounds the catch-up loop in stepArrangement, so one tick cannot spin without end on the section
// data.
constexpr int maxSectionStepsPerTick = 4096;
// Lower limit for a divisor in conductorTick, which keeps a zero or negative rhythm setting from
// breaking the slot calculation.
constexpr double minHarmonicRhythmBars = 0.25;
constexpr double energyFollowPerSecond = 0.5;
constexpr std::uint64_t rngSeedMask = 0xC0FFEEull;
constexpr std::uint64_t randomSeedMask = 0xA771A6Eull;
}

// Picks a degree with a chance proportional to its weight by walking the running sum up to a
// random point. With weights 1 and 3 the total is 4; a draw of 0.5 gives u = 2, the sum goes 1,
// then 4, and the second degree is returned. An empty list gives 0, and lists of different lengths
// give the first degree.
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

    for (size_t i = 0; i < degrees.size(); ++i)
    {
        running += (double) weights[i];

        if (running >= u)
            return degrees[i];
    }

    return degrees.back();
}

//==============================================================================
void KalvoProject::onClockTick (double beat, double deltaSeconds)
{
    // The MIDI taps, the song controller's tempo and the modulation matrix take
    // their steps here once they are part of the project.

    if (arrangement.enabled && ! arrangement.sections.empty())
        stepArrangement();

    conductorTick (deltaSeconds);

    for (auto& node : nodes)
        node->clearParameterModulation();

    juce::ignoreUnused (beat);

    if (transport != nullptr)
        transport->setPlaybackSpeedRatio (getPlaybackSpeedRatio());
}

void KalvoProject::onClockPostTick (double beat)
{
    // The metronome takes the beat and tempo here, and MIDI output nodes their
    // clock, once they are part of the project.
    juce::ignoreUnused (beat);
}

void KalvoProject::onIdleTick()
{
    // While stopped, modulation keeps acting on nodes here once the modulation
    // matrix is part of the project.

    applyPendingPluginGainPan();
    showDueEditorWindows();

    // Song takes sample the mix controls, and MIDI taps and MIDI outputs are
    // served while stopped, here once those parts exist.
}

//==============================================================================
void KalvoProject::stepArrangement()
{
    // The arrangement ran out of sections: nothing more until the posted stop
    // (or a new start) resets it, so that exactly one stop is posted.
    if (arrangementEnded)
        return;

    const auto beatsPerBar = std::max (1, clock.beatsPerBar.load());
    const auto bar = (int) std::floor (clock.getPosition() / beatsPerBar);

    auto firstUnmuted = [this]
    {
        for (size_t i = 0; i < arrangement.sections.size(); ++i)
            if (! arrangement.sections[i].muted)
                return (int) i;

        return -1;
    };

    // No section is active yet, so playback joins the one whose bar range holds the clock, keeping
    // its own startBar so that a start in the middle plays only the rest. Outside all ranges, the
    // first unmuted section is used.
    if (currentSection < 0)
    {
        auto start = -1;

        for (size_t i = 0; i < arrangement.sections.size(); ++i)
        {
            const auto& s = arrangement.sections[i];

            if (s.startBar <= bar && bar < s.startBar + s.lengthBars)
            {
                start = (int) i;
                break;
            }
        }

        if (start < 0)
            start = firstUnmuted();

        const auto* section = arrangement.getSection (start);
        enterArrangementSection (start, section != nullptr ? section->startBar : bar);
        return;
    }

    // The current index no longer names a section, for example after the list got shorter, so
    // playback restarts from the first unmuted one at this bar.
    if (arrangement.getSection (currentSection) == nullptr)
    {
        enterArrangementSection (firstUnmuted(), bar);
        return;
    }

    // The clock has moved back before this pass began; the section is counted from the new bar.
    if (bar < sectionStartBar)
        sectionStartBar = bar;

    // One tick may cross several boundaries. With four-bar sections played once each, a start at
    // bar 8 and the clock at bar 17, the start moves to 12, then 16, and the loop ends there.
    // Using nextStart instead of the current bar keeps late ticks from shifting later boundaries.
    for (int steps = 0; steps < maxSectionStepsPerTick; ++steps)
    {
        const auto* r = arrangement.getSection (currentSection);

        if (r == nullptr || bar - sectionStartBar < std::max (1, r->lengthBars))
            break;

        const auto nextStart = sectionStartBar + r->lengthBars;
        ++sectionRepeatCount;

        if (sectionRepeatCount < std::max (1, r->repeats))
        {
            // Entering a section zeroes the repeat count, so it is saved and put back. With
            // repeats = 2, the first pass ends at count 1 and plays again; the second reaches 2
            // and moves on.
            const auto repeats = sectionRepeatCount;
            enterArrangementSection (currentSection, nextStart);
            sectionRepeatCount = repeats;
            continue;
        }

        // A choice already made during this pass is kept, so that a random follow is not rolled a
        // second time at the boundary.
        const auto next = pendingNextSection >= 0 ? pendingNextSection : nextArrangementSection (currentSection);

        if (next < 0)
        {
            currentSection = -1;
            arrangementEnded = true;

            // The stop runs later on the message thread, when the project may be gone; the weak
            // token is checked before this is used.
            juce::MessageManager::callAsync (
                [this, alive = std::weak_ptr<int> (aliveToken)]
                {
                    if (alive.lock() != nullptr)
                        stop();
                });
            break;
        }

        enterArrangementSection (next, nextStart);
    }

    checkArrangementTransition();
}

// Resets all per-pass state first, even for an index that names no section; only a valid one
// updates lastEnteredSection, the seed and the conductor. Repeats come through here too, so a
// section with a non-zero seed begins each pass from the same random state.
void KalvoProject::enterArrangementSection (int index, int startBar)
{
    currentSection = index;
    sectionStartBar = startBar;
    sectionRepeatCount = 0;
    pendingNextSection = -1;
    transitionPosted = false;

    const auto* section = arrangement.getSection (index);

    if (section == nullptr)
        return;

    lastEnteredSection = index;

    // A section's scene is recalled here once the scene manager is part of the project.

    if (section->randomSeed != 0)
        setRandomSeed (section->randomSeed);

    if (conductor.enabled)
    {
        conductorTargetEnergy = section->energy;
        conductor.role = section->roleId;
    }
}

void KalvoProject::checkArrangementTransition()
{
    if (transitionPosted || currentSection < 0)
        return;

    const auto* r = arrangement.getSection (currentSection);

    if (r == nullptr)
        return;

    // Settles the next section ahead of the boundary, because its crossfade length decides when
    // the transition begins. While repeats remain, the next section is the current one.
    if (pendingNextSection < 0)
        pendingNextSection = sectionRepeatCount + 1 < std::max (1, r->repeats)
                                 ? currentSection
                                 : nextArrangementSection (currentSection);

    const auto* s = arrangement.getSection (pendingNextSection);

    if (s == nullptr || s->crossfadeBeats <= 0.0 || s->sceneIndex < 0 || s->sceneIndex == r->sceneIndex)
        return;

    // With a start at bar 8, four bars of four beats and an 8-beat crossfade, the boundary is beat
    // 48 and the transition is marked from beat 40.
    const auto boundary = (double) (sectionStartBar + r->lengthBars) * std::max (1, clock.beatsPerBar.load());

    // The crossfade to the next section's scene starts here once the scene
    // manager is part of the project; the pass is marked so that it starts once.
    if (clock.getPosition() >= boundary - s->crossfadeBeats)
        transitionPosted = true;
}

int KalvoProject::nextArrangementSection (int current)
{
    const auto* section = arrangement.getSection (current);

    if (section == nullptr || arrangement.sections.empty())
        return -1;

    // A chance of 1 or more skips the roll and so uses up no random number.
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
                // Picks evenly in one walk without storing the candidates: the nth one replaces
                // the choice with probability 1/n. With three candidates each ends up chosen one
                // time in three.
                auto choice = -1, candidates = 0;

                for (size_t i = 0; i < arrangement.sections.size(); ++i)
                {
                    if ((int) i == current || arrangement.sections[i].muted)
                        continue;

                    ++candidates;

                    if (projectRandom.nextInt (candidates) == 0)
                        choice = (int) i;
                }

                if (choice >= 0)
                    return choice;
                break;
            }

            case ArrangementSection::followJump:
                if (const auto* target = arrangement.getSection (section->followTarget))
                {
                    if (! target->muted)
                        return section->followTarget;

                    // A muted jump target passes the jump on to the next playable section after
                    // it.
                    return findPlayableSection (section->followTarget + 1);
                }
                break;

            default: break;
        }
    }

    // Reached when there is no follow action, the chance failed, or the action had no usable
    // section.
    return findPlayableSection (current + 1);
}

// Tries each section at most once from start, wrapping only when looping is on. With four sections
// and start 4, looping tries 0, 1, 2, 3, so the section just played can come round again; without
// looping the result is -1.
int KalvoProject::findPlayableSection (int start)
{
    const auto count = (int) arrangement.sections.size();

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

void KalvoProject::conductorTick (double deltaSeconds)
{
    if (! conductor.enabled)
        return;

    // Closes part of the gap to the target in proportion to elapsed time: 0.1 s covers 5 percent
    // of it. The limit of 1 stops a long tick from overshooting.
    conductor.energy += (conductorTargetEnergy.load() - conductor.energy.load())
                        * (float) juce::jlimit (0.0, 1.0, deltaSeconds * energyFollowPerSecond);

    const auto beatsPerBar = (double) std::max (1, clock.beatsPerBar.load());
    // Numbers the chord periods from the clock position: beat 20 in four-beat bars with a two-bar
    // rhythm gives 2.5, so slot 2.
    const auto slot = std::floor (clock.getPosition() / beatsPerBar
                                  / std::max ((double) conductor.harmonicRhythmBars, minHarmonicRhythmBars));

    // The first tick only records the slot, so starting mid-song does not itself change the chord.
    if (conductorLastSlot < 0.0)
    {
        conductorLastSlot = slot;
        return;
    }

    int degree = conductor.currentChordDegree.load();

    if (slot > conductorLastSlot)
    {
        conductorLastSlot = slot;
        const auto& progressions = MusicTheory::getChordProgressions();

        if (conductor.progressionTemplate >= 0 && conductor.progressionTemplate < (int) progressions.size())
        {
            const auto& list = progressions[(size_t) conductor.progressionTemplate].degrees;

            // The slot itself picks the chord, so skipped slots do not shift the progression: slot
            // 6 in a list of four uses entry 2.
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

void KalvoProject::setRandomSeed (std::uint64_t seed)
{
    randomSeed = seed;
    // Different masks give the two generators different seeds from the same project seed.
    projectRng.seed (seed ^ rngSeedMask);
    projectRandom.setSeed ((juce::int64) (seed ^ randomSeedMask));

    for (auto& node : nodes)
        node->setRandomSeed (seed);

    // The modulation matrix is reseeded here once it is part of the project.
}

// After this, the next stepArrangement chooses its section afresh from the clock position.
void KalvoProject::resetArrangementState()
{
    lastEnteredSection = currentSection = pendingNextSection = -1;
    sectionRepeatCount = sectionStartBar = 0;
    transitionPosted = false;
    arrangementEnded = false;
}

// Stores -1 unless the arrangement is an enabled, non-empty plain sequence. Sections of 4 and 8
// bars with four beats per bar give an end at beat 48. The result depends on section lengths and
// beats per bar, so it must be refreshed when either changes.
void KalvoProject::refreshPlaybackEnd()
{
    // Song mode sets its own end here once the song controller is part of the project.
    auto end = -1.0;

    if (arrangement.enabled && ! arrangement.sections.empty() && arrangement.isPlainSequence())
    {
        auto bars = 0;

        for (const auto& s : arrangement.sections)
            bars += s.lengthBars;

        end = (double) bars * std::max (1, clock.beatsPerBar.load());
    }

    clock.endPosition.store (end);
}

} // namespace kalvo
