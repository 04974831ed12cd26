/*
 * Drives a modulation source whose value comes from a mini-notation text. The tests set a text and
 * parameters, place the source at a beat, advance it by some elapsed time, and read the result.
 * The beat and the rate decide which part of the pattern is read, while the elapsed time matters
 * for smoothing.
 */
#include "composition/mininotation/MiniNotationSource.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

// Moves the source to a beat and returns its smoothed output. The beat must be set before
// advance(), which evaluates the pattern there; getValue() then reads what advance() left.
float valueAt (MiniNotationSource& source, double beat, double elapsedSeconds = 0.001)
{
    source.beatPosition = beat;
    source.advance (elapsedSeconds);
    return source.getValue();
}

TEST (MiniNotationSource, AnEmptyTextGivesZero)
{
    MiniNotationSource source;
    EXPECT_EQ (valueAt (source, 1.3), 0.0f);

    source.setPatternText ("1.0");
    EXPECT_FLOAT_EQ (valueAt (source, 1.3), 1.0f);

    source.setPatternText ("");
    EXPECT_EQ (valueAt (source, 1.3), 0.0f);
}

TEST (MiniNotationSource, ATextThatFailsKeepsTheLastGoodPattern)
{
    MiniNotationSource source;
    source.setPatternText ("0.25 0.75");
    source.setPatternText ("0.5 [0.1");
    EXPECT_EQ (source.getPatternText(), "0.5 [0.1");
    // The failed text is what getPatternText() returns, but the values still come from "0.25
    // 0.75". Beat 0.6 lies in the second half of a one-beat cycle, hence 0.75.
    EXPECT_FLOAT_EQ (valueAt (source, 0.6), 0.75f);
}

TEST (MiniNotationSource, TheRateSetsCyclesPerBeatWithinItsRange)
{
    struct Case
    {
        float rate;
        double beat;
        float value;
    };
    // Sine runs from 0 to 1, with its peak at a quarter of a cycle and its low at three quarters.
    // At rate 2, beat 0.375 is cycle position 0.75, which gives 0.
    const Case cases[] = {
        { 2.0f, 0.125, 1.0f }, // a sine period every half beat: its peak at an eighth
        { 2.0f, 0.375, 0.0f }, { 2.0f, 0.625, 1.0f },        { 0.0f, 2.5, 1.0f }, // taken as 0.1: a cycle of 10 beats
        { -3.0f, 7.5, 0.0f },  { 100.0f, 1.0 / 64.0, 1.0f }, // taken as 16
    };

    for (const auto& c : cases)
    {
        MiniNotationSource source;
        source.setPatternText ("sine");
        source.rate = c.rate;
        EXPECT_NEAR (valueAt (source, c.beat), c.value, 1e-5) << c.rate << " at " << c.beat;
    }
}

TEST (MiniNotationSource, TheRateRouteOffsetAddsUntilCleared)
{
    MiniNotationSource source;
    source.addParamOffset ("rate", 1.0f);
    EXPECT_FLOAT_EQ (source.getEffectiveRate(), 2.0f);
    source.addParamOffset ("smoothing", 1.0f); // not modulatable
    source.addParamOffset ("rate", 100.0f);
    // 1 + 1 + 100 would be 102, but the effective rate is capped at 16.
    EXPECT_FLOAT_EQ (source.getEffectiveRate(), 16.0f);
    source.clearParamOffsets();
    EXPECT_FLOAT_EQ (source.getEffectiveRate(), 1.0f);
}

TEST (MiniNotationSource, SmoothingGlidesWithATenthOfASecondTimeConstant)
{
    MiniNotationSource source;
    source.setPatternText ("1.0");
    source.smoothing = 1.0f;

    // Starting from 0 with a time constant of 0.1 s, 1 ms covers 1 - exp(-0.01), about 0.00995 of
    // the way to 1.
    EXPECT_NEAR (valueAt (source, 0.0, 0.001), 1.0f - std::exp (-0.01f), 1e-6);
    const auto before = source.getValue();
    const auto after = valueAt (source, 0.001, 0.001);
    EXPECT_NEAR ((after - before) / (1.0f - before), 0.00995f, 1e-4); // about 1 % of what remains
    EXPECT_FLOAT_EQ (source.getRawValue(), 1.0f);

    source.smoothing = 0.0f;
    EXPECT_FLOAT_EQ (valueAt (source, 0.002), 1.0f);
}

TEST (MiniNotationSource, RandomPatternsRepeatAtTheSameBeatAfterAJumpBack)
{
    MiniNotationSource source;
    source.setPatternText ("rand");
    source.rate = 0.25f;

    std::vector<float> first;
    for (int i = 0; i < 200; ++i)
        first.push_back (valueAt (source, i * 0.1));

    source.syncToTransport (0.0);
    EXPECT_EQ (source.getCycleIndex(), 0);

    for (int i = 0; i < 200; ++i)
        EXPECT_EQ (valueAt (source, i * 0.1), first[(size_t) i]) << i;

    // At rate 0.25 a cycle lasts 4 beats, so sample 5 (beat 0.5) is in cycle 0 and sample 195
    // (beat 19.5) in cycle 4.
    EXPECT_NE (first[5], first[195]); // different cycles, different draws
}

TEST (MiniNotationSource, SavedAttributesComeBackAndTheOlderTypeNameIsAccepted)
{
    MiniNotationSource original;
    original.setPatternText ("<0.2 0.8>");
    original.rate = 4.0f;
    original.smoothing = 0.5f;

    juce::ValueTree tree ("ModSource");
    original.writeAttributes (tree);
    EXPECT_EQ (tree.getProperty ("patternText").toString(), "<0.2 0.8>");

    MiniNotationSource copy;
    copy.readAttributes (tree);
    EXPECT_EQ (copy.getPatternText(), "<0.2 0.8>");
    EXPECT_FLOAT_EQ (copy.rate.load(), 4.0f);
    EXPECT_FLOAT_EQ (copy.smoothing.load(), 0.5f);
    // Reading the attributes doesn't evaluate the pattern; the raw value stays 0 until advance().
    EXPECT_FLOAT_EQ (copy.getRawValue(), 0.0f);
    copy.beatPosition = 0.3; // cycle 1 of a quarter-beat cycle
    copy.advance (0.0);
    EXPECT_FLOAT_EQ (copy.getRawValue(), 0.8f);

    EXPECT_TRUE (MiniNotationSource::isSourceType ("MiniNotation"));
    EXPECT_TRUE (MiniNotationSource::isSourceType ("Pattern"));
    EXPECT_FALSE (MiniNotationSource::isSourceType ("LFO"));
}

} // namespace
} // namespace kalvo
