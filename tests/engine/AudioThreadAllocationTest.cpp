#include "support/AllocationCounter.h"
#include "support/EngineTestHelpers.h"
#include "support/FakeAudioDevice.h"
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
        dynamic_cast<AuxReturnPlugin*> (p.get())->setBusNumber (bus);
        ret->pluginList.insertPlugin (p, 0);
        ret->getOutput().setOutputToTrack (master);
    }

    for (int i = 0; i < 6; ++i)
    {
        auto* t = addToneTrack (edit, 200.0f + 100.0f * (float) i, -12.0f);
        auto send = edit.getPluginCache().createNewPlugin (AuxSendPlugin::xmlTypeName, {});
        dynamic_cast<AuxSendPlugin*> (send.get())->setBusNumber (i % 2);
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

    auto edit = Edit::createEmpty (*engine);
    juce::Array<AudioTrack*> sources;
    auto* master = buildMixingEdit (*edit, sources);
    LevelMeasurer::Client meter;
    master->getLevelMeterPlugin()->measurer.addClient (meter);

    BlockCounter counter;
    counter.onBlock = [] { AllocationCounter::setCountingOnThisThread (true); };
    dm.addAudioCallback (&counter);

    auto& transport = edit->getTransport();
    transport.setLoopRange ({ 0.0, 0.05 }); // wraps every few blocks
    transport.setLooping (true);
    transport.play();
    ASSERT_TRUE (waitFor ([&] { return counter.blocks.load() >= 20; }));

    AllocationCounter::reset();
    AllocationCounter::arm (true);
    const auto armedAt = counter.blocks.load();

    // Messages due now, in later blocks and already past: held, placed and counted late.
    const double dueOffsetsMs[] = { 0.0, 3.0, 15.0, 40.0, -30.0 };
    const auto& deviceClock = dm.getDeviceClock();

    std::thread injector (
        [&]
        {
            for (int i = 0; i < 300; ++i)
            {
                const LiveMidiQueue::DueTime due { deviceClock.nowMs() + dueOffsetsMs[i % 5], 0.0 };

                for (auto* t : sources)
                    t->injectLiveMidiMessage (i % 2 == 0 ? juce::MidiMessage::noteOn (1, 60 + i % 12, 0.8f)
                                                         : juce::MidiMessage::noteOff (1, 60 + (i - 1) % 12),
                                              due, 0);
                juce::Thread::sleep (1);
            }
        });

    EXPECT_TRUE (waitFor ([&] { return counter.blocks.load() >= armedAt + 200; }));
    injector.join();
    AllocationCounter::arm (false);

    EXPECT_EQ (AllocationCounter::getAllocations(), 0);
    EXPECT_EQ (AllocationCounter::getFrees(), 0);
    EXPECT_GT (meter.getAndClearAudioLevel (0), -40.0f);
    EXPECT_GT (sources[0]->getNumLateLiveMidiMessages(), 0);

    transport.stop();
    dm.removeAudioCallback (&counter);
    master->getLevelMeterPlugin()->measurer.removeClient (meter);
}
