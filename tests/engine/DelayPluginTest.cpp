/*
 * Sends a single impulse through the delay plug-in and reads the echoes at the samples where the
 * length setting puts them. Their heights show the mix and the feedback, and a restored copy shows
 * that the length is kept in the saved state.
 */
#include "engine/plugins/DelayPlugin.h"
#include "support/StockPluginTestHelpers.h"

using namespace kalvo::engine;
using namespace kalvo::engine::stocktest;

namespace
{
struct DelayPluginTest : public ::testing::Test, public StockPluginFixture
{
    juce::ReferenceCountedObjectPtr<DelayPlugin> delay = create<DelayPlugin>();
};

auto impulse = [] (juce::AudioBuffer<float>& b, int start)
{
    // The input is asked for block by block, so only the block at the very start may carry the
    // impulse.
    if (start == 0)
        b.setSample (0, 0, 1.0f);
};
}

TEST_F (DelayPluginTest, EchoesAtTheSetLengthAndFeedback)
{
    delay->lengthMs = 375;
    delay->feedbackDb->setParameter (-6.0f, juce::sendNotification);
    delay->mixProportion->setParameter (0.5f, juce::sendNotification);
    auto out = renderPlugin (*delay, 1.0, {}, impulse);

    const int echo = (int) (0.375 * sampleRate);
    EXPECT_NEAR (out.getSample (0, echo), 0.5f, 0.002f);
    // The first echo has only the mix applied; the second has been through the feedback once,
    // giving about 0.5 * 0.5 = 0.25.
    EXPECT_NEAR (out.getSample (0, 2 * echo), 0.5f * juce::Decibels::decibelsToGain (-6.0f), 0.002f);
    EXPECT_LT (out.getMagnitude (0, 10, echo - 20), 1.0e-6f);
}

TEST_F (DelayPluginTest, LengthIsAStoredWholeMillisecondSetting)
{
    delay->lengthMs = 80;
    auto restored = restoreCopy<DelayPlugin> (*delay);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->lengthMs.get(), 80);

    restored->feedbackDb->setParameter (-30.0f, juce::sendNotification);
    auto out = renderPlugin (*restored, 0.2, {}, impulse);
    // The mix is still at its default of 0.3, and the first echo does not depend on the feedback.
    EXPECT_GT (out.getSample (0, (int) (0.08 * sampleRate)), 0.25f);
}

TEST_F (DelayPluginTest, ParametersAndState)
{
    expectParameters (*delay, { { "feedback", -30, 0, -6 }, { "mix proportion", 0, 1, 0.3f } });
    expectParametersSurviveRoundTrip (*this, *delay);
}
