/*
 * Plays three instrument plugins through a fake audio device and expects the device's thread to
 * neither allocate nor free memory meanwhile. A block callback marks that thread for counting, a
 * second thread injects notes and switches lyric states, and the test's own thread rewrites the
 * lyrics. Counting is armed once playback runs and disarmed before the totals are read.
 */
#include "InstrumentTestHelpers.h"

#include "audio/presets/InternalPluginHelpers.h"
#include "support/AllocationCounter.h"
#include "support/FakeAudioDevice.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kalvo;
using kalvo::test::AllocationCounter;

namespace
{
struct InstrumentTracks : public test::InstrumentFixture
{
    engine::AudioTrack* add (const char* type)
    {
        auto* track = edit->insertNewAudioTrack();
        auto plugin = edit->getPluginCache().createNewPlugin (type, {});
        track->pluginList.insertPlugin (plugin, 0);
        plugins.add (plugin);
        return track;
    }

    // Holds a reference to each plugin, so the raw pointers the test casts stay valid. The order
    // of the add calls gives the indices 0, 1 and 2 used there.
    juce::ReferenceCountedArray<engine::Plugin> plugins;
};
}

// Every built-in instrument with its effects on, stealing voices, switching lyric
// states from another thread and getting a new lyric from the message thread.
TEST (AudioThreadAllocation, BuiltInInstrumentsAllocateNothingWhilePlaying)
{
    test::FakeDeviceSettings device;
    device.speed = 4.0;
    InstrumentTracks rig;
    rig.engine = engine::test::makeTestEngine (
        std::make_unique<test::FakeDeviceBehaviour> (std::vector<test::FakeDeviceSettings> { device }));
    rig.edit = engine::Edit::createEmpty (*rig.engine);
    auto& plugins = rig.engine->getPluginManager();
    plugins.createBuiltInType<TaboraPlugin>();
    plugins.createBuiltInType<LirunePlugin>();
    plugins.createBuiltInType<DromkoPlugin>();

    auto& dm = rig.engine->getDeviceManager();
    ASSERT_TRUE (dm.initialise (nullptr, 0, 2).isEmpty());

    auto* taboraTrack = rig.add (TaboraPlugin::xmlTypeName);
    auto* lirTrack = rig.add (LirunePlugin::xmlTypeName);
    auto* drumTrack = rig.add (DromkoPlugin::xmlTypeName);
    auto* synth = dynamic_cast<TaboraPlugin*> (rig.plugins[0].get());
    auto* voice = dynamic_cast<LirunePlugin*> (rig.plugins[1].get());
    auto* drums = dynamic_cast<DromkoPlugin*> (rig.plugins[2].get());
    InternalPluginHelpers::applyTaboraPreset (*synth, 0); // chorus, reverb and LFO on
    InternalPluginHelpers::applyLirunePreset (*voice, 0, 0);
    voice->addLyricState();
    voice->setLyricStateText (1, "[aa > ow] \"lalala\" sing*3, STAR");
    InternalPluginHelpers::loadDefaultDromkoKit (*drums);

    engine::test::BlockCounter counter;
    // Runs on the thread that delivers the blocks, because the flag is set per thread; what the
    // other two threads allocate stays out of the totals.
    counter.onBlock = [] { AllocationCounter::setCountingOnThisThread (true); };
    dm.addAudioCallback (&counter);

    auto& transport = rig.edit->getTransport();
    transport.play();
    ASSERT_TRUE (engine::test::waitFor ([&] { return counter.blocks.load() >= 20; }));

    AllocationCounter::reset();
    AllocationCounter::arm (true);
    // Read after arming, so the later wait for armedAt + 200 spans at least 200 counted blocks.
    const auto armedAt = counter.blocks.load();

    std::thread player (
        [&]
        {
            for (int i = 0; i < 400; ++i)
            {
                // 7 and 36 share no factor, so the notes pass through all of 40 to 75 before one
                // repeats. When i % 3 is 2, the note-off repeats the channel and note of step i -
                // 2: step 2 releases note 40 on channel 1. The notes of steps 1, 4, 7 and so on
                // stay held.
                const int note = 40 + (i * 7) % 36;
                const bool on = i % 3 != 2;

                for (auto* t : { taboraTrack, lirTrack })
                    t->injectLiveMidiMessage (
                        on ? juce::MidiMessage::noteOn (1 + i % 4, note, 0.7f)
                           : juce::MidiMessage::noteOff (1 + (i - 2) % 4, 40 + ((i - 2) * 7) % 36));

                drumTrack->injectLiveMidiMessage (
                    juce::MidiMessage::noteOn (10, DromkoPlugin::channelNotes[(size_t) (i % 8)], 1.0f));

                if (i % 25 == 0)
                    voice->setActiveLyricState ((i / 25) % 2); // as a sequencer would, off the message thread

                juce::Thread::sleep (1);
            }
        });

    for (int i = 0; i < 20; ++i)
    {
        voice->setLyricStateText (i % 2, i % 4 < 2 ? "do re mi fa" : "[s > aa] la*4");
        juce::Thread::sleep (10);
    }

    player.join();
    EXPECT_TRUE (engine::test::waitFor ([&] { return counter.blocks.load() >= armedAt + 200; }));
    AllocationCounter::arm (false);

    EXPECT_EQ (AllocationCounter::getAllocations(), 0);
    EXPECT_EQ (AllocationCounter::getFrees(), 0);
    EXPECT_GT (synth->getNumActiveVoices(), 0);

    transport.stop();
    // The counter is destroyed before the rig, so the device manager must let go of it first.
    dm.removeAudioCallback (&counter);
}
