/*
 * Drives a Generator through musical time in small steps and checks the notes it sends and the
 * state it leaves behind. The tests set rules or parameters, then call advance, directly or
 * through run; a recorder collects the events its callback receives, and noteOns picks out the
 * note-ons to compare. Randomness is handled by fixing a seed, by pushing a probability to 0 or 1,
 * or by drawing often enough for a tolerance to hold. Settings that shape the motive need a reset
 * afterwards, because that is where a motive is drawn.
 */
#include "composition/generators/Generator.h"
#include "composition/generators/ConductorSettings.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace kalvo;

namespace
{
// A step that adds up exactly, so phrase, rest and chord boundaries land on it.
constexpr double clockStep = 1.0 / 128.0;
// Must stay the inverse of clockStep: the loops below count steps and rely on a multiple of this
// being a whole number of beats.
constexpr int stepsPerBeat = 128;

/** A generator with its note output recorded. */
struct RecordedGenerator
{
    Generator generator;
    std::vector<NoteEvent> events;

    // The callback captures this object's address, so a recorder must not be copied or moved: the
    // copy's generator would go on writing to the first one's list.
    RecordedGenerator()
    {
        generator.setNoteEventCallback ([this] (const NoteEvent& e) { events.push_back (e); });
    }

    // Goes on from the current position and does not reset, so successive calls play one after
    // another.
    void run (double beats)
    {
        // Rounding keeps a quotient just under a whole number from losing a step; 16 beats give
        // 2048 steps.
        const int steps = (int) std::llround (beats / clockStep);

        for (int i = 0; i < steps; ++i)
            generator.advance (clockStep);
    }

    // Returns copies in the order the note-ons were sent, so the result stays valid when events is
    // cleared later.
    std::vector<Note> noteOns() const
    {
        std::vector<Note> notes;

        for (const auto& e : events)
            if (e.isNoteOn)
                notes.push_back (e.note);

        return notes;
    }
};

std::vector<Note> renderFromSeed (std::uint64_t seed, double beats)
{
    RecordedGenerator r;
    // The seed has to be set before the reset, since the reset already draws the first motive from
    // it.
    r.generator.setRandomSeed (seed);
    r.generator.reset();
    r.run (beats);
    return r.noteOns();
}
}

TEST (GeneratorAlgorithm, OutputIsReproducibleFromTheSeed)
{
    const auto first = renderFromSeed (1234, 16.0);
    const auto second = renderFromSeed (1234, 16.0);
    const auto other = renderFromSeed (99, 16.0);

    // Two empty renders would also compare equal, so a minimum number of notes is required first.
    ASSERT_GT (first.size(), 8u);
    EXPECT_EQ (first, second);
    EXPECT_NE (first, other);
}

TEST (GeneratorAlgorithm, FrozenGeneratorRepeatsItsLoop)
{
    // Frozen by the toggle, and frozen as loaded from a saved project.
    for (const bool fromSavedTree : { false, true })
    {
        Generator source;
        source.setRandomSeed (777);
        source.reset();
        source.getActiveStateData().rhythm.patternName = "Straight Eighths";
        // Nothing outside the snapshot may differ between loops: no register pull,
        // no phrase end and no motive pass end within the run.
        source.setParameterValue ("registerStability", 0.0f);
        // Both limits lie far beyond the 12 beats played, so neither a phrase nor a motive pass
        // can end within them.
        source.getActiveStateData().phrase.phraseLength = 1000.0;
        source.getActiveStateData().motive.phaseSteps = 100;
        source.setFrozen (true);

        RecordedGenerator r;
        auto& g = r.generator;

        if (fromSavedTree)
        {
            g.loadState (source.saveState());
            g.states[0] = source.states[0]; // the unsaved rule fields, as a running node holds them
            g.reset();
        }

        // Either the source itself plays or the generator loaded from it, and both are recorded in
        // r. The loaded one already has the recorder's callback; the source needs one of its own.
        auto& played = fromSavedTree ? g : source;

        if (! fromSavedTree)
            played.setNoteEventCallback ([&r] (const NoteEvent& e) { r.events.push_back (e); });

        // Three loops of 4 beats. The steps are written out because run would advance r's
        // generator even when the source is the one playing.
        for (int i = 0; i < 12 * stepsPerBeat; ++i)
            played.advance (clockStep);

        std::vector<Note> loops[3];

        // Sorts notes by loop: a start of 7.5 gives 1.875, so loop 1. The small addition keeps a
        // start a hair below 4.0 out of loop 0, and the modulo sends a start at 12.0 to index 0
        // instead of past the array. Loop 0 is not compared.
        for (const auto& n : r.noteOns())
            loops[(int) (n.start / 4.0 + 1.0e-6) % 3].push_back (n);

        ASSERT_FALSE (loops[1].empty());
        ASSERT_EQ (loops[1].size(), loops[2].size()) << fromSavedTree;

        for (size_t i = 0; i < loops[1].size(); ++i)
        {
            // Each start is taken relative to its own loop, which begins at beat 4 or beat 8.
            EXPECT_NEAR (loops[1][i].start - 4.0, loops[2][i].start - 8.0, 1.0e-9);
            EXPECT_EQ (loops[1][i].pitch, loops[2][i].pitch);
            EXPECT_FLOAT_EQ (loops[1][i].velocity, loops[2][i].velocity);
            EXPECT_DOUBLE_EQ (loops[1][i].duration, loops[2][i].duration);
        }
    }
}

TEST (GeneratorAlgorithm, WithoutACallbackFinishedNotesAreDropped)
{
    // No callback is set here, so nothing takes the events. Were finished notes kept, the list
    // would grow with the 64 beats played; it may hold only the few still sounding.
    Generator g;
    g.setParameterValue ("density", 1.0f);

    for (int i = 0; i < 64 * stepsPerBeat; ++i)
        g.advance (clockStep);

    EXPECT_LE (g.pendingNotes.size(), 4u);
}

TEST (GeneratorAlgorithm, PentatonicMotivesUseMoreThanTheRoot)
{
    // The seven default degree weights on a five-note scale.
    for (const auto* scaleName : { "Pentatonic Major", "Pentatonic Minor", "Hirajoshi", "Blues" })
    {
        Generator g;
        // Seeded once, outside the loop: each reset then goes on with the random sequence and
        // draws another motive, where reseeding would repeat the same one.
        g.setRandomSeed (5);
        g.getActiveStateData().scale.scaleName = scaleName;
        // Makes sure the weight list kept its seven entries when the scale name changed, as that
        // mismatch is what the test is about.
        ASSERT_EQ (g.getActiveStateData().scale.degreeWeights.size(), 7u);

        std::set<int> degrees;

        for (int i = 0; i < 20; ++i)
        {
            g.reset();

            // Offsets are relative to the motive's start degree, so the sum gives the scale
            // degree.
            for (const auto& e : g.motive)
                degrees.insert (g.motiveStartDegree + e.degreeOffset);
        }

        EXPECT_GT (degrees.size(), 2u) << scaleName;
        // The set is sorted, so its last element is the highest degree. It must be a valid index
        // into the scale: with five intervals, a 5 or 6 would mean that a surplus weight was used.
        EXPECT_LT (*degrees.rbegin(), (int) MusicTheory::findScale (scaleName).intervals.size());
    }
}

TEST (GeneratorAlgorithm, SevenNoteMotivesFollowTheDefaultWeights)
{
    // A seven-note scale sees the weight list unchanged: degree 6 (weight 0.3,
    // far from the start) is the rarest first choice, degree 0 a common one.
    Generator g;
    // Indexing a missing key yields 0, so the comparisons below also work for a degree that was
    // never drawn.
    std::map<int, int> firstDegrees;

    for (int i = 0; i < 2000; ++i)
    {
        g.reset();
        ++firstDegrees[g.motive.front().degreeOffset];
    }

    EXPECT_GT (firstDegrees[0], firstDegrees[6] * 4);
    EXPECT_GT (firstDegrees[4], firstDegrees[5]);
}

TEST (GeneratorAlgorithm, StraightQuartersStartAtMostOneNotePerBeat)
{
    RecordedGenerator r;
    r.generator.setRandomSeed (42);
    r.run (400.0);

    // Only beats with a note get an entry, so the map's size is the number of sounding beats. Of
    // 400 beats about 320 are expected, and the tolerance of 0.07 accepts 292 to 348.
    std::map<int, int> perBeat;

    // The tiny addition puts a start that rounding left just under a beat into that beat.
    for (const auto& n : r.noteOns())
        ++perBeat[(int) std::floor (n.start + 1.0e-9)];

    for (const auto& [beat, count] : perBeat)
        ASSERT_EQ (count, 1) << "beat " << beat;

    // Each onset sounds with chance 0.8 (density 0.8, onset probability 1).
    EXPECT_NEAR ((double) perBeat.size() / 400.0, 0.8, 0.07);

    // The first advance after a restart catches the onset at 0.
    RecordedGenerator fresh;
    fresh.generator.setParameterValue ("density", 1.0f);
    fresh.generator.advance (clockStep);
    ASSERT_EQ (fresh.noteOns().size(), 1u);
    // A note's start is the position at the end of the step that found the onset, so 1/128 here,
    // not 0.
    EXPECT_DOUBLE_EQ (fresh.noteOns().front().start, clockStep);
}

TEST (GeneratorAlgorithm, WindowAcrossTheCycleEndCatchesTheFirstOnset)
{
    RecordedGenerator r;
    auto& g = r.generator;
    g.setParameterValue ("density", 1.0f);
    // Both positions are set, so the next step covers exactly 3.9 to 4.05. Within the 4-beat cycle
    // that runs from 3.9 round to 0.05, where a plain comparison of the two ends would miss the
    // onset at 0.
    g.position = g.lastPosition = 3.9;
    g.advance (0.15);

    ASSERT_EQ (r.noteOns().size(), 1u);
    EXPECT_NEAR (r.noteOns().front().start, 4.05, 1.0e-9);
}

TEST (GeneratorAlgorithm, WithoutHumanizeNoteOnsAreImmediateAndNoteOffsFollowTheDuration)
{
    RecordedGenerator r;
    auto& g = r.generator;
    g.setParameterValue ("density", 1.0f);
    // Notes shorter than the beat, so no other onset comes before the note-off.
    g.getActiveStateData().rhythm.durations = { 0.5 };
    g.getActiveStateData().rhythm.durationWeights = { 1.0f };
    g.advance (clockStep);

    ASSERT_EQ (r.events.size(), 1u);
    ASSERT_EQ (g.pendingNotes.size(), 1u);
    // A copy, because the entry leaves the pending list when the note ends while its times are
    // still needed below.
    const auto pending = g.pendingNotes.front();
    EXPECT_TRUE (pending.onSent);
    EXPECT_DOUBLE_EQ (pending.onTime, 0.0); // the rhythm's first onset, not the end of the step
    // The note-on time is 0, so the note-off time equals the duration.
    EXPECT_DOUBLE_EQ (pending.offTime, pending.note.duration);
    EXPECT_EQ (pending.note.timingOffset, 0.0);
    EXPECT_EQ (g.getActivityCount(), 1);

    // Before each further step the note-on must still be the only event. The step that reaches
    // offTime leaves the loop, and its events are checked afterwards.
    while (g.position < pending.offTime)
    {
        EXPECT_EQ (r.events.size(), 1u);
        g.advance (clockStep);
    }

    // At least two, as only the event right after the note-on matters here.
    ASSERT_GE (r.events.size(), 2u);
    EXPECT_FALSE (r.events[1].isNoteOn);
    EXPECT_EQ (r.events[1].note, r.events[0].note);
}

TEST (GeneratorAlgorithm, ZeroLengthNotesEndOnTheNextAdvance)
{
    RecordedGenerator r;
    auto& g = r.generator;
    g.setParameterValue ("density", 1.0f);
    // With no durations to choose from, a note gets length 0.
    g.getActiveStateData().rhythm.durations.clear();
    g.advance (clockStep);
    ASSERT_EQ (r.events.size(), 1u);
    EXPECT_EQ (r.events[0].note.duration, 0.0);

    // The note-off waits for this second call even though its time had already come, so the first
    // call yields the note-on alone.
    g.advance (clockStep);
    ASSERT_EQ (r.events.size(), 2u);
    EXPECT_FALSE (r.events[1].isNoteOn);
    EXPECT_TRUE (g.pendingNotes.empty());
}

TEST (GeneratorAlgorithm, HumanizeDelaysNoteOnsButKeepsTheGenerationPosition)
{
    RecordedGenerator r;
    auto& g = r.generator;
    g.setParameterValue ("density", 1.0f);
    g.setParameterValue ("humanize", 1.0f);
    g.advance (clockStep);

    ASSERT_EQ (g.pendingNotes.size(), 1u);
    // Copied for the checks below. The delay is random, so they compare the fields with each other
    // and not with fixed values.
    const auto pending = g.pendingNotes.front();
    EXPECT_GT (pending.note.timingOffset, 0.0);
    EXPECT_DOUBLE_EQ (pending.onTime, pending.note.timingOffset); // from the onset at 0
    EXPECT_DOUBLE_EQ (pending.note.start, clockStep);
    // The delay may or may not fit within the first step, so the note-on may already be out.
    // Either is right as long as the flag agrees with what was sent.
    EXPECT_EQ (pending.onSent, r.events.size() == 1);
}

TEST (GeneratorAlgorithm, RestBetweenPhrasesSilencesTheOnsetsThenStartsANewMotive)
{
    RecordedGenerator r;
    auto& g = r.generator;
    g.setParameterValue ("density", 1.0f);
    g.getActiveStateData().phrase.phraseEndBehavior = 1;
    g.getActiveStateData().phrase.restBetweenPhrases = 2.0;
    r.run (18.0);

    // Phrases of 4 beats, each followed by 2 beats of rest: cycles of 6 beats.
    std::set<int> beats;

    // A start at exactly 4.0 into a cycle passes the bound below, but would add beat 4 to the set
    // and fail the final comparison. That comparison also proves that playing resumes after each
    // rest.
    for (const auto& n : r.noteOns())
    {
        const double inCycle = std::fmod (n.start, 6.0);
        EXPECT_LT (inCycle, 4.0 + 1.0e-6) << n.start;
        beats.insert ((int) std::floor (n.start + 1.0e-6));
    }

    EXPECT_EQ (beats, (std::set<int> { 0, 1, 2, 3, 6, 7, 8, 9, 12, 13, 14, 15 }));
}

TEST (GeneratorAlgorithm, ProgressionTemplateStepsEveryFourBeats)
{
    Generator g;
    auto harmony = g.getActiveStateData().harmony;
    harmony.useChordProgression = true;
    harmony.progressionMode = 1;
    harmony.templateIndex = 0;
    // No random chord changes, so the template alone moves the chord.
    harmony.chordChangeProb = 0.0f;
    g.setHarmonyRule (harmony);

    std::vector<int> degrees;

    for (int step = 1; step <= 20 * stepsPerBeat; ++step)
    {
        g.advance (clockStep);

        // Read right after the step that lands on beats 4, 8, 12, 16 and 20, so the change must
        // already have happened in that step.
        if (step % (4 * stepsPerBeat) == 0)
            degrees.push_back (g.getActiveStateData().harmony.currentChordDegree);
    }

    // The readings fit a loop of four chords, 1, 4, 5, 1, entered on the first: beat 16 is back at
    // its start, and beat 20 gives 4 again.
    EXPECT_EQ (degrees, (std::vector<int> { 4, 5, 1, 1, 4 }));
}

TEST (GeneratorAlgorithm, FollowedConductorSetsTheChordAndScalesDensity)
{
    // Declared before the recorder so that it outlives the generator, which is given only its
    // address.
    ConductorSettings conductor;
    conductor.enabled = true;
    conductor.currentChordDegree = 9;
    conductor.densityScale = 0.0f;

    RecordedGenerator r;
    auto& g = r.generator;
    g.conductor = &conductor;
    g.followConductor = true;
    g.getActiveStateData().harmony.useChordProgression = true;

    // The conductor's degree 9 is out of range and comes back as 7, the highest degree.
    EXPECT_EQ (g.getChordDegree(), 7);
    r.run (8.0);
    EXPECT_TRUE (r.events.empty()); // density scaled to 0
    EXPECT_EQ (g.lastConductorDegree, 7);
    EXPECT_EQ (g.getActiveStateData().harmony.currentChordDegree, 1); // no own walk

    // The settings are read through the pointer, so switching them off shows at once: the
    // generator falls back to its own chord although followConductor is still true.
    conductor.enabled = false;
    EXPECT_EQ (g.getChordDegree(), 1);
}

TEST (GeneratorAlgorithm, MotiveLengthIsTruncated)
{
    Generator g;
    // The fraction added by modulation must not round the length up to another note.
    g.setParameterModulation ("motiveLength", 0.9f);
    g.reset();
    EXPECT_EQ (g.motive.size(), 4u);

    g.setParameterValue ("motiveLength", 7.99f);
    // Modulation is cleared so that 7.99 alone sets the length; rounding would give 8 notes,
    // truncation gives 7.
    g.setParameterModulation ("motiveLength", 0.0f);
    g.reset();
    EXPECT_EQ (g.motive.size(), 7u);
}

TEST (GeneratorAlgorithm, TransposeDevelopmentAlternatesDirection)
{
    Generator g;
    g.setParameterValue ("developmentProb", 1.0f);
    g.setParameterValue ("density", 1.0f);
    auto motiveRule = g.getActiveStateData().motive;
    motiveRule.developmentMode = 1;
    g.setMotiveRule (motiveRule);
    g.getActiveStateData().phrase.phraseLength = 1000.0;
    g.setNoteEventCallback ([] (const NoteEvent&) {});

    // Holds the transposition before any development, then the one after each of the first two.
    std::vector<int> transpositions { g.transposition };

    while (transpositions.size() < 3)
    {
        // Watching the counter, not the transposition, also records a development that leaves the
        // transposition unchanged, which the comparisons below would then reject.
        const int before = g.developmentCount;
        g.advance (clockStep);

        if (g.developmentCount != before)
            transpositions.push_back (g.transposition);
    }

    // Only the direction is checked, up and then down, not the size of the step.
    EXPECT_GT (transpositions[1], transpositions[0]);
    EXPECT_LT (transpositions[2], transpositions[1]);
}

TEST (GeneratorAlgorithm, RhythmFollowsItsRuleWhenTheSourceChanges)
{
    RecordedGenerator r;
    auto& g = r.generator;
    g.setParameterValue ("density", 1.0f);
    r.run (4.0);
    EXPECT_EQ (r.noteOns().size(), 4u);

    // A nested Euclidean rhythm E(4,8) x E(3,4): 12 onsets in a cycle of 8 beats.
    auto rhythm = g.getActiveStateData().rhythm;
    rhythm.source = Generator::RhythmRule::nestedEuclidean;
    g.setRhythmRule (rhythm);
    g.reset();
    // Cleared after the reset, because the reset can itself send note-offs for notes still
    // sounding.
    r.events.clear();
    r.run (8.0);
    EXPECT_EQ (r.noteOns().size(), 12u);

    // Editing the pattern's inputs takes effect at once.
    rhythm.innerHits = 4;
    g.setRhythmRule (rhythm);
    g.reset();
    r.events.clear();
    r.run (8.0);
    // Four outer hits with four inner hits each give 16 onsets, against 4 x 3 = 12 before.
    EXPECT_EQ (r.noteOns().size(), 16u);

    // Back to a named style, then another name: eighths play more onsets than the quarters' four.
    rhythm.source = Generator::RhythmRule::namedStyle;
    rhythm.patternName = "Straight Eighths";
    g.setRhythmRule (rhythm);
    g.reset();
    r.events.clear();
    r.run (4.0);
    EXPECT_GT (r.noteOns().size(), 4u);
}

TEST (GeneratorAlgorithm, HugeFractalIterationsFromAFilePlayAtOnce)
{
    RecordedGenerator r;
    auto& g = r.generator;
    auto rhythm = g.getActiveStateData().rhythm;
    rhythm.source = Generator::RhythmRule::fractal;
    // Each pass of an L-system usually lengthens its string, so running a million of them would
    // not finish. There is no time limit here: a generator that obeyed the number would simply
    // hang.
    rhythm.lSystemIterations = 1000000;
    g.setRhythmRule (rhythm);
    g.setParameterValue ("density", 1.0f);
    r.run (16.0);
    EXPECT_FALSE (r.noteOns().empty());
}

TEST (GeneratorAlgorithm, GeneratedNotesStayInRangeWithEveryRuleSwitchedOn)
{
    RecordedGenerator r;
    auto& g = r.generator;
    g.setRandomSeed (3);
    auto& s = g.getActiveStateData();
    // Only two weights for a longer scale, the opposite mismatch to the seven default weights on a
    // short one.
    s.scale = { "Pentatonic Minor", 57, 4, 4, { 1.0f, 0.2f } };
    s.harmony.useChordProgression = true;
    s.harmony.chordToneBias = 0.5f;
    s.harmony.chordChangeProb = 1.0f;
    s.contour.shape = 6;
    s.phrase.tensionArc = 3;
    s.dynamics.pressureMin = 0.2f;
    s.dynamics.pressureMax = 0.6f;
    s.dynamics.pitchBendMin = -0.5f;
    s.dynamics.pitchBendMax = 0.5f;
    g.setParameterValue ("humanize", 0.5f);
    g.setParameterValue ("density", 1.0f);
    s.rhythm.patternName = "Sixteenths";
    r.run (64.0);

    const auto notes = r.noteOns();
    ASSERT_GT (notes.size(), 100u);

    for (const auto& n : notes)
    {
        // Both ends count as valid, 0 as well as 127.
        EXPECT_TRUE (juce::isPositiveAndNotGreaterThan (n.pitch, 127));
        EXPECT_TRUE (n.velocity >= 0.0f && n.velocity <= 1.0f);
        EXPECT_TRUE (n.pressure >= 0.2f && n.pressure <= 0.6f);
        EXPECT_TRUE (n.pitchBend >= -0.5f && n.pitchBend <= 0.5f);
        EXPECT_EQ (n.slide, 0.0f);
        EXPECT_EQ (n.channel, 1);
    }

    // Every note-on is matched by a note-off once the generator is reset.
    g.reset();
    // Ends above 0 if a note was left sounding, and below 0 if the reset sent a note-off for a
    // humanized note whose note-on was still waiting.
    int balance = 0;

    for (const auto& e : r.events)
        balance += e.isNoteOn ? 1 : -1;

    EXPECT_EQ (balance, 0);
}

TEST (GeneratorAlgorithm, LoopWrapsReportTheLoopEnd)
{
    RecordedGenerator r;
    int loopEnds = 0;
    r.generator.loopLength = 2.0;
    r.generator.onLoopEnd = [&] { ++loopEnds; };
    r.run (8.0);
    // The steps add up exactly, so the run reaches beat 8 itself and the fourth wrap is counted.
    EXPECT_EQ (loopEnds, 4); // at 2, 4, 6 and 8, not at the start
}

TEST (GeneratorAlgorithm, PlayheadShowsTheStyleCycleAndTheSoundingNotes)
{
    RecordedGenerator r;
    auto& g = r.generator;
    g.setParameterValue ("density", 1.0f);
    // Notes of 2 beats outlast the beat between onsets, so at least one is still sounding when the
    // run stops.
    g.getActiveStateData().rhythm.durations = { 2.0 };
    g.getActiveStateData().rhythm.durationWeights = { 1.0f };
    r.run (5.0);

    const auto info = g.getPlayheadInfo();
    // One beat into the second cycle: (5 - 4) / 4 = 0.25.
    EXPECT_NEAR (info.progress, 0.25, 1.0e-9); // beat 5 of a 4-beat style
    EXPECT_EQ (info.activeNotes, (int) g.pendingNotes.size());
    EXPECT_GE (info.activeNotes, 1);

    g.reset();
    EXPECT_EQ (g.getPlayheadInfo().activeNotes, 0);
    EXPECT_EQ (g.getPlayheadInfo().progress, 0.0);
}
