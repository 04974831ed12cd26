/*
 * Feeds short hand-made note lists to the style analysis and checks the profile that comes back.
 * analyzeNotes and analyzeRhythmNotes measure a whole list at once, while learnNote updates an
 * existing profile by one note, given the notes before it. A transition maps a key built from
 * recent notes to the notes that followed, with counts. Values that cannot be measured keep those
 * of a fresh profile, so several tests check for defaults.
 */
#include <gtest/gtest.h>

#include "composition/style/StyleAnalysis.h"

using namespace kalvo;

namespace
{
// Start and duration are in beats. The default velocity of 0.8 is also what a fresh profile has as
// its mean.
Note note (double start, double duration, int pitch, float velocity = 0.8f)
{
    Note n;
    n.start = start;
    n.duration = duration;
    n.pitch = pitch;
    n.velocity = velocity;
    return n;
}
}

TEST (StyleAnalysis, EmptyListGivesTheFreshProfile)
{
    const auto profile = analyzeNotes ({});
    EXPECT_EQ (profile.scaleName, "Major");
    EXPECT_EQ (profile.rootPitchClass, 0);
    EXPECT_EQ (profile.lowestPitch, 60);
    EXPECT_EQ (profile.highestPitch, 72);
    EXPECT_FLOAT_EQ (profile.noteDensity, 2.0f);
    EXPECT_DOUBLE_EQ (profile.phraseLengthBeats, 4.0);
    EXPECT_EQ (profile.motiveLength, 4);
    EXPECT_TRUE (profile.transitions.empty());
}

TEST (StyleAnalysis, ThreeRisingStepsAreMeasured)
{
    const auto p = analyzeNotes ({ note (0, 1, 60), note (1, 1, 62), note (2, 1, 64) });

    // The histogram is centred on index 12, so downward steps fit below it. Both steps are +2 and
    // land on index 14.
    EXPECT_FLOAT_EQ (p.intervalHistogram[12 + 2], 2.0f);
    EXPECT_FLOAT_EQ (p.stepwiseRatio, 1.0f);
    EXPECT_FLOAT_EQ (p.meanInterval, 2.0f);
    // Three notes over the three beats from 0 to the end of the last note.
    EXPECT_FLOAT_EQ (p.noteDensity, 1.0f);
    EXPECT_FLOAT_EQ (p.durationHistogram[2], 3.0f);
    EXPECT_EQ (p.rhythmDurations, std::vector<double> { 1.0 });
    EXPECT_EQ (p.rhythmWeights, std::vector<float> { 1.0f });
    // Counted against quarter-beat steps: one note per beat fills one step in four. The drum test
    // below, with four hits per beat, reaches 1.
    EXPECT_FLOAT_EQ (p.noteProbability, 0.25f);
    EXPECT_NEAR (p.velocitySpread, 0.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (p.accentRatio, 0.0f);
    EXPECT_FLOAT_EQ (p.scaleConfidence, 0.7f);
    EXPECT_EQ (p.baseOctave, 5);

    ASSERT_EQ (p.transitions.size(), 1u);
    const auto& [key, entries] = *p.transitions.begin();
    // The pitch classes of the two earlier notes, then a step, then the duration class of the
    // second one. Both steps are 2 here, so this case cannot show which of them the key holds.
    EXPECT_EQ (key, (TransitionKey { { 0, 2 }, 2, 2 }));
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].pitchClass, 4);
    EXPECT_EQ (entries[0].interval, 2);
    EXPECT_EQ (entries[0].durationClass, 2);
    EXPECT_FLOAT_EQ (entries[0].velocity, 0.8f);
    EXPECT_EQ (entries[0].count, 1);
}

TEST (StyleAnalysis, RepeatedTransitionCountsUpAndAveragesVelocity)
{
    const auto p = analyzeNotes ({ note (0, 1, 60), note (1, 1, 62), note (2, 1, 64, 0.4f), note (3, 1, 60),
                                   note (4, 1, 62), note (5, 1, 64, 1.0f) });
    // The phrase 60, 62, 64 occurs twice, and the second time adds to the existing entry instead
    // of making a new one. The velocities 0.4 and 1.0 average to 0.7.
    const auto& entries = p.transitions.at ({ { 0, 2 }, 2, 2 });
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].count, 2);
    EXPECT_FLOAT_EQ (entries[0].velocity, 0.7f);
}

TEST (StyleAnalysis, OnlyTheFirst256NotesInListOrderAreAnalysed)
{
    std::vector<Note> notes;
    for (int i = 0; i < 256; ++i)
        notes.push_back (note (i, 1, 60));
    // Last in the list but earliest in time. Sorting before the cut at 256 would let these in and
    // raise the highest pitch to 90.
    for (int i = 0; i < 44; ++i)
        notes.push_back (note (-1 - i, 1, 90));

    const auto p = analyzeNotes (notes);
    EXPECT_EQ (p.highestPitch, 60);
    EXPECT_FLOAT_EQ (p.pitchClassHistogram[0], 256.0f);
}

TEST (StyleAnalysis, OneNoteKeepsTheFreshStepAndShapeValues)
{
    const auto p = analyzeNotes ({ note (3, 0.5, 64) });
    EXPECT_FLOAT_EQ (p.scaleConfidence, 0.0f);
    EXPECT_FLOAT_EQ (p.stepwiseRatio, 0.5f);
    EXPECT_FLOAT_EQ (p.noteDensity, 2.0f);
    EXPECT_EQ (p.contourShape, 0);
    EXPECT_DOUBLE_EQ (p.phraseLengthBeats, 4.0);
}

TEST (StyleAnalysis, AccentsStandOutFromTheMeanVelocity)
{
    std::vector<Note> notes;
    for (int i = 0; i < 9; ++i)
        notes.push_back (note (i, 1, 60, 0.5f));
    notes.push_back (note (9, 1, 60, 1.0f));

    const auto p = analyzeNotes (notes);
    // (9 * 0.5 + 1.0) / 10 = 0.55. The spread is the root of the mean squared distance, sqrt
    // (0.0225) = 0.15. One note in ten counts as an accent, and its strength is its distance above
    // the mean, 1.0 - 0.55.
    EXPECT_FLOAT_EQ (p.meanVelocity, 0.55f);
    EXPECT_NEAR (p.velocitySpread, 0.15f, 1.0e-5f);
    EXPECT_FLOAT_EQ (p.accentRatio, 0.1f);
    EXPECT_NEAR (p.accentStrength, 0.45f, 1.0e-5f);
    EXPECT_FLOAT_EQ (p.minVelocity, 0.5f);
    EXPECT_FLOAT_EQ (p.maxVelocity, 1.0f);
}

TEST (StyleAnalysis, DrumHitsGiveDensityAndNoTransitions)
{
    std::vector<Note> hits;
    for (int i = 0; i < 16; ++i)
        hits.push_back (note (i * 0.25, 0.25, i % 2 == 0 ? 36 : 42));

    const auto p = analyzeRhythmNotes (hits);
    EXPECT_FLOAT_EQ (p.noteDensity, 4.0f);
    EXPECT_FLOAT_EQ (p.noteProbability, 1.0f);
    EXPECT_FLOAT_EQ (p.restProbability, 0.0f);
    EXPECT_TRUE (p.transitions.empty());
    // The fresh value. The hits alternate by 6 semitones, so measuring them as a melody would give
    // 0.
    EXPECT_FLOAT_EQ (p.stepwiseRatio, 0.5f);
    EXPECT_EQ (p.lowestPitch, 36);
}

TEST (StyleAnalysis, LearningANoteWithAShortHistoryOnlyCounts)
{
    StyleProfile p;
    // With order 2, a single earlier note is too short a context for a transition, but the
    // histograms and the mean velocity still move. The mean keeps 95% of its old value: 0.76 +
    // 0.02 = 0.78.
    learnNote (p, note (0, 1, 62, 0.4f), { note (0, 1, 60) }, 2);

    EXPECT_FLOAT_EQ (p.pitchClassHistogram[2], 1.0f);
    EXPECT_FLOAT_EQ (p.meanVelocity, 0.95f * 0.8f + 0.05f * 0.4f);
    EXPECT_FLOAT_EQ (p.durationHistogram[2], 1.0f);
    // Pitch 62 lies inside the fresh range of 60 to 72, which learning widens only when a note
    // falls outside it.
    EXPECT_EQ (p.lowestPitch, 60);
    EXPECT_TRUE (p.transitions.empty());
}

TEST (StyleAnalysis, LearningKeysTheStepIntoTheNewNote)
{
    StyleProfile p;
    learnNote (p, note (0, 0.5, 67), { note (0, 1, 60), note (0, 2, 64) }, 2);

    ASSERT_EQ (p.transitions.size(), 1u);
    const auto& [key, entries] = *p.transitions.begin();
    // The step is the one into the new note, 67 - 64 = 3, not the 4 between the two earlier ones.
    // The last 3 is the duration class of the 2-beat note before it.
    EXPECT_EQ (key, (TransitionKey { { 0, 4 }, 3, 3 }));
    EXPECT_EQ (entries[0].pitchClass, 7);
    EXPECT_EQ (entries[0].interval, 3);
    EXPECT_EQ (entries[0].durationClass, 1);
    EXPECT_EQ (p.highestPitch, 72);
}

TEST (StyleAnalysis, DurationClassBoundaries)
{
    // Upper bounds belong to the lower class: up to 0.375, 0.75, 1.5 and 3 beats give classes 0 to
    // 3, and longer notes give 4.
    const std::pair<double, int> cases[] { { 0.0, 0 }, { 0.375, 0 }, { 0.376, 1 }, { 0.75, 1 },
                                           { 1.5, 2 }, { 3.0, 3 },   { 3.01, 4 },  { 16.0, 4 } };
    for (const auto& [beats, expected] : cases)
        EXPECT_EQ (durationClass (beats), expected) << beats;
}
