/*
 * Checks how the device manager picks an audio device, with fake back ends standing in for real
 * hardware. It covers the order of the back ends, passing over one that lists no device, and
 * running with no device at all, where offline rendering must still work.
 */
#include "support/EngineTestHelpers.h"
#include "support/FakeAudioDevice.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;
using namespace kalvo::engine::test;
using kalvo::test::FakeDeviceBehaviour;
using kalvo::test::FakeDeviceSettings;

TEST (DeviceManager, LinuxBackEndsArePreferredJackThenAlsa)
{
    juce::OwnedArray<juce::AudioIODeviceType> types;
    // Asks the stock behaviour, not the fake one, so this is the list a real engine starts from.
    EngineBehaviour().createAudioDeviceTypes (types);

    juce::StringArray names;
    for (auto* t : types)
        names.add (t->getTypeName());

    EXPECT_EQ (names, juce::StringArray ({ "JACK", "ALSA" }));
}

TEST (DeviceManager, DefaultDeviceComesFromTheFirstBackEndThatListsOne)
{
    FakeDeviceSettings noServer;
    noServer.typeName = "JACK";
    // The back end exists but has no device to offer, so the choice must move on to the next one.
    noServer.listed = false;
    FakeDeviceSettings card;
    card.typeName = "ALSA";
    card.runsCallbacks = false;

    auto engine =
        makeTestEngine (std::make_unique<FakeDeviceBehaviour> (std::vector<FakeDeviceSettings> { noServer, card }));
    auto& dm = engine->getDeviceManager();

    EXPECT_TRUE (dm.initialise().isEmpty());
    ASSERT_TRUE (dm.isDeviceOpen());
    EXPECT_EQ (dm.getCurrentAudioDevice()->getTypeName(), "ALSA");
    // The default setup opens a stereo output and leaves the inputs closed.
    EXPECT_EQ (dm.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 0);
    EXPECT_EQ (dm.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (dm.getDefaultWaveOutDeviceID(), "waveout_0");
}

TEST (DeviceManager, WithoutAnyDeviceTheEngineStillRendersOffline)
{
    auto engine = makeTestEngine (std::make_unique<FakeDeviceBehaviour>());
    auto& dm = engine->getDeviceManager();

    EXPECT_TRUE (dm.initialise().isNotEmpty());
    EXPECT_FALSE (dm.isDeviceOpen());
    EXPECT_EQ (dm.getSampleRate(), 0.0);

    auto edit = Edit::createEmpty (*engine);
    addToneTrack (*edit, 1000.0f, 0.0f);
    edit->getTransport().play(); // no device: nothing plays, nothing breaks

    auto out = renderEdit (*edit, 0.01);
    // The tone is right at 48 kHz although the device manager reports a rate of 0, so the render
    // does not take its rate from a device.
    EXPECT_LT (maxErrorAgainstSine (out, 0, 1.0f, 1000.0, 48000.0), 1.0e-4f);
}
