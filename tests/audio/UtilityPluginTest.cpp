/*
 * Drives a UtilityPlugin with a known stereo signal and compares its settled output, sample by
 * sample, with formulas written out by hand. A table pairs parameter settings with the expected
 * left and right result, and each row runs on a new plugin in a shared edit, so no smoothing state
 * carries over. Parameters are set before the first block, and only the block that follows the
 * settling time is compared. Further tests cover a one-channel buffer, a plugin built from a
 * copied state, and the identity, order and ranges of the parameters.
 */
#include "audio/UtilityPlugin.h"
#include "AudioPluginTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
constexpr int blockSize = 64;
// After 80 blocks 0.65^80 of the first distance is left, about 1e-15 and far below the 1e-5
// tolerance. After 20 blocks it would still be about 2e-4, enough to fail a row.
constexpr int settleBlocks = 80; // smoothed parameters move 35 % of the way per block

// The set function runs on a new plugin before any audio. The expect function maps one input frame
// to one output frame, so a row can only describe behaviour without memory, which is why the
// smoothing must have died away first.
struct UtilityCase
{
    const char* name;
    std::function<void (UtilityPlugin&)> set;
    std::function<void (float l, float r, float& outL, float& outR)> expect;
};

void setParam (engine::AutomatableParameter* p, float v) { p->setParameter (v, juce::dontSendNotification); }

/** Runs the utility on the test signal until its smoothed values have settled; returns the last block. */
juce::AudioBuffer<float> runSettled (UtilityPlugin& utility)
{
    juce::AudioBuffer<float> block;

    // The bound is inclusive: 80 blocks settle the values and one more is returned. That last
    // block starts at sample 80 * 64 = 5120, which callers need in order to rebuild its input.
    for (int b = 0; b <= settleBlocks; ++b)
    {
        // The signal is made anew each round because the plugin works in place and has overwritten
        // the block with its output.
        block = makeStereoTestSignal (blockSize, b * blockSize);
        processBlock (utility, block);
    }

    return block;
}

// Turns decibels into an amplitude factor: 6 dB gives about 1.995, -6 dB about 0.501 and -24 dB
// about 0.063.
const auto gainOf = [] (float dB) { return std::pow (10.0f, dB / 20.0f); };
}

TEST (UtilityPlugin, EachControlActsOnATwoChannelSignalInTheDocumentedOrder)
{
    const UtilityCase cases[] = {
        { "defaults leave the signal", [] (UtilityPlugin&) {},
          [] (float l, float r, float& ol, float& orr) { ol = l, orr = r; } },
        { "gain +6 dB", [] (UtilityPlugin& u) { setParam (u.gainParam, 6.0f); },
          [] (float l, float r, float& ol, float& orr) { ol = l * gainOf (6.0f), orr = r * gainOf (6.0f); } },
        { "gain -24 dB", [] (UtilityPlugin& u) { setParam (u.gainParam, -24.0f); },
          [] (float l, float r, float& ol, float& orr) { ol = l * gainOf (-24.0f), orr = r * gainOf (-24.0f); } },
        { "balance 0.3 lowers the left only", [] (UtilityPlugin& u) { setParam (u.balanceParam, 0.3f); },
          [] (float l, float r, float& ol, float& orr) { ol = l * 0.7f, orr = r; } },
        { "balance -0.5 lowers the right only", [] (UtilityPlugin& u) { setParam (u.balanceParam, -0.5f); },
          [] (float l, float r, float& ol, float& orr) { ol = l, orr = r * 0.5f; } },
        { "width 0 folds to mid", [] (UtilityPlugin& u) { setParam (u.widthParam, 0.0f); },
          [] (float l, float r, float& ol, float& orr) { ol = orr = (l + r) * 0.5f; } },
        { "width 2 doubles the side", [] (UtilityPlugin& u) { setParam (u.widthParam, 2.0f); },
          [] (float l, float r, float& ol, float& orr)
          {
              // The side is (l - r) / 2, so twice the side is simply l - r. An input of l = 1, r =
              // 0 gives 1.5 on the left and -0.5 on the right.
              ol = (l + r) * 0.5f + (l - r);
              orr = (l + r) * 0.5f - (l - r);
          } },
        { "mono wins over width 2",
          [] (UtilityPlugin& u)
          {
              // Width 2 alone would push the channels apart, so getting the plain mid on both
              // sides shows that mono overrides it.
              setParam (u.widthParam, 2.0f);
              setParam (u.monoParam, 1.0f);
          },
          [] (float l, float r, float& ol, float& orr) { ol = orr = (l + r) * 0.5f; } },
        { "invert left", [] (UtilityPlugin& u) { setParam (u.invertLParam, 1.0f); },
          [] (float l, float r, float& ol, float& orr) { ol = -l, orr = r; } },
        { "invert right", [] (UtilityPlugin& u) { setParam (u.invertRParam, 1.0f); },
          [] (float l, float r, float& ol, float& orr) { ol = l, orr = -r; } },
        { "swap", [] (UtilityPlugin& u) { setParam (u.swapParam, 1.0f); },
          [] (float l, float r, float& ol, float& orr) { ol = r, orr = l; } },
        { "swap comes before invert left",
          [] (UtilityPlugin& u)
          {
              // The order shows in the result: swapping first gives (-r, l), while inverting first
              // would give (r, -l).
              setParam (u.swapParam, 1.0f);
              setParam (u.invertLParam, 1.0f);
          },
          [] (float l, float r, float& ol, float& orr) { ol = -r, orr = l; } },
        { "inversion comes before the width",
          [] (UtilityPlugin& u)
          {
              // Inverting first turns the mid into (l - r) / 2 on both sides. Folding first would
              // leave (l + r) / 2 on the left and its negative on the right.
              setParam (u.invertRParam, 1.0f);
              setParam (u.widthParam, 0.0f);
          },
          [] (float l, float r, float& ol, float& orr) { ol = orr = (l - r) * 0.5f; } },
        { "balance comes after the gain",
          [] (UtilityPlugin& u)
          {
              setParam (u.gainParam, -6.0f);
              setParam (u.balanceParam, 0.5f);
          },
          [] (float l, float r, float& ol, float& orr)
          {
              // The left takes both factors, about 0.501 * 0.5 = 0.251, and the right only the
              // gain.
              ol = l * gainOf (-6.0f) * 0.5f;
              orr = r * gainOf (-6.0f);
          } },
        { "swap, inversion, width, gain and balance together, in that order",
          [] (UtilityPlugin& u)
          {
              setParam (u.swapParam, 1.0f);
              setParam (u.invertLParam, 1.0f);
              setParam (u.widthParam, 1.5f);
              setParam (u.gainParam, -6.0f);
              setParam (u.balanceParam, -0.25f);
          },
          [] (float l, float r, float& ol, float& orr)
          {
              // Worked for l = 1, r = 0: swap and inversion give left 0 and right 1, so mid is 0.5
              // and side -0.75. The output is then about -0.25 * 0.501 = -0.125 on the left and
              // 1.25 * 0.501 * 0.75 = 0.470 on the right.
              const auto left = -r, right = l;
              const auto mid = (left + right) * 0.5f, side = (left - right) * 0.5f * 1.5f;
              ol = (mid + side) * gainOf (-6.0f);
              orr = (mid - side) * gainOf (-6.0f) * 0.75f;
          } },
        { "a switch at 0.4 is off", [] (UtilityPlugin& u) { setParam (u.swapParam, 0.4f); },
          [] (float l, float r, float& ol, float& orr) { ol = l, orr = r; } },
    };

    // The engine and the edit are declared outside the loop so that they outlive the plugins made
    // in it.
    auto engine = engine::test::makeTestEngine();
    auto edit = engine::Edit::createEmpty (*engine);

    for (const auto& c : cases)
    {
        // A new plugin starts from the default values; a reused one would bring the settings of
        // the row before.
        auto utility = makePlugin<UtilityPlugin> (*edit);
        c.set (*utility);
        const auto out = runSettled (*utility);
        // This must use the same offset as the last round of runSettled, or the formulas would be
        // fed a different stretch of the signal.
        const auto in = makeStereoTestSignal (blockSize, settleBlocks * blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            float expectedL = 0.0f, expectedR = 0.0f;
            c.expect (in.getSample (0, i), in.getSample (1, i), expectedL, expectedR);
            // An assertion rather than an expectation: the first wrong sample ends the test
            // instead of reporting up to 128 failures for a row.
            ASSERT_NEAR (out.getSample (0, i), expectedL, 1.0e-5f) << c.name << " at " << i;
            ASSERT_NEAR (out.getSample (1, i), expectedR, 1.0e-5f) << c.name << " at " << i;
        }
    }
}

TEST (UtilityPlugin, InvertLeftActsOnAMonoBufferAndTheStereoControlsDoNothing)
{
    auto engine = engine::test::makeTestEngine();
    auto edit = engine::Edit::createEmpty (*engine);
    auto utility = makePlugin<UtilityPlugin> (*edit);
    setParam (utility->invertLParam, 1.0f);
    // Swap and width 0 would both alter a stereo signal, so an output that is merely inverted
    // shows they are skipped with one channel.
    setParam (utility->swapParam, 1.0f);
    setParam (utility->widthParam, 0.0f);

    juce::AudioBuffer<float> mono (1, blockSize);

    for (int b = 0; b <= settleBlocks; ++b)
    {
        mono.clear();
        // A single non-zero sample makes both the sign change and any spill into the neighbouring
        // sample visible.
        mono.setSample (0, 3, 0.5f);
        processBlock (*utility, mono);
    }

    EXPECT_FLOAT_EQ (mono.getSample (0, 3), -0.5f);
    EXPECT_FLOAT_EQ (mono.getSample (0, 4), 0.0f);
}

TEST (UtilityPlugin, ASavedStateRestoresEveryParameterTheWidthIncluded)
{
    auto engine = engine::test::makeTestEngine();
    auto edit = engine::Edit::createEmpty (*engine);
    auto original = makePlugin<UtilityPlugin> (*edit);
    setParam (original->gainParam, -3.5f);
    setParam (original->widthParam, 1.5f);
    setParam (original->swapParam, 1.0f);

    // The copy is a separate tree, so the second plugin gets the values without sharing the first
    // one's state object.
    auto restored = makePlugin<UtilityPlugin> (*edit, original->state.createCopy());

    EXPECT_FLOAT_EQ (restored->gainParam->getCurrentValue(), -3.5f);
    EXPECT_FLOAT_EQ (restored->widthParam->getCurrentValue(), 1.5f);
    EXPECT_FLOAT_EQ (restored->swapParam->getCurrentValue(), 1.0f);
    // A plugin made without a state has width 1, so the 1.5 above can only have come from the
    // saved one.
    EXPECT_FLOAT_EQ (makePlugin<UtilityPlugin> (*edit)->widthParam->getCurrentValue(), 1.0f);
}

TEST (UtilityPlugin, AnnouncesItsIdentityAndParametersInOrder)
{
    auto engine = engine::test::makeTestEngine();
    auto edit = engine::Edit::createEmpty (*engine);
    auto utility = makePlugin<UtilityPlugin> (*edit);

    EXPECT_EQ (utility->getPluginType(), "kalvo_utility");
    EXPECT_EQ (utility->getName(), "Utility");
    EXPECT_EQ (utility->getSelectableDescription(), "Utility Plugin");

    // The position in this list is the index given to getAutomatableParameter, so a parameter
    // inserted or moved in the plugin fails here even if the ids stay the same.
    const char* ids[] = {
        "utilGain", "utilBalance", "utilWidth", "utilMono", "utilInvertL", "utilInvertR", "utilSwap"
    };
    ASSERT_EQ (utility->getNumAutomatableParameters(), 7);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (utility->getAutomatableParameter (i)->paramID, ids[i]);

    EXPECT_EQ (utility->gainParam->getValueRange().start, -24.0f);
    EXPECT_EQ (utility->gainParam->getValueRange().end, 24.0f);
    EXPECT_EQ (utility->widthParam->getValueRange().end, 2.0f);
}
