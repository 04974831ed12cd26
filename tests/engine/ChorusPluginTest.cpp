/*
 * Renders a comb of tones through the chorus and measures how far the level of one of them swings
 * over time: widely with the effect mixed in, hardly at all with the mix at zero. A copy restored
 * from the plug-in's state must then hold the same settings.
 */
#include "engine/plugins/ChorusPlugin.h"
#include "support/AudioMeasurements.h"
#include "support/StockPluginTestHelpers.h"

using namespace kalvo::engine;
using namespace kalvo::engine::stocktest;

namespace
{
void tones (juce::AudioBuffer<float>& b, int start) { audiotest::addToneComb (b, start, sampleRate); }
double swingDb (const juce::AudioBuffer<float>& b, double hz)
{
    return audiotest::amplitudeSwingDb (b, 0, hz, sampleRate);
}

struct ChorusPluginTest : public ::testing::Test, public StockPluginFixture
{
};
}

TEST_F (ChorusPluginTest, ChorusChangesTheSpectrumOverTime)
{
    auto chorus = create<ChorusPlugin>();
    ASSERT_NE (chorus, nullptr);
    EXPECT_EQ (chorus->getNumAutomatableParameters(), 0);
    chorus->depthMs = 5.0f;

    auto out = renderPlugin (*chorus, 2.0, {}, tones);
    EXPECT_GT (swingDb (out, 1957.0), 6.0);

    chorus->mixProportion = 0.0f;
    // Without this the dry render would start from whatever the first one left in the plug-in.
    chorus->reset();
    EXPECT_LT (swingDb (renderPlugin (*chorus, 2.0, {}, tones), 1957.0), 0.5);

    auto restored = restoreCopy<ChorusPlugin> (*chorus);
    EXPECT_FLOAT_EQ (restored->depthMs.get(), 5.0f);
    EXPECT_FLOAT_EQ (restored->mixProportion.get(), 0.0f);
}
