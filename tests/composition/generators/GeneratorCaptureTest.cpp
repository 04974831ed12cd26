/*
 * Checks the ways a Generator exchanges material with patterns and drum rhythms: rendering itself
 * into a new pattern, adding variations as further states, and learning its rules from existing
 * notes or hits. Captures are compared by fixing the seed before each one. The closing tests go
 * both ways, learning from a capture or a plain rhythm and comparing the learned rules with what
 * produced it. The helpers build short melodies and measure how far two drum states differ.
 */
#include "composition/generators/Generator.h"
#include "composition/patterns/Pattern.h"
#include "composition/nodes/RandomDraws.h"
#include "composition/patterns/Rhythm.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

using namespace kalvo;

namespace
{
// Lays the notes end to end, so three pitches at the default step start at 0, 0.5 and 1. The
// pattern's own length is left as it was constructed.
std::unique_ptr<Pattern> makePattern (const std::vector<int>& pitches, double step = 0.5)
{
    auto pattern = std::make_unique<Pattern>();
    double start = 0.0;

    for (int pitch : pitches)
    {
        Note note;
        note.start = start;
        note.duration = step;
        note.pitch = pitch;
        pattern->getActiveStateData().notes.push_back (note);
        start += step;
    }

    return pattern;
}

/** Hits of a drum state as (lane, start, velocity) for comparing states. */
std::set<std::tuple<int, double, float>> hitsOf (const RhythmState& state)
{
    // A set keeps the hits sorted, which the symmetric difference below requires, and makes their
    // order within a lane irrelevant.
    std::set<std::tuple<int, double, float>> hits;

    for (int lane = 0; lane < RhythmState::numLanes; ++lane)
        for (const auto& hit : state.lanes[(size_t) lane].hits)
            hits.insert ({ lane, hit.start, hit.velocity });

    return hits;
}

// An added or removed hit counts once. A moved hit or one with a new velocity counts twice, since
// its old and new forms each appear on one side only: 0.7 becoming 0.6 gives 2.
size_t countChanges (const RhythmState& base, const RhythmState& variation)
{
    const auto a = hitsOf (base), b = hitsOf (variation);
    std::vector<std::tuple<int, double, float>> difference;
    std::set_symmetric_difference (a.begin(), a.end(), b.begin(), b.end(), std::back_inserter (difference));
    return difference.size();
}
}

TEST (GeneratorCapture, CaptureFromTheSameSeedIsReproducibleAndFoldsEveryNoteIntoTheLength)
{
    Generator generator;
    generator.setParameterValue ("density", 1.0f);
    generator.getActiveStateData().rhythm.patternName = "Sixteenths";
    generator.setParameterValue ("humanize", 0.4f);

    // The restart's motive is drawn before the render reseeds, so a repeatable
    // capture starts from a freshly set seed.
    generator.setRandomSeed (2024);
    const auto first = generator.captureAsPattern (4.0);
    // Moves the live position between the captures, so equal results show that a capture does not
    // depend on it. It also gives the last check a position other than 0 to find again.
    generator.advance (0.37);
    generator.setRandomSeed (2024);
    const auto second = generator.captureAsPattern (4.0);

    EXPECT_EQ (first->name, "Generator (frozen)");
    EXPECT_EQ (first->getActiveStateData().length, 4.0);
    ASSERT_GT (first->getActiveStateData().notes.size(), 6u);
    EXPECT_EQ (first->getActiveStateData().notes, second->getActiveStateData().notes);

    // Humanize delays notes, so one near the end could fall beyond it. The end itself is excluded,
    // as a note at 4.0 would lie outside the pattern.
    for (const auto& note : first->getActiveStateData().notes)
    {
        EXPECT_GE (note.start, 0.0);
        EXPECT_LT (note.start, 4.0);
    }

    // The render leaves the live position where it was.
    EXPECT_NEAR (generator.position, 0.37, 1.0e-9);
}

TEST (GeneratorCapture, ACaptureShorterThanASixteenthStillHasALength)
{
    Generator generator;
    generator.setParameterValue ("density", 1.0f);
    const auto pattern = generator.captureAsPattern (0.01);

    // The stored length is raised to a sixteenth of a beat, but only the 0.01 beats asked for are
    // rendered, so just the onset at 0 is caught.
    EXPECT_EQ (pattern->getActiveStateData().length, 0.0625);
    ASSERT_EQ (pattern->getActiveStateData().notes.size(), 1u);
    EXPECT_LT (pattern->getActiveStateData().notes[0].start, 0.01);
}

TEST (GeneratorCapture, ALengthThatIsNotFiniteRendersNothing)
{
    Generator generator;

    // A render that steps until it reaches the length would never end for infinity, and
    // comparisons with not-a-number are false. Both must give an empty pattern of the minimum
    // length.
    for (const double length : { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
    {
        const auto pattern = generator.captureAsPattern (length);
        EXPECT_EQ (pattern->getActiveStateData().length, 0.0625);
        EXPECT_TRUE (pattern->getActiveStateData().notes.empty());
    }
}

TEST (GeneratorCapture, PatternVariationsFillTheRoomLeftWithSuccessiveSeeds)
{
    constexpr std::uint64_t seed = 31337;
    Pattern target;

    // Leaves room for two of the four variations requested below, as a pattern holds at most 16
    // states.
    while (target.getNumStates() < 14)
        target.addState();

    Generator generator;
    generator.setRandomSeed (seed);
    generator.captureVariationsIntoPattern (target, 4, 8.0);

    ASSERT_EQ (target.getNumStates(), 16);
    EXPECT_EQ (target.getActiveState(), 0);
    // The generator keeps the seed of the last variation it added, the second, and not one for
    // those that found no room.
    EXPECT_EQ (generator.randomSeed, RandomDraws::variationSeed (seed, 2));

    for (int k = 1; k <= 2; ++k)
    {
        // A new generator with the same default rules, given the derived seed, must render exactly
        // what was added.
        Generator reference;
        reference.setRandomSeed (RandomDraws::variationSeed (seed, (std::uint64_t) k));
        const auto expected = reference.captureAsPattern (8.0);
        // States 0 to 13 were there before, so variation 1 is state 14 and variation 2 is state
        // 15.
        const auto& added = target.states[13 + k];
        EXPECT_EQ (added.notes, expected->getActiveStateData().notes) << k;
        EXPECT_EQ (added.length, 8.0);
    }

    // A full pattern takes nothing more.
    generator.captureVariationsIntoPattern (target, 4, 8.0);
    EXPECT_EQ (target.getNumStates(), 16);
}

TEST (GeneratorCapture, RhythmVariationsGrowBolderAndLeaveTheSourceAlone)
{
    // Summed over 40 seeds, because for a single seed chance could let the first variation change
    // more than the last.
    size_t firstChanges = 0, lastChanges = 0;

    for (std::uint64_t seed = 1; seed <= 40; ++seed)
    {
        Rhythm rhythm;

        for (int step = 0; step < 16; ++step)
        {
            rhythm.setHit (2, step * 0.25, 0.7f);

            if (step % 4 == 0)
                rhythm.setHit (0, step * 0.25, 0.9f);
        }

        // A copy taken before the capture, so that later changes to the rhythm cannot alter what
        // it is compared with.
        const auto before = rhythm.getActiveStateData();

        Generator generator;
        generator.setRandomSeed (seed);
        generator.captureVariationsIntoRhythm (rhythm, 4, 4.0);

        // The source state plus four variations, with the source still active.
        ASSERT_EQ (rhythm.getNumStates(), 5);
        ASSERT_EQ (rhythm.getActiveState(), 0);
        EXPECT_EQ (hitsOf (rhythm.getActiveStateData()), hitsOf (before));
        // Unlike capturing into a pattern, this leaves the generator's seed as it was.
        EXPECT_EQ (generator.randomSeed, seed);

        // Variations must stay within the 4 beats and use only the lanes that had hits, 0 and 2.
        for (int k = 1; k <= 4; ++k)
            for (const auto& [lane, start, velocity] : hitsOf (rhythm.states[k]))
            {
                EXPECT_LT (start, 4.0);
                EXPECT_TRUE (velocity >= 0.0f && velocity <= 1.0f);
                EXPECT_TRUE (lane == 0 || lane == 2);
            }

        firstChanges += countChanges (before, rhythm.states[1]);
        lastChanges += countChanges (before, rhythm.states[4]);
    }

    EXPECT_LT (firstChanges, lastChanges);
}

TEST (GeneratorCapture, LearnedOctavesFollowThePitchSpan)
{
    struct Case
    {
        std::vector<int> pitches;
        int octaveRange, baseOctave;
    };
    // 48 to 71 spans 23 semitones and needs two octaves, while 60 to 64 fits in one. The base
    // octaves agree with the lowest pitch divided by 12: 48 / 12 = 4 and 60 / 12 = 5.
    const Case cases[] = {
        { { 48, 55, 60, 64, 67, 71 }, 2, 4 },
        { { 60, 62, 64, 62, 60 }, 1, 5 },
    };

    for (const auto& c : cases)
    {
        Generator generator;
        generator.learnFromPattern (*makePattern (c.pitches));
        EXPECT_EQ (generator.getActiveStateData().scale.octaveRange, c.octaveRange);
        EXPECT_EQ (generator.getActiveStateData().scale.baseOctave, c.baseOctave);
    }
}

TEST (GeneratorCapture, LearningFromNothingChangesNothing)
{
    Generator generator;
    // A scale set by hand, so that falling back to default rules on empty input would show up as a
    // change.
    generator.getActiveStateData().scale.scaleName = "Dorian";
    const auto before = generator.getActiveStateData();

    generator.learnFromPattern (Pattern());
    EXPECT_EQ (generator.getActiveStateData(), before);

    generator.learnFromRhythm (Rhythm());
    EXPECT_EQ (generator.getActiveStateData(), before);
}

TEST (GeneratorCapture, LearningACaptureGivesRulesCloseToTheSource)
{
    Generator source;
    source.setRandomSeed (8);
    source.setScaleRule ({ "Major", 62, 2, 4, { 1.0f, 0.5f, 0.7f, 0.6f, 0.8f, 0.5f, 0.3f } });
    // Register pull and voice leading can land between scale tones; keep them out.
    source.setParameterValue ("registerStability", 0.0f);
    // Together with the line above, this leaves only pitches of the scale in the capture, without
    // which the scale could not be recovered reliably.
    source.getActiveStateData().phrase.phraseEndBehavior = 0;
    source.setParameterValue ("velocity", 0.6f);
    source.setParameterValue ("density", 1.0f);
    source.getActiveStateData().rhythm.patternName = "Straight Eighths";
    source.getActiveStateData().rhythm.durations = { 0.5 };
    source.getActiveStateData().rhythm.durationWeights = { 1.0f };
    source.getActiveStateData().dynamics.velocityRange = 0.1f;
    const auto captured = source.captureAsPattern (32.0);
    const auto& notes = captured->getActiveStateData().notes;
    // Enough notes for the learned scale, rhythm and mean velocity to mean something; 32 beats of
    // eighths offer 64 onsets.
    ASSERT_GT (notes.size(), 40u);

    // A separate generator, so whatever it learns can come only from the captured notes.
    Generator learner;
    learner.learnFromPattern (*captured);
    const auto& learned = learner.getActiveStateData();

    // Every captured pitch lies in the learned scale.
    const auto& scale = MusicTheory::findScale (learned.scale.scaleName);

    // A negative degree means that the pitch is not in the scale.
    for (const auto& note : notes)
        EXPECT_GE (scale.degreeOf (note.pitch, learned.scale.rootNote), 0)
            << note.pitch << " in " << learned.scale.scaleName;

    EXPECT_EQ (learned.rhythm.patternName, "Straight Eighths");
    float meanVelocity = 0.0f;

    // Dividing each velocity by the count while adding gives the mean directly.
    for (const auto& note : notes)
        meanVelocity += note.velocity / (float) notes.size();

    EXPECT_NEAR (learned.dynamics.baseVelocity, meanVelocity, 1.0e-4f);
    EXPECT_EQ (learned.scale.scaleName, "Major");
    EXPECT_EQ (learned.scale.rootNote, 62);
    EXPECT_EQ (learned.scale.baseOctave, 4);
    EXPECT_EQ (learned.scale.degreeWeights.size(), scale.intervals.size());
    EXPECT_EQ (learned.rhythm.durations.front(), 0.5);
    EXPECT_TRUE (learned.contour.stepBias >= 0.0f && learned.contour.stepBias <= 1.0f);
    EXPECT_TRUE (learned.motive.motiveLength >= 2 && learned.motive.motiveLength <= 8);
}

TEST (GeneratorCapture, LearningFromARhythmTouchesOnlyRhythmDynamicsAndPhrase)
{
    Rhythm rhythm;

    // Hits every quarter beat fill all 4 beats without a gap, with full velocity on the beat and
    // half between.
    for (int step = 0; step < 16; ++step)
        rhythm.setHit (2, step * 0.25, step % 4 == 0 ? 1.0f : 0.5f);

    Generator generator;
    // A copy, unlike the reference taken after learning, so it still holds the old rules.
    const auto before = generator.getActiveStateData();
    generator.learnFromRhythm (rhythm);
    const auto& learned = generator.getActiveStateData();

    EXPECT_EQ (learned.rhythm.patternName, "Sixteenths");
    // All 16 sixteenth positions are hit, so the chance of a note is 1 and that of a rest 0.
    EXPECT_FLOAT_EQ (learned.rhythm.noteProbability, 1.0f);
    EXPECT_FLOAT_EQ (learned.rhythm.restProbability, 0.0f);
    EXPECT_EQ (learned.rhythm.durations, (std::vector<double> { 0.25 }));
    // The loudest hit less the softest: 1.0 - 0.5.
    EXPECT_FLOAT_EQ (learned.dynamics.velocityRange, 0.5f);
    // A drum rhythm says nothing about pitch, so the scale, contour and motive rules must come
    // through unchanged.
    EXPECT_EQ (learned.scale, before.scale);
    EXPECT_EQ (learned.contour, before.contour);
    EXPECT_EQ (learned.motive, before.motive);
}
