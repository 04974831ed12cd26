/*
 * Scrubs over a ramp whose value equals its position, so an output sample shows where the plug-in
 * is reading. The tests write the pointer's target and rate, switch scrubbing on and render. A
 * take is opened by prepareRecordBuffer, filled by blocks rendered while scrubbing and closed by
 * finishRecording, the last checked against a live audio thread.
 */
#include "SamplePluginTestHelpers.h"

#include "support/AudioFileTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kalvo;

namespace
{
constexpr double rate = 48000.0;

struct Tapewalk : public test::SamplePluginFixture
{
    Tapewalk()
    {
        plugin = create<TapewalkPlugin>();
        plugin->baseClassInitialise ({ rate, 512, 0.0 });
        // A ramp from 0 to 1 over one second: the value read tells where the pointer plays.
        plugin->setAudioSnapshot (
            test::makeSnapshot (test::makeBuffer (1, 48000, [] (int, int i) { return (float) i / 48000.0f; }), rate));
        // 500 ms is 24000 frames, so a single grain outlasts the 400-frame block that is measured.
        plugin->grainLengthMs = 500.0f;
    }

    juce::ReferenceCountedObjectPtr<TapewalkPlugin> plugin;
};
} // namespace

TEST (TapewalkPointer, HeightSetsTheSpeedFromFourTimesToAQuarter)
{
    struct Case
    {
        double y, speed;
    };

    // The values follow 4^(1 - 2y): y = 0.25 gives 4^0.5 = 2.
    for (const auto& c : { Case { 0.0, 4.0 }, Case { 0.25, 2.0 }, Case { 0.5, 1.0 }, Case { 1.0, 0.25 } })
        EXPECT_NEAR (TapewalkPlugin::rateForPointerHeight (c.y), c.speed, 1.0e-12) << c.y;
}

TEST_F (Tapewalk, PlaysFromThePointerAtItsSpeedAndRecordsWhatItPlays)
{
    for (double speed : { 0.5, 2.0 })
    {
        // Opens a new take, so the position counts from zero again and both speeds end at 400.
        plugin->prepareRecordBuffer (rate);
        plugin->scrubbing = false;
        // Lets the last scrub fade out, so the next one starts afresh at the new target.
        test::renderBlock (*plugin, 64);
        plugin->target = 0.25;
        plugin->rate = speed;
        plugin->scrubbing = true;
        const auto block = test::renderBlock (*plugin, 400);

        // After the 64-frame fade-in the ramp advances by speed frames per output frame.
        EXPECT_NEAR (block.getSample (0, 100), 0.25f + (float) (100 * speed / rate), 2.0e-4f) << speed;
        EXPECT_NEAR (block.getSample (0, 300) - block.getSample (0, 200), (float) (100 * speed / rate), 1.0e-5f)
            << speed;
        // The playhead is a fraction of the audio: at speed 2, 400 output frames move it 800 /
        // 48000, to about 0.2667.
        EXPECT_NEAR (plugin->playhead.load(), 0.25 + 400 * speed / rate, 1.0e-4) << speed;

        ASSERT_EQ (plugin->getRecordPosition(), 400) << speed;
        for (int i : { 0, 100, 399 })
            EXPECT_FLOAT_EQ (plugin->getRecordBuffer().getSample (0, i), block.getSample (0, i));
    }

    plugin->scrubbing = false;
    test::renderBlock (*plugin, 64);
    EXPECT_EQ (test::renderBlock (*plugin, 256).getMagnitude (0, 256), 0.0f) << "silent once scrubbing ends";
}

TEST_F (Tapewalk, FinishingTheRecordingWaitsForTheBlockStillRecording)
{
    // An audio thread rendering back to back is nearly always inside a block: the take handed
    // over must hold every frame it recorded, and no later block may add to it.
    constexpr int blockFrames = 4096;

    // Repeated because one round may not catch finishRecording in the middle of a block.
    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        plugin->prepareRecordBuffer (rate);
        plugin->target = 0.1;
        plugin->rate = 1.0;
        plugin->scrubbing = true;
        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };
        std::thread audio (
            [&]
            {
                while (! stop.load())
                {
                    test::renderBlock (*plugin, blockFrames);
                    ++blocks;
                }
            });

        while (plugin->getRecordPosition() < 3 * blockFrames)
            std::this_thread::yield();

        const auto taken = plugin->finishRecording();
        const auto blocksAtTake = blocks.load();
        // The counter goes up after a block ends, so the first of these three may have begun
        // before the take was closed. At least two began after it and could have added frames.
        while (blocks.load() < blocksAtTake + 3)
            std::this_thread::yield();
        stop = true;
        audio.join();

        EXPECT_EQ (plugin->getRecordPosition(), taken) << "the take is all there is, and all there will be";
        // finishRecording has switched scrubbing off itself; the test never does.
        EXPECT_FALSE (plugin->scrubbing.load());
    }
}
