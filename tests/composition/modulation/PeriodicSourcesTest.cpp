/*
 * Checks the values of the LFO, step sequencer and random sources over time. Tests of free-running
 * behaviour tick a source through SourceClock, which sets the beat and tempo before each advance.
 * Tests of synced or beat-driven positions set beatPosition themselves and call advance with zero
 * seconds, so that nothing but the beat can move the source. In both styles the position is set
 * first, then advance runs, then the value is read. Random sources are seeded where the test
 * depends on particular values.
 */
#include "ModulationTestHelpers.h"

#include "composition/modulation/LFOSource.h"
#include "composition/modulation/RandomSource.h"
#include "composition/modulation/StepSequencerSource.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::SourceClock;

// One row of settings, running time and expected value. The waveform is a plain int so that a
// number outside the known waves can be tried; such a wave gives 0.
struct LfoCase
{
    const char* name;
    float frequency;
    int waveform;
    float phaseOffset;
    bool unipolar;
    double seconds;
    float expected;
};

TEST (LFOSource, FreeRunningValuesFollowTheWaveAndTheRate)
{
    // A 100 Hz sine would finish one whole cycle in 0.01 s and read 0. Held to 40 Hz it has done
    // 0.4 of a cycle, about 0.588, so the limit shows. In the same way 0 Hz, raised to 0.01 Hz,
    // reaches 0.01 of a cycle in one second.
    const float sinOf04 = std::sin (juce::MathConstants<float>::twoPi * 0.4f);
    const float sinOf001 = std::sin (juce::MathConstants<float>::twoPi * 0.01f);

    const LfoCase cases[] = {
        { "sine at a quarter cycle", 1.0f, LFOSource::sine, 0.0f, false, 0.25, 1.0f },
        { "sine at half a cycle", 1.0f, LFOSource::sine, 0.0f, false, 0.5, 0.0f },
        { "sine wraps after a cycle", 1.0f, LFOSource::sine, 0.0f, false, 1.0, 0.0f },
        { "triangle rising", 1.0f, LFOSource::triangle, 0.0f, false, 0.125, 0.5f },
        { "triangle at its middle", 1.0f, LFOSource::triangle, 0.0f, false, 0.5, 0.0f },
        { "triangle rising again", 1.0f, LFOSource::triangle, 0.0f, false, 0.875, -0.5f },
        { "square high", 2.0f, LFOSource::square, 0.0f, false, 0.125, 1.0f },
        { "square low", 2.0f, LFOSource::square, 0.0f, false, 0.375, -1.0f },
        { "saw", 1.0f, LFOSource::saw, 0.0f, false, 0.25, -0.5f },
        { "reverse saw", 1.0f, LFOSource::reverseSaw, 0.0f, false, 0.25, 0.5f },
        { "unipolar sine at rest", 1.0f, LFOSource::sine, 0.0f, true, 0.0, 0.5f },
        { "phase offset", 1.0f, LFOSource::sine, 0.25f, false, 0.0, 1.0f },
        { "unknown wave", 1.0f, 9, 0.0f, false, 0.3, 0.0f },
        { "100 Hz runs at 40 Hz", 100.0f, LFOSource::sine, 0.0f, false, 0.01, sinOf04 },
        { "0 Hz runs at 0.01 Hz", 0.0f, LFOSource::sine, 0.0f, false, 1.0, sinOf001 },
    };

    for (const auto& c : cases)
    {
        LFOSource lfo;
        lfo.frequency = c.frequency;
        lfo.waveform = c.waveform;
        lfo.phaseOffset = c.phaseOffset;
        lfo.unipolar = c.unipolar;
        // A row of 0 seconds runs no tick at all, so getValue has to apply the phase offset and
        // the unipolar shift on its own: a sine at rest reads 0.5 when unipolar.
        SourceClock().run (lfo, c.seconds);
        // The tolerance covers rounding gathered over many ticks. The square and saw rows are read
        // well away from their jumps, where a tiny phase error would flip the value.
        EXPECT_NEAR (lfo.getValue(), c.expected, 2.0e-3f) << c.name;
    }
}

// Division 3 is one beat long, so beat 2.25 is a quarter into its third cycle. Division 9 is a
// quarter of a beat, so beat 0.125 is halfway through the first.
TEST (LFOSource, SyncedPhaseIsTheBeatInDivisions)
{
    const struct
    {
        int division;
        double beat, phase;
    } cases[] = { { 3, 2.25, 0.25 }, { 0, 6.0, 0.5 }, { 9, 0.125, 0.5 }, { 5, 1.0, 0.5 } };

    for (const auto& c : cases)
    {
        LFOSource lfo;
        lfo.syncMode = 1;
        lfo.noteDivision = c.division;
        lfo.beatPosition = c.beat;
        lfo.advance (0.0);
        EXPECT_NEAR (lfo.getPhase(), c.phase, 1.0e-9) << "division " << c.division << " at beat " << c.beat;
    }
}

TEST (LFOSource, SyncedCyclesFollowTheBeatAcrossATempoChange)
{
    // A saw synced to quarter notes wraps once per beat: twice a second at
    // 120 BPM, once a second at 60 BPM. A free one ignores the tempo.
    LFOSource synced, free;
    synced.syncMode = 1;
    synced.noteDivision = 3;
    free.frequency = 1.0f;

    // A saw climbs through its cycle and drops once at the end, so a value lower than the one
    // before marks exactly one wrap.
    for (auto* lfo : { &synced, &free })
        lfo->waveform = LFOSource::saw;

    SourceClock clock;
    int syncedWraps = 0, freeWraps = 0;
    float syncedBefore = synced.getValue(), freeBefore = free.getValue();

    const auto countWraps = [&] (double)
    {
        syncedWraps += synced.getValue() < syncedBefore ? 1 : 0;
        freeWraps += free.getValue() < freeBefore ? 1 : 0;
        syncedBefore = synced.getValue();
        freeBefore = free.getValue();
    };

    // Both step in the same ticks.
    const auto runTogether = [&] (double seconds)
    {
        // SourceClock::run moves its beat for a single source. Running it once per LFO would count
        // the beat twice, so the loop is written out here and both read the same beat.
        const auto steps = (int) std::llround (seconds / 0.001);

        for (int i = 0; i < steps; ++i)
        {
            clock.beat += clock.bpm / 60.0 * 0.001;

            for (auto* lfo : { &synced, &free })
            {
                lfo->beatPosition = clock.beat;
                lfo->bpm = clock.bpm;
                lfo->advance (0.001);
            }

            countWraps (clock.beat);
        }
    };

    // The synced saw wraps at beats 1 and 2. The free one has done 1.25 cycles and wrapped once.
    // Stopping between wraps keeps rounding from changing the counts.
    runTogether (1.25); // to beat 2.5
    EXPECT_EQ (syncedWraps, 2);
    EXPECT_EQ (freeWraps, 1);

    clock.bpm = 60.0;
    // The beat goes on from 2.5 without a jump: the synced saw passes beat 3 only, and the free
    // one goes from 1.25 to 2.25 cycles.
    runTogether (1.0); // to beat 3.5
    EXPECT_EQ (syncedWraps, 3);
    EXPECT_EQ (freeWraps, 2);
    EXPECT_NEAR (synced.getPhase(), 0.5, 1.0e-6);
}

TEST (LFOSource, ValueAtARateMultiplierReadsTheWaveFurtherOn)
{
    LFOSource lfo;
    lfo.waveform = LFOSource::saw;
    SourceClock().run (lfo, 0.3);
    ASSERT_NEAR (lfo.getPhase(), 0.3, 1.0e-9);
    // The phase is multiplied before the wave is read: 0.3 x 2 = 0.6, and the saw gives 2 x 0.6 -
    // 1 = 0.2.
    EXPECT_NEAR (lfo.getValueAtRate (2.0f), 2.0f * 0.6f - 1.0f, 1.0e-5f);
    // A tolerance of zero asks for the very same float, so a multiplier of 1 must not alter the
    // value at all.
    EXPECT_NEAR (lfo.getValueAtRate (1.0f), lfo.getValue(), 0.0f);
}

TEST (LFOSource, TheRandomWaveChangesOnlyAtCycleBoundaries)
{
    LFOSource lfo;
    lfo.waveform = LFOSource::randomHold;
    // A fixed seed makes the run repeatable. Two equal draws in a row would hide a change from the
    // comparison below.
    lfo.setRandomSeed (7);

    std::vector<int> changeTicks;
    int tick = 0;
    auto before = lfo.getValue();

    SourceClock().run (lfo, 3.5, 0.001,
                       [&] (double)
                       {
                           ++tick;

                           if (lfo.getValue() != before)
                               changeTicks.push_back (tick);

                           before = lfo.getValue();
                       });

    // At one cycle per second, 3.5 s cross three boundaries, near ticks 1000, 2000 and 3000. The
    // one-tick margin allows for rounding in the summed phase.
    ASSERT_EQ (changeTicks.size(), 3u);

    for (size_t i = 0; i < changeTicks.size(); ++i)
        EXPECT_NEAR (changeTicks[i], 1000 * (int) (i + 1), 1);
}

//==============================================================================
TEST (StepSequencerSource, StepAndFractionComeFromTheBeat)
{
    StepSequencerSource seq (4);

    for (int i = 0; i < 4; ++i)
        seq.setStep (i, 0.1f * (float) (i + 1));

    // Position 5.5 in a loop of four steps is step 1, half played. Its value is 0.2, and with
    // smoothing it lies halfway to 0.3, at 0.25.
    seq.beatPosition = 5.5;
    seq.advance (0.0);
    EXPECT_EQ (seq.getCurrentStep(), 1);
    EXPECT_NEAR (seq.getStepFraction(), 0.5, 1.0e-9);
    EXPECT_FLOAT_EQ (seq.getValue(), 0.2f);

    seq.smooth = true;
    EXPECT_FLOAT_EQ (seq.getValue(), 0.25f);

    // Twice the rate reads three steps on: 1.5 x 2 = 3.
    seq.smooth = false;
    EXPECT_FLOAT_EQ (seq.getValueAtRate (2.0f), 0.4f);

    seq.beatPosition = -3.0; // before the start counts as beat 0
    seq.advance (0.0);
    EXPECT_EQ (seq.getCurrentStep(), 0);
}

TEST (StepSequencerSource, SmoothingGlidesFromTheLastStepBackToTheFirst)
{
    // The beat times the rate multiplier gives the position. Its whole part, wrapped by the step
    // count, picks the step, and its fraction blends towards the next one, the first following the
    // last. Beat 3.75 gives 0.8 - 0.75 x 0.6 = 0.35.
    struct Case
    {
        int numSteps;
        double beat;
        float rateMultiplier, expected;
    };
    // Steps 0.2, 0.4, 0.6, 0.8 (one step alone: 0.2), one step per beat.
    const Case cases[] = {
        { 4, 0.5, 1.0f, 0.3f }, // between the first two
        { 4, 2.25, 1.0f, 0.65f }, // a quarter of the way from the third to the fourth
        { 4, 3.5, 1.0f, 0.5f }, // halfway from the last back to the first
        { 4, 3.75, 1.0f, 0.35f }, // three quarters of that way
        { 4, 7.5, 1.0f, 0.5f }, // the second loop alike
        { 4, 1.75, 2.0f, 0.5f }, // read at 3.5 steps
        { 4, 3.5, 0.5f, 0.55f }, // read at 1.75 steps
        { 1, 0.5, 1.0f, 0.2f }, // nothing to glide to
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.numSteps << " steps at beat " << c.beat << " x" << c.rateMultiplier);
        StepSequencerSource seq (c.numSteps);

        for (int i = 0; i < c.numSteps; ++i)
            seq.setStep (i, 0.2f * (float) (i + 1));

        seq.smooth = true;
        seq.beatPosition = c.beat;
        seq.advance (0.0);
        EXPECT_NEAR (seq.getValueAtRate (c.rateMultiplier), c.expected, 1.0e-5f);
    }
}

TEST (StepSequencerSource, SyncedToSixteenthsPlaysFourStepsPerBeatAtAnyTempo)
{
    StepSequencerSource seq (16);
    seq.syncMode = 1;
    seq.noteDivision = 9;

    SourceClock clock;
    // Beat 1.125 in steps of a quarter beat is position 4.5, and the next run ends at 8.5. Both
    // lie mid-step, clear of rounding at a step edge.
    clock.run (seq, 0.5625); // to beat 1.125 at 120 BPM
    EXPECT_EQ (seq.getCurrentStep(), 4);

    clock.bpm = 60.0;
    clock.run (seq, 1.0); // one more beat at 60 BPM
    EXPECT_EQ (seq.getCurrentStep(), 8);
}

TEST (StepSequencerSource, StepCountsAreClampedAndShrinkingMovesThePlayhead)
{
    StepSequencerSource seq (8);
    seq.setNumSteps (0);
    EXPECT_EQ (seq.getNumSteps(), 1);
    seq.setNumSteps (1000);
    EXPECT_EQ (seq.getNumSteps(), 256);

    seq.setNumSteps (8);
    seq.setStep (2, 0.5f);
    seq.setStep (9, 1.0f); // outside: ignored
    // Inside the pattern the value itself is limited, so 3 is stored as 1.
    seq.setStep (3, 3.0f);
    EXPECT_FLOAT_EQ (seq.getStep (3), 1.0f);
    seq.beatPosition = 6.0;
    seq.advance (0.0);
    ASSERT_EQ (seq.getCurrentStep(), 6);

    seq.setNumSteps (4);
    // Step 6 no longer exists among four, and the playhead goes to 0 at once, not to 6 modulo 4
    // and not at the next advance. Steps that remain keep their values, and reading past the end
    // gives 0.
    EXPECT_EQ (seq.getCurrentStep(), 0);
    EXPECT_FLOAT_EQ (seq.getStep (2), 0.5f);
    EXPECT_FLOAT_EQ (seq.getStep (7), 0.0f);
}

TEST (StepSequencerSource, AStepsAttributeWithFewerNumbersLeavesTheRestAtZero)
{
    StepSequencerSource saved (4);
    auto tree = saved.toValueTree();
    // The count and the list disagree on purpose: numSteps decides the length, and the three
    // numbers fill the first steps. Unlike setStep, loading does not limit 1.5 to 1.
    tree.setProperty ("numSteps", 6, nullptr);
    tree.setProperty ("steps", "0.5,-0.25,1.5", nullptr);

    StepSequencerSource read;
    read.fromValueTree (tree);
    ASSERT_EQ (read.getNumSteps(), 6);
    EXPECT_FLOAT_EQ (read.getStep (0), 0.5f);
    EXPECT_FLOAT_EQ (read.getStep (1), -0.25f);
    EXPECT_FLOAT_EQ (read.getStep (2), 1.5f); // kept as stored
    EXPECT_FLOAT_EQ (read.getStep (5), 0.0f);
}

//==============================================================================
TEST (RandomSource, SampleAndHoldChangesOncePerPeriodOfTheRate)
{
    RandomSource random;
    random.rate = 2.0f;
    random.setRandomSeed (3);

    std::vector<double> changes;
    auto before = random.getValue();

    // Rate 2 gives a new value every half beat. The run ends at beat 1.98, just short of the
    // fourth change at beat 2.
    SourceClock().run (random, 0.99, 0.001,
                       [&] (double beat)
                       {
                           if (random.getValue() != before)
                               changes.push_back (beat);

                           before = random.getValue();
                       });

    ASSERT_EQ (changes.size(), 3u);

    // One tick is 0.002 beats at 120 BPM, so each change may come at most about one tick off.
    for (size_t i = 0; i < changes.size(); ++i)
        EXPECT_NEAR (changes[i], 0.5 * (double) (i + 1), 0.0021);
}

TEST (RandomSource, SmoothModeGlidesByTheSmoothness)
{
    RandomSource stuck;
    stuck.mode = RandomSource::smoothed;
    stuck.smoothness = 1.0f;
    // Smoothness 1 means no movement whatever the target, hence the exact comparison after three
    // seconds.
    const auto start = stuck.getValue();
    SourceClock().run (stuck, 3.0);
    EXPECT_EQ (stuck.getValue(), start);

    // Smoothness 0 in 1 ms ticks covers 1 % of the remaining distance per tick.
    RandomSource gliding;
    gliding.mode = RandomSource::smoothed;
    gliding.setRandomSeed (11);
    SourceClock clock;
    clock.run (gliding, 0.5005); // past the first change at beat 1

    std::vector<float> values;

    for (int i = 0; i < 3; ++i)
    {
        clock.run (gliding, 0.001);
        values.push_back (gliding.getValue());
    }

    // Guards the division below, and shows that the glide is under way.
    ASSERT_NE (values[1], values[0]);
    // If r is the distance left, one tick covers 0.01 r and the next 0.01 x 0.99 r, so
    // neighbouring differences have the ratio 0.99 while the target stays the same.
    EXPECT_NEAR ((values[2] - values[1]) / (values[1] - values[0]), 0.99f, 1.0e-3f);
}

TEST (RandomSource, SourcesSeededAlikeProduceTheSameValuesTickForTick)
{
    for (const auto mode : { RandomSource::sampleAndHold, RandomSource::smoothed, RandomSource::noise })
    {
        RandomSource a, b, other;

        for (auto* r : { &a, &b, &other })
        {
            r->mode = mode;
            r->rate = 4.0f;
            r->smoothness = 0.5f;
        }

        a.setRandomSeed (42);
        b.setRandomSeed (42);
        other.setRandomSeed (43);

        // Each source has its own clock because run moves the clock's beat; a shared one would
        // show the three sources different beats.
        SourceClock ca, cb, co;
        bool anyDifference = false;

        for (int i = 0; i < 3000; ++i)
        {
            ca.run (a, 0.001);
            cb.run (b, 0.001);
            co.run (other, 0.001);
            ASSERT_EQ (a.getValue(), b.getValue()) << "mode " << mode << ", tick " << i;
            // One differing tick is enough, since differently seeded sources may still agree now
            // and then. Without this check, sources that ignored their seed would pass.
            anyDifference = anyDifference || a.getValue() != other.getValue();
        }

        EXPECT_TRUE (anyDifference) << "mode " << mode;
    }
}

} // namespace
} // namespace kalvo
