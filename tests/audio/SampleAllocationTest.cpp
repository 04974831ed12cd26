/*
 * Plays three sample plug-ins and two looping clips through an engine on a fake device and counts
 * heap allocations and frees on the audio thread. Everything is built and running before the
 * counter is armed. Then a second thread sends notes and scrub targets while the test's own thread
 * swaps snapshots, and both counts must still be zero after at least 200 more blocks.
 */
#include "SamplePluginTestHelpers.h"

#include "support/AllocationCounter.h"
#include "support/AudioFileTestHelpers.h"
#include "support/FakeAudioDevice.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kalvo;
using kalvo::test::AllocationCounter;

namespace
{
juce::AudioBuffer<float> noiseLoop (int frames, int seed)
{
    // Seeded, so a given seed gives the same noise in each run, within 0.3 either side of zero.
    juce::Random random (seed);
    return test::makeBuffer (2, frames, [&] (int, int) { return 0.3f * (random.nextFloat() * 2.0f - 1.0f); });
}
} // namespace

// The slicer, the granular cloud (64 grains) and the scrubber play while notes
// arrive from another thread and the message thread swaps their audio; two
// looping clips play beside them, one stretched and one resampled.
TEST (AudioThreadAllocation, SamplePluginsAndClipsAllocateNothingWhilePlaying)
{
    const auto folder = juce::File::createTempFile ("kalvo_sample_alloc");
    folder.createDirectory();
    const auto loopFile = folder.getChildFile ("loop.wav");
    ASSERT_TRUE (test::writeWavFile (loopFile, test::makeBurstLoop (44100.0, 2.0, 4, 600.0), 44100.0));

    test::FakeDeviceSettings device;
    device.speed = 4.0;
    auto engine = engine::test::makeTestEngine (
        std::make_unique<test::FakeDeviceBehaviour> (std::vector<test::FakeDeviceSettings> { device }));
    auto edit = engine::Edit::createEmpty (*engine);
    auto& types = engine->getPluginManager();
    types.createBuiltInType<SlicerPlugin>();
    types.createBuiltInType<GranularPlugin>();
    types.createBuiltInType<TapewalkPlugin>();

    auto& dm = engine->getDeviceManager();
    ASSERT_TRUE (dm.initialise (nullptr, 0, 2).isEmpty());

    // The plug-ins get a track each because the slicer replaces the audio that reaches it; on a
    // shared track it could wipe out another one's output.
    const auto add = [&] (const char* type)
    {
        auto* track = edit->insertNewAudioTrack();
        auto plugin = edit->getPluginCache().createNewPlugin (type, {});
        track->pluginList.insertPlugin (plugin, 0);
        return plugin;
    };

    auto slicerPlugin = add (SlicerPlugin::xmlTypeName);
    auto granularPlugin = add (GranularPlugin::xmlTypeName);
    auto tapewalkPlugin = add (TapewalkPlugin::xmlTypeName);
    auto* slicer = dynamic_cast<SlicerPlugin*> (slicerPlugin.get());
    auto* granular = dynamic_cast<GranularPlugin*> (granularPlugin.get());
    auto* tapewalk = dynamic_cast<TapewalkPlugin*> (tapewalkPlugin.get());

    const auto snapshotOf = [] (int seed) {
        return test::makeSnapshot (noiseLoop (48000, seed), 48000.0, { 0, 6000, 12000, 24000, 36000 });
    };

    slicer->setAudioSnapshot (snapshotOf (1));
    granular->setAudioSnapshot (snapshotOf (2));
    granular->density = 500.0f; // enough to keep all 64 grains busy
    // With density read as grains a second, 500 x 0.2 s asks for 100 overlapping grains, more than
    // the 64 there are.
    granular->grainSizeMs = 200.0f;
    granular->setRunning (true);
    tapewalk->setAudioSnapshot (snapshotOf (3));
    tapewalk->scrubbing = true;

    for (int mode : { 4, 0 })
    {
        auto clip = edit->insertNewAudioTrack()->insertWaveClip ("loop", loopFile, 0.0, 2.0, 0.0, false);
        clip->setSpeedRatio (0.8);
        // Two seconds of source at speed 0.8 last 2.5 s, so one pass of the loop covers the whole
        // file. A thousand passes outlast the test.
        clip->setLoopRange ({ 0.0, 2.0 / 0.8 });
        clip->setNumberOfLoops (1000);
        clip->setTimeStretchMode (mode);
    }

    engine::test::BlockCounter counter;
    // Counting is switched on per thread, so this has to run inside the device callback. It is set
    // before the callback is added, and the allocations of the test and player threads stay out of
    // the count.
    counter.onBlock = [] { AllocationCounter::setCountingOnThisThread (true); };
    dm.addAudioCallback (&counter);
    auto& transport = edit->getTransport();
    transport.play();
    // Lets 20 blocks go by before arming, so the audio thread is already marked and work done at
    // the start of playback is not counted.
    ASSERT_TRUE (engine::test::waitFor ([&] { return counter.blocks.load() >= 20; }));

    AllocationCounter::reset();
    AllocationCounter::arm (true);
    const auto armedAt = counter.blocks.load();

    std::thread player (
        [&]
        {
            for (int i = 0; i < 400; ++i)
            {
                // Notes 48 to 52 reach the snapshot's five slices. As 3 and 5 share no factor,
                // over 15 steps all five notes get both note-ons and a note-off.
                const int note = 48 + i % 5;
                slicer->queueMidiMessage (i % 3 == 2 ? juce::MidiMessage::noteOff (1, note)
                                                     : juce::MidiMessage::noteOn (1, note, 0.8f));
                tapewalk->target = (i % 50) / 50.0;
                juce::Thread::sleep (1);
            }
        });

    // Twenty swaps 10 ms apart take about 200 ms, while the player needs about 400 ms, so the
    // swaps happen among arriving notes.
    for (int i = 0; i < 20; ++i)
    {
        // New audio from the message thread; the old is released off the audio thread.
        slicer->setAudioSnapshot (snapshotOf (10 + i));
        granular->setAudioSnapshot (snapshotOf (40 + i));
        juce::Thread::sleep (10);
    }

    player.join();
    EXPECT_TRUE (engine::test::waitFor ([&] { return counter.blocks.load() >= armedAt + 200; }));
    // Disarmed before the transport stops, so teardown does not count.
    AllocationCounter::arm (false);

    EXPECT_EQ (AllocationCounter::getAllocations(), 0);
    EXPECT_EQ (AllocationCounter::getFrees(), 0);

    transport.stop();
    // The counter is a local object, so the device manager must drop it before the test returns.
    dm.removeAudioCallback (&counter);
    edit.reset();
    engine.reset();
    folder.deleteRecursively();
}
