/*
 * Sends a comb of tones through the phaser and measures how far the level at 1057 Hz moves during
 * two seconds: by over 10 dB at depth 0.8, and hardly at all at depth 0.
 */
#include "engine/plugins/PhaserPlugin.h"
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

struct PhaserPluginTest : public ::testing::Test, public StockPluginFixture
{
};
}

TEST_F (PhaserPluginTest, PhaserChangesTheSpectrumOverTime)
{
    auto phaser = create<PhaserPlugin>();
    ASSERT_NE (phaser, nullptr);
    EXPECT_EQ (phaser->getNumAutomatableParameters(), 0);
    phaser->depth = 0.8f;
    phaser->rate = 0.5f;

    EXPECT_GT (swingDb (renderPlugin (*phaser, 2.0, {}, tones), 1057.0), 10.0);

    phaser->depth = 0.0f;
    // Both renders share one instance, so it is reset before the second.
    phaser->reset();
    EXPECT_LT (swingDb (renderPlugin (*phaser, 2.0, {}, tones), 1057.0), 0.5);
    EXPECT_FLOAT_EQ (restoreCopy<PhaserPlugin> (*phaser)->rate.get(), 0.5f);
}
