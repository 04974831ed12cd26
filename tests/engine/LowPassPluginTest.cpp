/*
 * Plays sines through a LowPassPlugin and compares the output level with the input's to see which
 * band each mode keeps. The other tests cover how mode names map to filter types and whether the
 * parameter and mode survive saving and restoring.
 */
#include "engine/plugins/LowPassPlugin.h"
#include "support/AudioMeasurements.h"
#include "support/StockPluginTestHelpers.h"

using namespace kalvo::engine;
using namespace kalvo::engine::stocktest;

namespace
{
struct LowPassPluginTest : public ::testing::Test, public StockPluginFixture
{
    juce::ReferenceCountedObjectPtr<LowPassPlugin> filter = create<LowPassPlugin>();

    float gainDb (double hz)
    {
        // The same plugin renders one tone after another, so each render starts from a reset
        // filter.
        filter->reset();
        auto out = renderPlugin (*filter, 0.3, {}, sineInput (hz, 0.5f));
        // Skips the first 4800 samples, where the filter is still settling. A 0.5 sine has an RMS
        // of 0.354, about -9.03 dB, so an output at that level gives 0 dB.
        return audiotest::rmsDb (out, 0, 4800, 9600) - juce::Decibels::gainToDecibels (0.5f / std::sqrt (2.0f));
    }
};
}

TEST_F (LowPassPluginTest, ModesKeepTheirBand)
{
    filter->frequency->setParameter (1000.0f, juce::sendNotification);
    EXPECT_NEAR (gainDb (100.0), 0.0f, 0.3f);
    EXPECT_LT (gainDb (8000.0), -30.0f);

    filter->mode = "highpass";
    EXPECT_LT (gainDb (125.0), -30.0f);
    EXPECT_NEAR (gainDb (10000.0), 0.0f, 0.3f);

    filter->mode = "bandpass";
    EXPECT_NEAR (gainDb (1000.0), 0.0f, 0.5f);
    EXPECT_LT (gainDb (10000.0), -15.0f);
}

TEST_F (LowPassPluginTest, UnknownModePlaysAsLowPass)
{
    EXPECT_EQ (LowPassPlugin::filterTypeForMode ("bandpass"), (int) StateVariableFilter::bandPass);
    EXPECT_EQ (LowPassPlugin::filterTypeForMode ("notch?"), (int) StateVariableFilter::lowPass);
}

TEST_F (LowPassPluginTest, ParametersAndState)
{
    expectParameters (*filter, { { "frequency", 10, 22000, 5000 } });
    filter->mode = "highpass";
    expectParametersSurviveRoundTrip (*this, *filter);
    // The mode is not among the parameters listed above, so its restoring is checked separately.
    EXPECT_EQ (restoreCopy<LowPassPlugin> (*filter)->mode.get(), "highpass");
}
