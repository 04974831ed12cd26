/*
 * Checks the pieces the modulation matrix is built from, without a matrix: a target's clamping,
 * the note division and curve functions, the defaults and ids of sources, and the factory's type
 * names. Many tests are tables of inputs and expected outputs walked by one loop, which streams
 * the failing input into the message. LFOSource stands in wherever behaviour common to sources
 * needs a concrete object. Each test builds its own objects, so order between tests does not
 * matter.
 */
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/ModSourceFactory.h"
#include "composition/modulation/ModTarget.h"
#include "composition/modulation/ModulationCurve.h"
#include "composition/modulation/NoteDivision.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

TEST (ModTarget, AppliesTheClampedSumWhileTheOffsetItselfIsKept)
{
    // With base 0.8, the first offset gives 1.3, applied as 1.0. Taking 0.5 away again must give
    // 0.8; had the clamped 1.0 been stored, it would give 0.5.
    ModTarget target ("t", "Test:T", 0.0f, 1.0f, 0.8f);
    std::vector<float> applied;
    target.apply = [&applied] (float v) { applied.push_back (v); };

    target.addModulation (0.5f);
    target.addModulation (-0.5f);

    // Stops the test here if a call was skipped, since the indexing below would otherwise read
    // past the end.
    ASSERT_EQ (applied.size(), 2u);
    EXPECT_FLOAT_EQ (applied[0], 1.0f);
    EXPECT_FLOAT_EQ (applied[1], 0.8f);
    EXPECT_FLOAT_EQ (target.getModulationOffset(), 0.0f);
}

TEST (ModTarget, SetBaseValueClampsToTheRange)
{
    ModTarget target ("t", "Test:T", 0.0f, 1.0f, 0.5f);
    target.setBaseValue (2.0f);
    EXPECT_FLOAT_EQ (target.getBaseValue(), 1.0f);
    // NaN compares false with everything, so it must be caught apart from the limits; the base
    // keeps the 1.0 from the call before.
    target.setBaseValue (std::nanf (""));
    EXPECT_FLOAT_EQ (target.getBaseValue(), 1.0f);
}

TEST (NoteDivision, LengthsInBeatsWithOneBeatForUnknownIndices)
{
    // Index 12 is one past the last name and -1 lies below the first; both fall back to one beat.
    const std::vector<std::pair<int, double>> cases {
        { 0, 4.0 },   { 1, 2.0 },       { 2, 1.5 },  { 3, 1.0 },        { 4, 0.75 },   { 5, 2.0 / 3.0 }, { 6, 0.5 },
        { 7, 0.375 }, { 8, 1.0 / 3.0 }, { 9, 0.25 }, { 10, 1.0 / 6.0 }, { 11, 0.125 }, { 12, 1.0 },      { -1, 1.0 }
    };

    for (const auto& [index, beats] : cases)
        EXPECT_DOUBLE_EQ (noteDivisionToBeats (index), beats) << "index " << index;

    ASSERT_EQ (getNoteDivisionNames().size(), 12);
    EXPECT_EQ (getNoteDivisionNames()[5], "1/4T");
    EXPECT_EQ (getNoteDivisionNames()[11], "1/32");
}

TEST (ModulationCurve, ShapesKeepTheSign)
{
    struct Case
    {
        CurveType curve;
        float in, out;
    };

    // Exponential squares the size and puts the sign back, logarithmic takes the root. The S-curve
    // is 3x² - 2x³: at 0.25 that is 0.1875 - 0.03125 = 0.15625. The unknown number 7 behaves as
    // linear.
    const Case cases[] = {
        { CurveType::linear, -0.3f, -0.3f },       { CurveType::exponential, -0.5f, -0.25f },
        { CurveType::exponential, 0.5f, 0.25f },   { CurveType::logarithmic, 0.25f, 0.5f },
        { CurveType::logarithmic, -0.25f, -0.5f }, { CurveType::sCurve, 0.5f, 0.5f },
        { CurveType::sCurve, 1.0f, 1.0f },         { CurveType::sCurve, -0.25f, -0.15625f },
        { curveTypeFromInt (7), 0.4f, 0.4f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (applyCurve (c.curve, c.in), c.out, 1.0e-6f) << (int) c.curve << " at " << c.in;
}

TEST (ModSource, ANewSourceHasARandomIdNoColourBeatZeroAndTempo120)
{
    LFOSource a, b;
    EXPECT_FALSE (a.id.isNull());
    EXPECT_NE (a.id, b.id);
    EXPECT_EQ (a.colourPaletteIndex, -1);
    EXPECT_EQ (a.beatPosition.get(), 0.0);
    EXPECT_EQ (a.bpm.get(), 120.0);
}

TEST (ModSource, ColourIndicesWrapIntoTheTwelveColours)
{
    LFOSource source;
    // A bare % keeps the sign in C++: -13 % 12 is -1, which needs another 12 to become 11.
    const std::vector<std::pair<int, int>> cases { { 13, 1 }, { -1, 11 }, { 0, 0 }, { 24, 0 }, { -13, 11 } };

    for (const auto& [index, wrapped] : cases)
    {
        source.colourPaletteIndex = index;
        EXPECT_EQ (source.getCycleColourIndex(), wrapped) << index;
    }
}

TEST (ModSource, AnElementWithoutAValidIdReadsTheNullId)
{
    // The constructor has already given the source a random id, so a null id shows that loading
    // replaced it.
    for (const auto* id : { "", "not an id", "0123" })
    {
        LFOSource source;
        juce::ValueTree tree ("ModSource");
        tree.setProperty ("id", id, nullptr);
        source.fromValueTree (tree);
        EXPECT_TRUE (source.id.isNull()) << id;
    }
}

TEST (ModSource, AnUnknownParameterIdChangesNothing)
{
    LFOSource lfo;
    lfo.addParamOffset ("rate", 5.0f); // the LFO calls its rate "frequency"
    // Half a second at the default 1 Hz gives phase 0.5; an offset of 5 Hz would have made it
    // three whole cycles.
    lfo.advance (0.5);
    EXPECT_NEAR (lfo.getPhase(), 0.5, 1.0e-9);
}

TEST (ModSourceFactory, EveryKindHasItsSavedTypeNameAndPatternMeansMiniNotation)
{
    const std::vector<std::pair<int, juce::String>> names {
        { ModSource::lfo, "LFO" },
        { ModSource::envelope, "Envelope" },
        { ModSource::stepSequencer, "StepSequencer" },
        { ModSource::random, "Random" },
        { ModSource::envelopeFollower, "EnvelopeFollower" },
        { ModSource::audioSidechain, "AudioSidechain" },
        { ModSource::macroKnob, "MacroKnob" },
        { ModSource::midi, "Midi" },
        { ModSource::miniNotation, "MiniNotation" },
        { ModSource::osc, "Osc" },
        { ModSource::automation, "Automation" },
    };

    for (const auto& [kind, name] : names)
    {
        EXPECT_EQ (ModSourceFactory::getTypeName (kind), name);
        EXPECT_EQ (ModSourceFactory::getKindForTypeName (name), kind);

        // A kind for which the factory returns null still has its name checked in both directions
        // above.
        if (auto source = ModSourceFactory::create (kind))
        {
            EXPECT_EQ (source->getType(), kind);
            EXPECT_EQ (source->toValueTree()["sourceType"].toString(), name);
        }
    }

    // "Pattern" is accepted only when reading: the loop above shows that the same kind is written
    // as "MiniNotation".
    EXPECT_EQ (ModSourceFactory::getKindForTypeName ("Pattern"), ModSource::miniNotation);
    EXPECT_EQ (ModSourceFactory::getKindForTypeName ("Wobble"), -1);
}

} // namespace
} // namespace kalvo
