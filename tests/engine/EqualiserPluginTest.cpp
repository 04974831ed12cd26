/*
 * Drives the equaliser as a plug-in, through its parameter ids. The fixture creates one instance,
 * set() changes a parameter and gainDb() renders a sine through the plug-in to measure the gain at
 * that frequency.
 */
#include "engine/plugins/EqualiserPlugin.h"
#include "support/AudioMeasurements.h"
#include "support/StockPluginTestHelpers.h"

using namespace kalvo::engine;
using namespace kalvo::engine::stocktest;

namespace
{
struct EqualiserPluginTest : public ::testing::Test, public StockPluginFixture
{
    juce::ReferenceCountedObjectPtr<EqualiserPlugin> eq = create<EqualiserPlugin>();

    // Returns output level minus input level in dB. The first 9600 samples are skipped so that the
    // filters have settled. A sine of peak 0.25 has an RMS of 0.25 / sqrt (2), about -15.05 dB, so
    // a reading of -9.05 dB means a gain of +6 dB.
    float gainDb (double hz)
    {
        eq->reset();
        auto out = renderPlugin (*eq, 0.4, {}, sineInput (hz, 0.25f));
        return audiotest::rmsDb (out, 1, 9600, 9600) - juce::Decibels::gainToDecibels (0.25f / std::sqrt (2.0f));
    }

    void set (const char* id, float v)
    {
        eq->getAutomatableParameterByID (id)->setParameter (v, juce::sendNotification);
    }
};
}

TEST_F (EqualiserPluginTest, BandGainAppliesAtItsFrequency)
{
    struct Case
    {
        const char* freqID;
        const char* gainID;
        const char* qID;
        float hz, gain;
        // The outer bands act as shelves and are measured beyond their corner, where the gain has
        // levelled out: 30 Hz for a corner at 100 Hz. The mid bands are measured at their centre.
        double measureHz;
    };
    const Case cases[] = {
        { "Low-pass freq", "Low-pass gain", "Low-pass Q", 100.0f, 6.0f, 30.0 },
        { "Mid freq 1", "Mid gain 1", "Mid Q 1", 500.0f, -8.0f, 500.0 },
        { "Mid freq 2", "Mid gain 2", "Mid Q 2", 2000.0f, 5.0f, 2000.0 },
        { "High-pass freq", "High-pass gain", "High-pass Q", 8000.0f, -6.0f, 20000.0 },
    };

    EXPECT_NEAR (gainDb (1000.0), 0.0f, 0.05f); // flat by default

    for (const auto& c : cases)
    {
        // Clears the previous case's band, whose gain would otherwise add to this reading.
        eq->resetToDefault();
        set (c.freqID, c.hz);
        set (c.gainID, c.gain);
        set (c.qID, 0.7f);
        EXPECT_NEAR (gainDb (c.measureHz), c.gain, 0.6f) << c.gainID;
    }
}

TEST_F (EqualiserPluginTest, ParametersAndState)
{
    expectParameters (*eq, { { "Low-pass freq", 20, 20000, 80 },
                             { "Low-pass gain", -20, 20, 0 },
                             { "Low-pass Q", 0.1f, 4, 0.5f },
                             { "Mid freq 1", 20, 20000, 3000 },
                             { "Mid gain 1", -20, 20, 0 },
                             { "Mid Q 1", 0.1f, 4, 0.5f },
                             { "Mid freq 2", 20, 20000, 5000 },
                             { "Mid gain 2", -20, 20, 0 },
                             { "Mid Q 2", 0.1f, 4, 0.5f },
                             { "High-pass freq", 20, 20000, 17000 },
                             { "High-pass gain", -20, 20, 0 },
                             { "High-pass Q", 0.1f, 4, 0.5f } });
    expectParametersSurviveRoundTrip (*this, *eq);
}
