/*
 * Checks the rhythm tables and generators against onsets worked out by hand, then the metric
 * weights and the random humanizing. The generators return patterns whose onsets, accents and
 * probabilities run in parallel, so the tests compare sizes before walking them by index.
 * Humanizing is tested twice: with scripted random outputs that fix the exact result, and with a
 * seeded engine over many draws to hold the range limits.
 */
#include <gtest/gtest.h>

#include "composition/theory/MusicTheory.h"

#include <climits>
#include <random>

namespace mt = kalvo::MusicTheory;

namespace
{
// Gives a braced list the type std::vector<double>, so it can stand in a case table or inside an
// EXPECT macro, where the call's parentheses keep its commas from splitting the macro arguments.
std::vector<double> steps (std::initializer_list<double> values) { return values; }

std::vector<double> everyStep (int count)
{
    std::vector<double> result;

    for (int i = 0; i < count; ++i)
        result.push_back (i);

    return result;
}

/** Replays fixed 64-bit outputs, so a test can place the polar method's uniforms exactly. */
struct ScriptedRandom
{
    using result_type = std::uint64_t;
    // The range covers all 64 bits. With a narrower range the standard distributions may need
    // several outputs for one uniform, which would upset the draw counts checked below.
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }

    // at() throws once the script runs out, so an unexpected extra draw fails the test instead of
    // reading past the end.
    result_type operator()() { return outputs.at (drawn++); }

    std::vector<result_type> outputs;
    size_t drawn = 0;
};

// Outputs whose top bits map to these uniforms in 0..1, both for the 53-bit and the 24-bit scaling.
constexpr std::uint64_t uniformOne = 0xFFFFFFFFFFFFFFFFull; // just below 1 -> u close to +1
constexpr std::uint64_t uniformHalf = 0x8000000000000000ull; // 0.5 -> u = 0
// A uniform x in 0..1 is stretched to 2x - 1, so 0.25 gives 0.5 - 1 = -0.5.
constexpr std::uint64_t uniformQuarter = 0x4000000000000000ull; // 0.25 -> u = -0.5
constexpr std::uint64_t uniformThreeQuarters = 0xC000000000000000ull; // 0.75 -> v = 0.5

// u = -0.5, v = 0.5: s = 0.5 and the deviate is -0.5 * sqrt (-2 ln 0.5 / 0.5) standard deviations.
const double scriptedDeviate = -0.5 * std::sqrt (-2.0 * std::log (0.5) / 0.5);
}

TEST (MusicTheoryRhythms, StyleTableHoldsEightConsistentStyles)
{
    const char* names[] = { "Straight Quarters", "Straight Eighths", "Sixteenths", "Swung Eighths", "Funk",
                            "Bossa Nova",        "Clave 3-2",        "Clave 2-3" };
    const size_t onsetCounts[] = { 4, 8, 16, 8, 10, 4, 5, 5 };
    // The two clave patterns are twice as long as the others, and their onsets run past 4.
    const double lengths[] = { 4, 4, 4, 4, 4, 4, 8, 8 };

    for (size_t i = 0; i < std::size (names); ++i)
    {
        const auto& style = mt::findRhythmStyle (names[i]);
        SCOPED_TRACE (names[i]);
        EXPECT_EQ (style.name, names[i]);
        EXPECT_EQ (style.length, lengths[i]);
        // The three lists are parallel, with one probability and one accent per onset. A mismatch
        // ends the test here, before front() and back() are called on a list that might be empty.
        ASSERT_EQ (style.onsets.size(), onsetCounts[i]);
        ASSERT_EQ (style.probabilities.size(), onsetCounts[i]);
        ASSERT_EQ (style.accents.size(), onsetCounts[i]);
        // With less_equal as the ordering, two equal neighbours count as unsorted, so this demands
        // strictly rising onsets and rules out duplicates.
        EXPECT_TRUE (std::is_sorted (style.onsets.begin(), style.onsets.end(), std::less_equal<double>()));
        EXPECT_LT (style.onsets.back(), style.length);
        EXPECT_EQ (style.onsets.front(), 0.0);
        EXPECT_FLOAT_EQ (style.accents.front(), 1.0f);
    }
}

TEST (MusicTheoryRhythms, StylesMatchHandCheckedValues)
{
    const auto& sixteenths = mt::findRhythmStyle ("Sixteenths");
    // Sixteenths lie a quarter beat apart, so index 5 is at 5 * 0.25 = 1.25. Likewise index 4 is
    // beat 1, index 6 is 1.5 and index 7 is 1.75, which is why the probabilities below fall from
    // 1.0 to 0.6 to 0.4.
    EXPECT_DOUBLE_EQ (sixteenths.onsets[5], 1.25);
    EXPECT_FLOAT_EQ (sixteenths.probabilities[4], 1.0f);
    EXPECT_FLOAT_EQ (sixteenths.probabilities[6], 0.6f);
    EXPECT_FLOAT_EQ (sixteenths.probabilities[7], 0.4f);
    EXPECT_FLOAT_EQ (sixteenths.accents[8], 1.0f);
    EXPECT_FLOAT_EQ (sixteenths.accents[10], 0.7f);
    EXPECT_FLOAT_EQ (sixteenths.accents[13], 0.5f);

    const auto& swung = mt::findRhythmStyle ("Swung Eighths");
    // The vectors are compared exactly, so the offbeat has to be 0.67 itself; a value computed as
    // 2.0 / 3 would fail.
    EXPECT_EQ (swung.onsets, steps ({ 0, 0.67, 1, 1.67, 2, 2.67, 3, 3.67 }));

    const auto& eighths = mt::findRhythmStyle ("Straight Eighths");
    EXPECT_FLOAT_EQ (eighths.probabilities[2], 1.0f);
    EXPECT_FLOAT_EQ (eighths.probabilities[3], 0.7f);
    EXPECT_FLOAT_EQ (eighths.accents[4], 0.9f);

    EXPECT_EQ (mt::findRhythmStyle ("Funk").onsets, steps ({ 0, 0.25, 0.75, 1, 1.5, 2, 2.25, 2.75, 3, 3.5 }));
    EXPECT_EQ (mt::findRhythmStyle ("Clave 3-2").onsets, steps ({ 0, 1.5, 2.5, 4, 5 }));
    // This is the 3-2 pattern with its halves exchanged: shifting 0, 1.5, 2.5 by 4 gives 4, 5.5,
    // 6.5, and 4, 5 wrap round to 0, 1.
    EXPECT_EQ (mt::findRhythmStyle ("Clave 2-3").onsets, steps ({ 0, 1, 4, 5.5, 6.5 }));
    EXPECT_EQ (mt::findRhythmStyle ("Bossa Nova").onsets, steps ({ 0, 1.5, 3, 3.5 }));
}

TEST (MusicTheoryRhythms, UnknownStyleFallsBackToStraightQuarters)
{
    // The last name differs from a real style only in case, so the lookup has to be
    // case-sensitive.
    for (const char* name : { "Triplets", "", "straight quarters" })
        EXPECT_EQ (mt::findRhythmStyle (name).name, "Straight Quarters") << name;
}

TEST (MusicTheoryRhythms, EuclideanRhythmsPlaceOnsetsAtTheEndOfEachGroup)
{
    // Unrotated, hit k of h over n steps falls on ceil(k * n / h) - 1. For 3 hits in 8 steps that
    // is ceil(2.67) - 1 = 2, ceil(5.33) - 1 = 5 and 8 - 1 = 7.
    const struct
    {
        // A positive rotation moves onsets to earlier steps and wraps modulo the step count: 2, 5,
        // 7 rotated by 1 gives 1, 4, 6, and a rotation of 10 over 8 steps equals one of 2. The
        // onsets come back in ascending order after wrapping.
        int hits, steps, rotation;
        std::vector<double> onsets;
    } cases[] = {
        { 3, 8, 0, steps ({ 2, 5, 7 }) },  { 4, 16, 0, steps ({ 3, 7, 11, 15 }) },
        { 1, 4, 0, steps ({ 3 }) },        { 5, 8, 0, steps ({ 1, 3, 4, 6, 7 }) },
        { 3, 8, 1, steps ({ 1, 4, 6 }) },  { 3, 8, 2, steps ({ 0, 3, 5 }) },
        { 3, 8, 10, steps ({ 0, 3, 5 }) }, { 3, 8, -1, steps ({ 0, 3, 6 }) }, // a negative rotation turns right
        { 8, 8, 0, everyStep (8) },        { 1, 1, 0, steps ({ 0 }) },
    };

    for (const auto& c : cases)
    {
        const auto pattern = mt::makeEuclideanRhythm (c.hits, c.steps, c.rotation);
        SCOPED_TRACE (pattern.name.toStdString() + " rotated " + std::to_string (c.rotation));
        EXPECT_EQ (pattern.name, "Euclidean " + juce::String (c.hits) + "/" + juce::String (c.steps));
        EXPECT_EQ (pattern.length, c.steps);
        EXPECT_EQ (pattern.onsets, c.onsets);
        ASSERT_EQ (pattern.accents.size(), c.onsets.size());

        for (size_t i = 0; i < c.onsets.size(); ++i)
        {
            EXPECT_FLOAT_EQ (pattern.probabilities[i], 1.0f);
            // The accent depends on the final position and not on the order of hits: 3/8 unrotated
            // has no strong onset, while rotated by 2 its first onset lands on step 0 and gets
            // 1.0.
            EXPECT_FLOAT_EQ (pattern.accents[i], c.onsets[i] == 0.0 ? 1.0f : 0.8f);
        }
    }
}

TEST (MusicTheoryRhythms, EuclideanRhythmOutsideItsRangeIsEmptyButNamed)
{
    // Valid input needs at least one step and between 1 and steps hits. Outside that, the name and
    // length still repeat the arguments, so a caller can tell an empty pattern by its onsets but
    // not by its length.
    const struct
    {
        int hits, steps;
        const char* name;
    } cases[] = {
        { 0, 8, "Euclidean 0/8" },
        { 9, 8, "Euclidean 9/8" },
        { 3, 0, "Euclidean 3/0" },
        { -2, 8, "Euclidean -2/8" },
    };

    for (const auto& c : cases)
    {
        const auto pattern = mt::makeEuclideanRhythm (c.hits, c.steps, 0);
        EXPECT_EQ (pattern.name, c.name);
        EXPECT_EQ (pattern.length, c.steps);
        EXPECT_TRUE (pattern.onsets.empty()) << c.name;
        EXPECT_TRUE (pattern.accents.empty() && pattern.probabilities.empty());
    }
}

TEST (MusicTheoryRhythms, StepCountsBeyondTheBoundGiveEmptyPatterns)
{
    // Building a pattern of this size would mean about two billion steps, so the bound has to be
    // tested before any work proportional to the step count.
    constexpr int huge = INT_MAX;
    EXPECT_TRUE (mt::makeEuclideanRhythm (3, huge, 0).onsets.empty());
    EXPECT_TRUE (mt::makeNestedEuclideanRhythm (huge, huge, 3, 4).onsets.empty());
    EXPECT_TRUE (mt::makeDensityCurveRhythm (huge, 0.0f).onsets.empty());
    EXPECT_TRUE (mt::makeFractalRhythm ("Koch", 6, huge).onsets.empty());
    // The bound is inclusive: exactly maxRhythmSteps still works, and with as many hits as steps
    // there is one onset per step.
    EXPECT_EQ (mt::makeEuclideanRhythm (mt::maxRhythmSteps, mt::maxRhythmSteps, 0).onsets.size(),
               (size_t) mt::maxRhythmSteps);
}

TEST (MusicTheoryRhythms, NestedEuclideanFillsEachOuterHitWithTheInnerRhythm)
{
    const auto pattern = mt::makeNestedEuclideanRhythm (3, 8, 2, 4);
    EXPECT_EQ (pattern.name, "Nested E(3/8,2/4)");
    EXPECT_EQ (pattern.length, 8.0);
    // The outer 3/8 sounds on 2, 5 and 7, and the inner 2/4 on its steps 1 and 3. Divided by 4
    // inner steps these become 0.25 and 0.75, so outer step 2 yields 2.25 and 2.75.
    EXPECT_EQ (pattern.onsets, steps ({ 2.25, 2.75, 5.25, 5.75, 7.25, 7.75 }));

    for (size_t i = 0; i < pattern.onsets.size(); ++i)
    {
        EXPECT_FLOAT_EQ (pattern.accents[i], 0.8f);
        EXPECT_FLOAT_EQ (pattern.probabilities[i], 1.0f);
    }

    // Default generator rule: 4 of 8 outer, 3 of 4 inner.
    EXPECT_EQ (mt::makeNestedEuclideanRhythm (4, 8, 3, 4).onsets,
               steps ({ 1.25, 1.5, 1.75, 3.25, 3.5, 3.75, 5.25, 5.5, 5.75, 7.25, 7.5, 7.75 }));

    // An inner rhythm without hits or without steps has nothing to place, so the result is empty
    // although the outer 3/8 has three hits.
    EXPECT_TRUE (mt::makeNestedEuclideanRhythm (3, 8, 0, 4).onsets.empty());
    EXPECT_TRUE (mt::makeNestedEuclideanRhythm (3, 8, 2, 0).onsets.empty());
}

TEST (MusicTheoryRhythms, DensityCurveSoundsOneFallingRunFromStepZero)
{
    const auto dense = mt::makeDensityCurveRhythm (16, 0.0f);
    EXPECT_EQ (dense.name, "Density Curve");
    EXPECT_EQ (dense.length, 16.0);
    EXPECT_EQ (dense.onsets, everyStep (12));
    EXPECT_FLOAT_EQ (dense.probabilities.front(), 1.0f);
    EXPECT_FLOAT_EQ (dense.accents.front(), 1.0f);
    // Read from back to front the values must not fall, which means that from front to back they
    // must not rise.
    EXPECT_TRUE (std::is_sorted (dense.probabilities.rbegin(), dense.probabilities.rend()));
    // The last value is the smallest, so this one check puts the whole run above 0.5.
    EXPECT_GT (dense.probabilities.back(), 0.5f);
    EXPECT_EQ (dense.probabilities, dense.accents);

    const auto half = mt::makeDensityCurveRhythm (16, 0.5f);
    // Step 8 gives about 0.533, but step 9 gives 1 - (9/16)^1.1, about 0.469, so the run ends
    // after the nine steps 0 to 8.
    EXPECT_EQ (half.onsets, everyStep (9)); // 1 - (8/16)^1.1 is just above 0.5

    // At 1.0 the curve drops so steeply that even with 1000 steps, where step 1 is only a
    // thousandth of the way along, step 0 alone sounds.
    for (const int count : { 1, 16, 1000 })
        EXPECT_EQ (mt::makeDensityCurveRhythm (count, 1.0f).onsets, steps ({ 0 })) << count;

    EXPECT_TRUE (mt::makeDensityCurveRhythm (0, 0.0f).onsets.empty());
}

TEST (MusicTheoryRhythms, FractalRhythmsMatchTheirRewrittenStrings)
{
    // A rewritten string shorter than the step count repeats until the pattern is full. Cantor
    // after two passes has nine symbols that sound on 0, 2, 6 and 8; the second copy starts at
    // step 9 and adds 9, 11 and 15, and its last hit at 17 is cut off by the 16 steps.
    const struct
    {
        const char* preset;
        // Zero or negative iterations leave the start string as it is, and repeated over the
        // pattern it sounds on all steps.
        int iterations;
        std::vector<double> onsets;
    } cases[] = {
        { "Fibonacci", 4, steps ({ 0, 2, 3, 5, 7, 8, 10, 11, 13, 15 }) },
        { "Cantor", 2, steps ({ 0, 2, 6, 8, 9, 11, 15 }) },
        { "Koch", 1, steps ({ 0, 3, 4, 7, 8, 11, 12, 15 }) },
        { "Thue-Morse", 4, steps ({ 0, 3, 5, 6, 9, 10, 12, 15 }) },
        { "Binary", 3, steps ({ 0, 1, 3, 4, 6, 7, 8, 9, 11, 12, 14, 15 }) },
        { "Koch", 0, everyStep (16) },
        { "Cantor", -3, everyStep (16) },
    };

    for (const auto& c : cases)
    {
        const auto pattern = mt::makeFractalRhythm (c.preset, c.iterations, 16);
        SCOPED_TRACE (juce::String (c.preset) + " " + juce::String (c.iterations));
        EXPECT_EQ (pattern.name, juce::String ("L-System ") + c.preset);
        EXPECT_EQ (pattern.length, 16.0);
        EXPECT_EQ (pattern.onsets, c.onsets);
        EXPECT_FLOAT_EQ (pattern.accents.front(), 1.0f);

        for (size_t i = 1; i < pattern.accents.size(); ++i)
            EXPECT_FLOAT_EQ (pattern.accents[i], 0.8f);
    }
}

TEST (MusicTheoryRhythms, UnknownFractalPresetPlaysAsBinary)
{
    const auto binary = mt::makeFractalRhythm ("Binary", 3, 16);
    const auto unknown = mt::makeFractalRhythm ("Sierpinski", 3, 16);
    // Only the rhythm falls back. The name keeps the preset that was asked for, so it does not
    // reveal the substitution.
    EXPECT_EQ (unknown.onsets, binary.onsets);
    EXPECT_EQ (unknown.name, "L-System Sierpinski");
    EXPECT_EQ (mt::getFractalRhythmNames(),
               juce::StringArray ({ "Binary", "Fibonacci", "Cantor", "Koch", "Thue-Morse" }));
}

TEST (MusicTheoryRhythms, HugeFractalIterationCountsFinishWithTheSettledRhythm)
{
    // Each pass only extends the string, so past the step count more passes change nothing.
    for (const auto& preset : mt::getFractalRhythmNames())
    {
        for (const int stepCount : { 16, 64, 256 })
        {
            // Twelve passes reach past the largest count of 256: doubling gives 4096 symbols, and
            // lengths growing as 1, 2, 3, 5, 8 reach 377.
            const auto settled = mt::makeFractalRhythm (preset, 12, stepCount);
            // The string grows exponentially, so INT_MAX passes can only finish if rewriting ends
            // once the string covers the steps. Returning at all is therefore part of the check.
            EXPECT_EQ (mt::makeFractalRhythm (preset, INT_MAX, stepCount).onsets, settled.onsets)
                << preset << " " << stepCount;
        }
    }
}

TEST (MusicTheoryRhythms, MetricWeightRanksPositionsInTheBar)
{
    // Positions repeat every 4 beats, with 1.0 on the bar line, 0.8 at its middle, 0.6 on the
    // other beats, 0.3 on half beats and 0.1 elsewhere. A small tolerance applies before ranking:
    // 3.9995 counts as the next bar line and 1.4995 as 1.5, while 0.67 stays off the grid.
    // Negative beats wrap too, so -1 ranks like beat 3.
    const struct
    {
        double beat;
        float weight;
    } cases[] = {
        { 0, 1.0f },    { 4, 1.0f },    { 8, 1.0f },    { 3.9995, 1.0f }, { 2, 0.8f },   { 6, 0.8f },
        { 1, 0.6f },    { 3, 0.6f },    { -1, 0.6f },   { 0.5, 0.3f },    { 2.5, 0.3f }, { 1.4995, 0.3f },
        { 0.25, 0.1f }, { 1.75, 0.1f }, { 0.67, 0.1f }, { -0.25, 0.1f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (mt::metricWeight (c.beat), c.weight) << c.beat;
}

TEST (MusicTheoryRhythms, HumanizeTimingNeverMovesANoteEarlier)
{
    ScriptedRandom random { { uniformOne, uniformOne, uniformQuarter, uniformThreeQuarters } };
    // The scripted deviate is about -0.833, yet the expected time is 2.0 + 0.833 * 0.03, about
    // 2.025: a negative deviate still delays the note.
    EXPECT_DOUBLE_EQ (mt::humanizeTiming (2.0, 1.0f, random), 2.0 - scriptedDeviate * 0.03);
    EXPECT_EQ (random.drawn, 4u); // the pair outside the unit circle is drawn again

    std::mt19937_64 rng (7);

    for (int i = 0; i < 1000; ++i)
        ASSERT_GE (mt::humanizeTiming (1.0, 1.0f, rng), 1.0);
}

TEST (MusicTheoryRhythms, HumanizeTimingWithoutAmountStillConsumesDraws)
{
    std::mt19937_64 rng (42);
    // Copies the engine's state. The draws happen even at amount 0, so turning the amount down
    // does not shift the values that later users of the same generator receive.
    const auto untouched = rng;
    EXPECT_EQ (mt::humanizeTiming (3.5, 0.0f, rng), 3.5);
    EXPECT_NE (rng, untouched);
}

TEST (MusicTheoryRhythms, HumanizeVelocityRedrawsZeroUniformsAndStaysInRange)
{
    // u = 0 is refused even though s < 1.
    ScriptedRandom random { { uniformHalf, uniformThreeQuarters, uniformQuarter, uniformThreeQuarters } };
    // Here the deviate keeps its sign: 0.8 - 0.833 * 0.1 is about 0.717, so velocity can go down
    // as well as up.
    EXPECT_FLOAT_EQ (mt::humanizeVelocity (0.8f, 1.0f, random), 0.8f + (float) (scriptedDeviate * 0.1));
    EXPECT_EQ (random.drawn, 4u);

    std::mt19937_64 rng (3);

    // The starting values sit on and close to both limits, where a deviation of only 0.02 already
    // reaches the clamp.
    for (const float velocity : { 0.0f, 0.02f, 0.5f, 0.98f, 1.0f })
    {
        for (int i = 0; i < 500; ++i)
        {
            const float humanized = mt::humanizeVelocity (velocity, 1.0f, rng);
            ASSERT_GE (humanized, 0.0f);
            ASSERT_LE (humanized, 1.0f);
        }
    }
}
