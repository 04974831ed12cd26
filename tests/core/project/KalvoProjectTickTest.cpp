/*
 * Drives playback by hand, a few milliseconds or a whole bar at a time, and checks what the
 * project decides on its ticks: which arrangement section plays, which chord degree the conductor
 * picks and how its energy moves. The weighted choice is tested first and on its own. The
 * arrangement fixture fills the section list and either plays it bar by bar or asks the
 * arrangement player directly for the next section. Random behaviour is pinned by fixed seeds, set
 * before playback starts, so that runs can be compared value by value.
 */
#include "support/ProjectTestHelpers.h"

#include "composition/theory/MusicTheory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace kalvo
{
namespace
{

using test::ManualClockProject;

TEST (WeightedChoice, EdgeCasesAndProportions)
{
    std::mt19937_64 rng (1);

    // No choices at all give 0. Weights that do not match the choices in number, or that add up to
    // nothing, give the first choice.
    EXPECT_EQ (weightedChoice ({}, {}, rng), 0);
    EXPECT_EQ (weightedChoice ({ 4, 5 }, { 1.0f }, rng), 4);
    EXPECT_EQ (weightedChoice ({ 3 }, { 0.0f }, rng), 3);

    std::map<int, int> counts;

    for (int i = 0; i < 20000; ++i)
        ++counts[weightedChoice ({ 1, 4, 5 }, { 1.0f, 0.0f, 3.0f }, rng)];

    // A weight of 0 must exclude its choice altogether. The other two share a total of 4, so 5 is
    // due 3/4 of the draws and 1 is due 1/4; the tolerance of 0.02 is over six standard deviations
    // at 20000 draws.
    EXPECT_EQ (counts[4], 0);
    EXPECT_NEAR (counts[5] / 20000.0, 0.75, 0.02);
    EXPECT_NEAR (counts[1] / 20000.0, 0.25, 0.02);
}

TEST (WeightedChoice, SameSeedSameChoices)
{
    // Two generators with one seed, each used for one side of the comparison, so they stay in step
    // only if both calls draw equally often.
    std::mt19937_64 a (77), b (77);

    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (weightedChoice ({ 1, 2, 3 }, { 0.2f, 0.5f, 0.3f }, a),
                   weightedChoice ({ 1, 2, 3 }, { 0.2f, 0.5f, 0.3f }, b));
}

//==============================================================================
struct KalvoProjectArrangement : public ::testing::Test
{
    // The expected bars below count on four beats to a bar, so the value is set here and not left
    // to a default.
    void SetUp() override { project().getClock().beatsPerBar = 4; }

    KalvoProject& project() { return *p.project; }

    void addSection (int startBar, int lengthBars, int repeats = 1, int followMode = 0, bool muted = false)
    {
        ArrangementSection s;
        s.startBar = startBar;
        s.lengthBars = lengthBars;
        s.repeats = repeats;
        s.followMode = followMode;
        s.muted = muted;
        project().getArrangement().sections.push_back (s);
        // Adding a section also switches the arrangement on, so a test need not do so itself.
        project().getArrangement().enabled = true;
    }

    /** Plays from 0 and returns the section index at the start of each bar. */
    std::vector<int> sectionsPerBar (int bars)
    {
        std::vector<int> result;
        project().startPlayback();

        // 120 BPM: one bar of four beats lasts 2000 ms.
        for (int bar = 0; bar < bars; ++bar)
        {
            // The first step is only 10 ms, so the readings fall at 10, 2010, 4010 ms and so on:
            // just inside each bar and never on its boundary, where the section changes.
            p.advanceMs (bar == 0 ? 10 : 2000);
            result.push_back (project().getCurrentSection());
        }

        project().stopPlayback();
        return result;
    }

    ManualClockProject p;
};

TEST_F (KalvoProjectArrangement, RepeatsPlayThatManyPassesAndZeroCountsAsOne)
{
    addSection (0, 1, 3);
    addSection (3, 1, 0);
    addSection (4, 1, 1);

    // Section 0 is one bar long and plays three passes, filling bars 0 to 2. Section 1 asks for 0
    // repeats but still gets one pass, and section 2 follows in bar 4.
    EXPECT_EQ (sectionsPerBar (5), (std::vector<int> { 0, 0, 0, 1, 2 }));
}

TEST_F (KalvoProjectArrangement, LoopingArrangementWrapsToTheFirstUnmutedSection)
{
    addSection (0, 1);
    addSection (1, 1);
    addSection (2, 1, 1, 0, true);
    project().getArrangement().loopEnabled = true;

    // Section 2 is muted, so the wrap comes after section 1 and bar 2 is back at section 0.
    EXPECT_EQ (sectionsPerBar (5), (std::vector<int> { 0, 1, 0, 1, 0 }));
}

TEST_F (KalvoProjectArrangement, RandomOtherWithoutCandidatesTakesTheNextInOrder)
{
    addSection (0, 1, 1, ArrangementSection::followRandomOther);
    addSection (1, 1, 1, 0, true);
    addSection (2, 1);
    project().getArrangement().sections[1].muted = true;

    // Section 1 is muted, so only section 2 is another candidate.
    EXPECT_EQ (project().getArrangementPlayer().nextSection (0), 2);

    project().getArrangement().sections[2].muted = true;
    // With section 2 muted too, no other section can be picked and none follows in order; -1 means
    // that nothing plays next.
    EXPECT_EQ (project().getArrangementPlayer().nextSection (0), -1);
}

TEST_F (KalvoProjectArrangement, JumpFollowsItsTargetOrTheSectionAfterAMutedOne)
{
    addSection (0, 1, 1, ArrangementSection::followJump);
    addSection (1, 1);
    addSection (2, 1);
    addSection (3, 1);
    // The target is a section's id and not its index.
    project().getArrangement().sections[0].followTarget = project().getArrangement().sections[2].id;

    EXPECT_EQ (project().getArrangementPlayer().nextSection (0), 2);

    project().getArrangement().sections[2].muted = true;
    // The search goes on from the muted target, not from the section that jumps: the answer is 3,
    // although section 1 comes right after section 0 and is not muted.
    EXPECT_EQ (project().getArrangementPlayer().nextSection (0), 3);
}

TEST_F (KalvoProjectArrangement, TheEndOfAFollowArrangementPostsOneStop)
{
    addSection (0, 1, 1, ArrangementSection::followRepeat);
    project().getArrangement().sections[0].followChance = 0.0f; // never fires

    project().startPlayback();
    p.advanceMs (10);
    // The only section is one bar, 2000 ms, and does not repeat, so at 2510 ms the arrangement is
    // over.
    p.advanceMs (2500);
    EXPECT_EQ (project().getCurrentSection(), -1);
    p.advanceMs (2500); // the arrangement stays ended until the stop arrives
    EXPECT_EQ (project().getCurrentSection(), -1);
    // The stop is posted as a message and not carried out on the tick, so the project still counts
    // as playing until the messages are flushed.
    EXPECT_TRUE (project().isPlaying());

    test::flushMessages();
    EXPECT_FALSE (project().isPlaying());
}

TEST_F (KalvoProjectArrangement, PlainSequenceSetsTheClockEnd)
{
    addSection (0, 2);
    addSection (2, 3);
    project().getArrangementPlayer().refreshPlaybackEnd();
    // The last section ends at bar 2 + 3 = 5, and 5 bars of 4 beats put the end at beat 20.
    EXPECT_DOUBLE_EQ (project().getClock().endPosition.load(), 20.0);

    project().getArrangement().sections[1].repeats = 2;
    project().getArrangementPlayer().refreshPlaybackEnd();
    // With a repeat the playing time no longer matches the bar positions, so the clock gets no
    // fixed end, written as -1.
    EXPECT_DOUBLE_EQ (project().getClock().endPosition.load(), -1.0);
}

//==============================================================================
TEST (KalvoProjectConductor, ProgressionTemplateSetsTheDegreeAtEachSlot)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto& conductor = project.getConductor();

    conductor.enabled = true;
    conductor.progressionTemplate = 0;
    const auto& degrees = MusicTheory::getChordProgressions()[0].degrees;
    ASSERT_FALSE (degrees.empty());

    project.startPlayback();
    p.advanceMs (10); // the first tick only takes the slot

    // Runs past the length of the template to cover the wrap. With four degrees, bars 1 to 5 would
    // expect entries 1, 2, 3, 0 and 1.
    for (size_t bar = 1; bar < degrees.size() + 2; ++bar)
    {
        p.advanceMs (2000);
        EXPECT_EQ (conductor.currentChordDegree.load(), degrees[bar % degrees.size()]) << bar;
    }

    project.stopPlayback();
}

TEST (KalvoProjectConductor, EnergyMovesTowardsItsTarget)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto& conductor = project.getConductor();

    conductor.enabled = true;
    conductor.energy = 0.0f;
    project.getArrangementPlayer().setConductorTargetEnergy (1.0f);
    project.startPlayback();
    p.advanceMs (1000);
    project.stopPlayback();

    // de/dt = (target - e) x 0.5 per second: about 1 - exp(-0.5) after a second.
    EXPECT_NEAR (conductor.energy, 0.39f, 0.02f);
}

// The follow choices and the chord walk draw from generators of their own: an
// arrangement's chances never move the chords, nor the conductor the sections.
TEST (KalvoProjectConductor, FollowChoicesAndTheChordWalkDoNotShiftEachOther)
{
    struct Run
    {
        std::vector<int> sections, degrees;
    };

    // Plays 24 bars from the same seed each time, with the arrangement and the conductor switched
    // on or off, and records section and degree in every bar. What differs between runs is
    // therefore only which of the two is drawing random numbers.
    const auto play = [] (bool arrangement, bool conductor)
    {
        ManualClockProject p;
        auto& project = *p.project;
        project.getClock().beatsPerBar = 4;

        if (arrangement)
        {
            for (int i = 0; i < 4; ++i)
            {
                ArrangementSection s;
                s.startBar = i;
                s.lengthBars = 1;
                s.followMode = ArrangementSection::followRandomOther;
                s.followChance = 0.5f;
                project.getArrangement().sections.push_back (s);
            }

            project.getArrangement().enabled = true;
            // Four one-bar sections would run out long before bar 24, so the arrangement has to
            // loop.
            project.getArrangement().loopEnabled = true;
        }

        project.getConductor().enabled = conductor;
        project.setRandomSeed (1234);
        project.startPlayback();
        p.advanceMs (10);
        Run run;

        // 120 BPM: a bar lasts 2000 ms.
        for (int bar = 0; bar < 24; ++bar)
        {
            p.advanceMs (2000);
            run.sections.push_back (project.getCurrentSection());
            run.degrees.push_back (project.getConductor().currentChordDegree.load());
        }

        project.stopPlayback();
        return run;
    };

    const auto both = play (true, true);
    // Each sequence from the run with both features is held against a run with that feature alone.
    // A shared generator would fail here, because the draws of one would shift the numbers the
    // other receives.
    EXPECT_EQ (both.degrees, play (false, true).degrees) << "the follow chances moved the chords";
    EXPECT_EQ (both.sections, play (true, false).sections) << "the chord walk moved the sections";
    EXPECT_EQ (both.sections, play (true, true).sections) << "the same seed plays the same sections";
    // True if two neighbouring values differ anywhere. Sequences that never change would compare
    // equal above without proving anything, so both are required to move.
    const auto changes = [] (const std::vector<int>& v)
    { return std::adjacent_find (v.begin(), v.end(), std::not_equal_to<>()) != v.end(); };
    EXPECT_TRUE (changes (both.degrees)) << "the walk walks";
    EXPECT_TRUE (changes (both.sections)) << "the sections follow";
}

TEST (KalvoProjectConductor, FreeWalkStaysWithinDegreesAndRepeatsWithTheSeed)
{
    std::vector<int> runs[2];

    for (auto& run : runs)
    {
        ManualClockProject p;
        auto& project = *p.project;
        // No progression template is chosen here, so the degrees come from the seeded walk.
        project.getConductor().enabled = true;
        project.setRandomSeed (1234);
        project.startPlayback();
        p.advanceMs (10);

        for (int bar = 0; bar < 16; ++bar)
        {
            p.advanceMs (2000);
            run.push_back (project.getConductor().currentChordDegree.load());
        }

        project.stopPlayback();
    }

    // Two separate projects with the same seed must give the same 16 degrees; checking the range
    // on the first run then covers both.
    EXPECT_EQ (runs[0], runs[1]);

    for (auto d : runs[0])
    {
        EXPECT_GE (d, 1);
        EXPECT_LE (d, 7);
    }
}

} // namespace
} // namespace kalvo
