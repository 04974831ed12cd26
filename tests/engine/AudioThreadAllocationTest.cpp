/*
 * Counts heap allocations and frees on the rendering threads while an edit of several tracks plays
 * live or renders offline, and requires none once the first blocks have passed. Counting needs two
 * switches: a thread has to be marked for counting, and the counter has to be armed. Each test
 * resets the counter, arms it for the stretch of interest and disarms it before reading the
 * totals. One test allocates on purpose, so that a zero in the others means something.
 */
#include "support/AllocationCounter.h"
#include "engine/graph/RenderThreadPool.h"
#include "support/EngineTestHelpers.h"
#include "support/FakeAudioDevice.h"
#include "RendezvousTestPlugin.h"
#include "engine/plugins/AuxReturnPlugin.h"
#include "engine/plugins/AuxSendPlugin.h"
#include "engine/plugins/LevelMeterPlugin.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kalvo::engine;
using namespace kalvo::engine::test;
using kalvo::test::AllocationCounter;

namespace
{
/** Master, two aux returns, tone tracks with volume/pan, a send and a meter, one on the second output pair. */
AudioTrack* buildMixingEdit (Edit& edit, juce::Array<AudioTrack*>& sources)
{
    auto* master = edit.insertNewAudioTrack();
    master->setName ("Master");

    for (int bus = 0; bus < 2; ++bus)
    {
        auto* ret = edit.insertNewAudioTrack();
        auto p = edit.getPluginCache().createNewPlugin (AuxReturnPlugin::xmlTypeName, {});
        // The cast result is used unchecked, so the plug-in cache must have made exactly this
        // type.
        dynamic_cast<AuxReturnPlugin*> (p.get())->setBusNumber (bus);
        ret->pluginList.insertPlugin (p, 0);
        ret->getOutput().setOutputToTrack (master);
    }

    for (int i = 0; i < 6; ++i)
    {
        auto* t = addToneTrack (edit, 200.0f + 100.0f * (float) i, -12.0f);
        auto send = edit.getPluginCache().createNewPlugin (AuxSendPlugin::xmlTypeName, {});
        // Even tracks send to bus 0 and odd ones to bus 1, so both returns get a signal from three
        // tracks.
        dynamic_cast<AuxSendPlugin*> (send.get())->setBusNumber (i % 2);
        // Inserting at size - 1 puts the send just ahead of the plug-in that was last in the list.
        t->pluginList.insertPlugin (send, t->pluginList.size() - 1);
        t->getVolumePlugin()->setPan (i % 2 == 0 ? -0.5f : 0.5f);

        if (i == 5)
            t->getOutput().setOutputToDeviceID ("waveout_1");
        else
            t->getOutput().setOutputToTrack (master);

        sources.add (t);
    }

    return master;
}
} // namespace

TEST (AudioThreadAllocation, SteadyPlaybackWithLiveMidiAllocatesNothing)
{
    kalvo::test::FakeDeviceSettings device;
    device.speed = 4.0;
    auto engine = makeTestEngine (
        std::make_unique<kalvo::test::FakeDeviceBehaviour> (std::vector<kalvo::test::FakeDeviceSettings> { device }));
    auto& dm = engine->getDeviceManager();
    ASSERT_TRUE (dm.initialise (nullptr, 0, 4).isEmpty());
    engine->getRenderThreadPool().setNumThreads (4);
    engine->getRenderThreadPool().setWorkPerWorker (0); // the workers render beside the audio thread

    auto edit = Edit::createEmpty (*engine);
    juce::Array<AudioTrack*> sources;
    auto* master = buildMixingEdit (*edit, sources);
    LevelMeasurer::Client meter;
    master->getLevelMeterPlugin()->measurer.addClient (meter);

    BlockCounter counter;
    // The switch applies to the thread that calls it, so it is set from inside the audio callback.
    // Setting it again in each block changes nothing.
    counter.onBlock = [] { AllocationCounter::setCountingOnThisThread (true); };
    dm.addAudioCallback (&counter);

    auto& transport = edit->getTransport();
    transport.setLoopRange ({ 0.0, 0.05 }); // wraps every few blocks
    transport.setLooping (true);
    transport.play();
    // Twenty blocks go by first, so that what the start of playback allocates isn't counted.
    ASSERT_TRUE (waitFor ([&] { return counter.blocks.load() >= 20; }));

    AllocationCounter::reset();
    AllocationCounter::arm (true);
    // Read after arming, so the 200 blocks waited for below all fall within the counted stretch.
    const auto armedAt = counter.blocks.load();

    // Messages due now, in later blocks and already past: held, placed and counted late.
    const double dueOffsetsMs[] = { 0.0, 3.0, 15.0, 40.0, -30.0 };
    const auto& deviceClock = dm.getDeviceClock();

    // This thread doesn't turn counting on for itself, so only what its messages cause on the
    // rendering threads counts.
    std::thread injector (
        [&]
        {
            for (int i = 0; i < 300; ++i)
            {
                const LiveMidiQueue::DueTime due { deviceClock.nowMs() + dueOffsetsMs[i % 5], 0.0 };

                // Each odd step ends the note that the step before it started, also where the
                // pitch wraps: step 12 starts note 60 and step 13 ends note 60, through (13 - 1) %
                // 12 = 0.
                for (auto* t : sources)
                    t->injectLiveMidiMessage (i % 2 == 0 ? juce::MidiMessage::noteOn (1, 60 + i % 12, 0.8f)
                                                         : juce::MidiMessage::noteOff (1, 60 + (i - 1) % 12),
                                              due, 0);
                juce::Thread::sleep (1);
            }
        });

    EXPECT_TRUE (waitFor ([&] { return counter.blocks.load() >= armedAt + 200; }));
    // Joined before disarming, so the blocks that take in the last messages sent during the wait
    // are still counted.
    injector.join();
    AllocationCounter::arm (false);

    EXPECT_EQ (AllocationCounter::getAllocations(), 0);
    EXPECT_EQ (AllocationCounter::getFrees(), 0);
    // Sound at the master shows that the graph really rendered; a silent run could pass the two
    // checks above without doing the work.
    EXPECT_GT (meter.getAndClearAudioLevel (0), -40.0f);
    // One message in five is due 30 ms in the past, so the path for late messages must have run as
    // well.
    EXPECT_GT (sources[0]->getNumLateLiveMidiMessages(), 0);

    transport.stop();
    // The counter and the meter are locals destroyed before the edit and the engine, so both have
    // to be unregistered while they still exist.
    dm.removeAudioCallback (&counter);
    master->getLevelMeterPlugin()->measurer.removeClient (meter);
}

// The checks above count the render workers' allocations as well as the audio thread's.
TEST (AudioThreadAllocation, AnAllocationOnARenderWorkerIsCounted)
{
    auto engine = makeTestEngine();
    engine->getPluginManager().createBuiltInType<RendezvousPlugin>();
    engine->getRenderThreadPool().setNumThreads (2);
    engine->getRenderThreadPool().setWorkPerWorker (0);
    auto edit = Edit::createEmpty (*engine);

    for (int i = 0; i < 2; ++i)
        addToneTrack (*edit)->pluginList.insertPlugin (
            edit->getPluginCache().createNewPlugin (RendezvousPlugin::xmlTypeName, {}), 1);

    // Two tracks that meet run on two threads: one of them is a worker (this thread counts nothing).
    RendezvousPlugin::expect (2, true);
    AllocationCounter::reset();
    AllocationCounter::arm (true);
    renderEdit (*edit, 0.01);
    AllocationCounter::arm (false);

    EXPECT_GE (AllocationCounter::getAllocations(), 1);
}

TEST (AudioThreadAllocation, RenderWorkersAllocateNothingOffline)
{
    auto engine = makeTestEngine();
    engine->getRenderThreadPool().setNumThreads (4);
    engine->getRenderThreadPool().setWorkPerWorker (0);
    auto edit = Edit::createEmpty (*engine);
    juce::Array<AudioTrack*> sources;
    buildMixingEdit (*edit, sources);

    Renderer::Parameters params;
    params.sampleRate = 48000.0;
    params.blockSize = 256;
    params.time = { 0.0, 2.0 };
    // The count is raised before the comparison, so the first nine callbacks leave the counter
    // disarmed and the tenth arms it. Two seconds at 48000 in blocks of 256 are 375 blocks, which
    // leaves well over 300 counted.
    int blocks = 0;
    AllocationCounter::reset();

    // The calling thread doesn't turn counting on here, so the totals speak for the workers alone.
    const auto error = Renderer::render (*edit, params,
                                         [&] (const juce::AudioBuffer<float>&, int)
                                         {
                                             // The first blocks may reserve what they keep; the rest must not.
                                             AllocationCounter::arm (++blocks >= 10);
                                             return true;
                                         });
    AllocationCounter::arm (false);

    ASSERT_TRUE (error.isEmpty());
    EXPECT_EQ (AllocationCounter::getAllocations(), 0);
    EXPECT_EQ (AllocationCounter::getFrees(), 0);
}
