#include "engine/plugins/LevelMeasurer.h"

#include <gtest/gtest.h>

#include <thread>

using kalvo::engine::LevelMeasurer;

TEST (LevelMeasurer, AClientRemovedWhileBlocksRunIsNeverWrittenAfterwards)
{
    LevelMeasurer measurer;
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    block.setSample (0, 10, 0.5f);

    std::atomic<bool> running { true };
    std::thread audio (
        [&]
        {
            while (running.load())
                measurer.processBuffer (block, 0, block.getNumSamples());
        });

    // Each client is freed right after removeClient returns; a block still
    // writing to it would write to freed memory (the sanitizer build sees it).
    for (int i = 0; i < 2000; ++i)
    {
        auto client = std::make_unique<LevelMeasurer::Client>();
        measurer.addClient (*client);

        if (i % 50 == 0)
            std::this_thread::yield();

        measurer.removeClient (*client);
        const auto level = client->getAudioLevel (0);
        client.reset();
        ASSERT_TRUE (level == LevelMeasurer::floorDb || std::abs (level + 6.0206f) < 0.01f) << level;
    }

    running = false;
    audio.join();
}

TEST (LevelMeasurer, MeasuresOnlyWhileAClientReadsAndCountsEachClientOnce)
{
    LevelMeasurer measurer;
    juce::AudioBuffer<float> loud (2, 64), quiet (2, 64);
    loud.clear();
    quiet.clear();
    loud.setSample (0, 3, 0.5f);
    quiet.setSample (0, 3, 0.25f);

    measurer.processBuffer (loud, 0, 64);
    EXPECT_FALSE (measurer.hasClients());

    LevelMeasurer::Client client;
    measurer.addClient (client);
    measurer.addClient (client);
    EXPECT_TRUE (measurer.hasClients());

    // The loud block played before the client came: it sees the quiet one only.
    measurer.processBuffer (quiet, 0, 64);
    EXPECT_NEAR (client.getAndClearAudioLevel (0), -12.04f, 0.01f);

    measurer.removeClient (client);
    EXPECT_FALSE (measurer.hasClients());
    measurer.processBuffer (loud, 0, 64);
    EXPECT_FLOAT_EQ (client.getAudioLevel (0), LevelMeasurer::floorDb);
}
