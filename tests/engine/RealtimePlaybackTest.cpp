#include "support/EngineTestHelpers.h"
#include "engine/plugins/LevelMeterPlugin.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;
using namespace kalvo::engine::test;

// Opens the JACK server that the test script starts on its dummy driver
// (48 kHz, 256-sample periods). One test, so that no two processes of this
// binary hold the JACK device at once.
TEST (RealtimePlayback, JackDevicePlaysAnEditAtTheDeviceRate)
{
    if (juce::SystemStats::getEnvironmentVariable ("KALVO_TEST_JACK", {}).isEmpty())
        GTEST_SKIP() << "KALVO_TEST_JACK is not set (no JACK server)";

    auto engine = makeTestEngine();
    auto& dm = engine->getDeviceManager();
    ASSERT_TRUE (dm.initialise().isEmpty());
    ASSERT_TRUE (dm.isDeviceOpen());
    EXPECT_EQ (dm.getCurrentAudioDevice()->getTypeName(), "JACK");

    const auto rate = dm.getSampleRate();
    const auto block = dm.getBlockSize();
    ASSERT_GT (rate, 0.0);
    ASSERT_GT (block, 0);

    // The callback keeps pace with the device: blocks per second = rate / block size.
    // The dummy server itself falls behind on a loaded machine, so only a callback
    // that skips or doubles blocks is caught.
    const auto firstCount = dm.getCallbackCount();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    juce::Thread::sleep (1000);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    const auto expected = seconds * rate / block;
    const auto counted = (double) (dm.getCallbackCount() - firstCount);
    EXPECT_NEAR (counted, expected, expected * 0.35);

    auto edit = Edit::createEmpty (*engine);
    auto* master = edit->insertNewAudioTrack();
    auto* tone = addToneTrack (*edit, 440.0f, -6.0f);
    tone->getOutput().setOutputToTrack (master);
    LevelMeasurer::Client meter;
    master->getLevelMeterPlugin()->measurer.addClient (meter);

    edit->getTransport().play();
    EXPECT_TRUE (waitFor ([&] { return meter.getAudioLevel (0) > -12.0f; }));
    EXPECT_GT (edit->getTransport().getPosition(), 0.0);

    edit->getTransport().stop();
    master->getLevelMeterPlugin()->measurer.removeClient (meter);
    edit.reset();
    dm.closeDevices();
}
