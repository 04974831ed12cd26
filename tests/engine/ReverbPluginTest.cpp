/*
 * Checks the reverb by the length of its tail and by its parameters. tailSeconds() feeds a short
 * burst to the plugin with the dry signal off, then steps through the output until it has decayed,
 * and the test compares a small room with a large one.
 */
#include "engine/plugins/ReverbPlugin.h"
#include "support/AudioMeasurements.h"
#include "support/StockPluginTestHelpers.h"

using namespace kalvo::engine;
using namespace kalvo::engine::stocktest;

namespace
{
struct ReverbPluginTest : public ::testing::Test, public StockPluginFixture
{
    juce::ReferenceCountedObjectPtr<ReverbPlugin> reverb = create<ReverbPlugin>();
};

// Seconds after a burst until the tail falls 60 dB below its level just after the burst.
double tailSeconds (ReverbPlugin& reverb, float roomSize)
{
    reverb.roomSizeParam->setParameter (roomSize, juce::sendNotification);
    reverb.dryParam->setParameter (0.0f, juce::sendNotification);
    reverb.reset();
    // Whole blocks are filled while they start before sample 2400, and the rest of the six seconds
    // rings out.
    auto out = renderPlugin (reverb, 6.0, {},
                             [] (juce::AudioBuffer<float>& b, int start)
                             {
                                 if (start < 2400)
                                     for (int i = 0; i < b.getNumSamples(); ++i)
                                         b.setSample (0, i, (i % 7) < 3 ? 0.5f : -0.5f);
                             });

    const int window = 480;
    const float reference = audiotest::rms (out, 0, 4800, window);
    int i = 4800;

    // A factor of 0.001 is 60 dB. The time counts from the start of the render, so silent output
    // stops the loop at once and gives 4800 samples, 0.1 s at 48 kHz, which the test's lower bound
    // rejects.
    while (i + window < out.getNumSamples() && audiotest::rms (out, 0, i, window) > reference * 0.001f)
        i += window;

    return i / sampleRate;
}
}

TEST_F (ReverbPluginTest, TailGrowsWithRoomSize)
{
    const double small = tailSeconds (*reverb, 0.2f);
    const double large = tailSeconds (*reverb, 0.9f);
    EXPECT_GT (small, 0.1);
    EXPECT_GT (large, small * 2.0);
}

TEST_F (ReverbPluginTest, ParametersAndState)
{
    expectParameters (*reverb, { { "room size", 0, 1, 0.5f },
                                 { "damping", 0, 1, 0.5f },
                                 { "wet level", 0, 1, 0.33f },
                                 { "dry level", 0, 1, 0.4f },
                                 { "width", 0, 1, 1 } });
    expectParametersSurviveRoundTrip (*this, *reverb);
}
