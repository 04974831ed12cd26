/*
 * Renders one block through a looping transport and checks where the playhead ends up. Each case
 * builds its own engine and edit, sets the loop, speed and position, then calls renderBlock()
 * directly, so the position read back is the result of exactly one block.
 */
#include "support/EngineTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;
using namespace kalvo::engine::test;

TEST (EditPlaybackContext, ALoopWrapInsideABlockGoesOnFromTheLoopStartForTheRestOfIt)
{
    struct Case
    {
        // The block covers 10 ms times the speed: at 2x from 0.095 s that is 20 ms of timeline, 5
        // ms up to the loop end at 0.1 s and 15 ms after the wrap, hence 0.015 s.
        double speed, startSeconds, expectedSeconds;
    };
    // 10 ms blocks over a 100 ms loop; the rest after the wrap plays from the loop start.
    const Case cases[] = { { 1.0, 0.095, 0.005 }, { 2.0, 0.095, 0.015 }, { 1.0, 0.0995, 0.0095 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.speed) + "x from " + juce::String (c.startSeconds));
        auto engine = makeTestEngine();
        auto edit = Edit::createEmpty (*engine);
        addToneTrack (*edit);

        auto& transport = edit->getTransport();
        transport.setLoopRange ({ 0.0, 0.1 });
        transport.setLooping (true);
        transport.setPlaybackSpeedRatio (c.speed);
        transport.play();
        auto* context = transport.getCurrentPlaybackContext();
        ASSERT_NE (context, nullptr);
        context->rebuildGraph (48000.0, 480);
        transport.setPosition (c.startSeconds);

        juce::AudioBuffer<float> out (2, 480);
        out.clear();
        float* outs[2] = { out.getWritePointer (0), out.getWritePointer (1) };
        const float* ins[1] = { nullptr };
        context->renderBlock (outs, 2, ins, 0, 480, -1.0);

        EXPECT_NEAR (transport.getPosition(), c.expectedSeconds, 1.0e-9);
    }
}
