/*
 * Feeds steady sines to the compressor plug-in and compares the settled output peak with the level
 * its static curve predicts, keyed first by the signal itself and then by a loud sidechain.
 * Settings made through set() must outlast the reset before each measurement, since one plug-in
 * serves a whole test.
 */
#include "engine/plugins/CompressorPlugin.h"
#include "support/AudioMeasurements.h"
#include "support/StockPluginTestHelpers.h"

using namespace kalvo::engine;
using namespace kalvo::engine::stocktest;

namespace
{
struct CompressorPluginTest : public ::testing::Test, public StockPluginFixture
{
    // The fixture base is constructed before this member, so create() can be used here.
    juce::ReferenceCountedObjectPtr<CompressorPlugin> comp = create<CompressorPlugin>();

    void set (const char* id, float v)
    {
        comp->getAutomatableParameterByID (id)->setParameter (v, juce::sendNotification);
    }

    // Reads the peak from sample 19200 on, so that the attack at the start of the render is left
    // out.
    float outputPeakDb (float inputPeak, bool withKey)
    {
        comp->reset();
        auto out =
            renderPlugin (*comp, 0.5, {}, sineInput (500.0, inputPeak),
                          withKey ? sineInput (60.0, 1.0f) : std::function<void (juce::AudioBuffer<float>&, int)>());
        return juce::Decibels::gainToDecibels (out.getMagnitude (0, 19200, 4800));
    }
};
}

TEST_F (CompressorPluginTest, ReducesGainAboveTheThreshold)
{
    set ("threshold", 0.25f); // -12 dB
    set ("ratio", 0.25f); // 4:1
    set ("attack", 1.0f);
    set ("release", 500.0f);
    EXPECT_NEAR (outputPeakDb (1.0f, false), -9.0f, 0.6f);
    // Must be read before the next measurement, which resets the plug-in.
    EXPECT_LT (comp->getGainReductionDb(), -8.0f);
    EXPECT_NEAR (outputPeakDb (0.2f, false), juce::Decibels::gainToDecibels (0.2f), 0.05f);
}

TEST_F (CompressorPluginTest, SidechainTriggerKeysFromTheSidechain)
{
    set ("threshold", 0.1f);
    set ("ratio", 0.1f);
    set ("attack", 1.0f);
    const float quiet = juce::Decibels::gainToDecibels (0.05f);

    EXPECT_TRUE (comp->canSidechain());
    EXPECT_NEAR (outputPeakDb (0.05f, true), quiet, 0.05f); // switch off: the key is ignored

    comp->useSidechainTrigger = true;
    // The threshold is -20 dB and the ratio 10:1, so a 0 dB key calls for about 18 dB of
    // reduction.
    EXPECT_LT (outputPeakDb (0.05f, true), quiet - 12.0f);
    EXPECT_TRUE (restoreCopy<CompressorPlugin> (*comp)->useSidechainTrigger.get());
}

TEST_F (CompressorPluginTest, ParametersAndState)
{
    expectParameters (*comp, { { "threshold", 0.01f, 1, 0.5f },
                               { "ratio", 0, 0.95f, 0.5f },
                               { "attack", 0.3f, 200, 10 },
                               { "release", 10, 1000, 100 },
                               { "output gain", -20, 20, 0 } });
    expectParametersSurviveRoundTrip (*this, *comp);
}
