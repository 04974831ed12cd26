#include "core/control/MidiInputManager.h"
#include "support/FakeMidiDevices.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

struct Recorder : public MidiInputManager::Listener
{
    void midiNoteReceived (int note, float velocity, bool on, int channel, const juce::String& id) override
    {
        received.add ("note " + juce::String (note) + " " + juce::String (velocity, 2) + (on ? " on " : " off ")
                      + juce::String (channel) + " [" + id + "]");
    }

    void midiControllerReceived (int cc, int value, int channel, const juce::String& id) override
    {
        received.add ("cc " + juce::String (cc) + " " + juce::String (value) + " " + juce::String (channel) + " [" + id
                      + "]");
    }

    void midiPitchWheelReceived (int value, int channel, const juce::String& id) override
    {
        received.add ("pb " + juce::String (value) + " " + juce::String (channel) + " [" + id + "]");
    }

    void midiChannelPressureReceived (int value, int channel, const juce::String& id) override
    {
        received.add ("cp " + juce::String (value) + " " + juce::String (channel) + " [" + id + "]");
    }

    juce::StringArray received;
};

void runMessageLoop() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

class MidiInputManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.createDirectory();
        devices.addInput ("usb-1", "Keys");
        devices.addInput ("usb-2", "Pads");
    }

    void TearDown() override { folder.deleteRecursively(); }

    void writeSettings (const juce::String& xml) { settings.replaceWithText (xml); }

    juce::StringArray listedDevices()
    {
        juce::StringArray ids;

        if (auto xml = juce::parseXML (settings))
            if (auto* list = xml->getChildByName ("EnabledDevices"))
                for (auto* d : list->getChildIterator())
                    ids.add (d->getStringAttribute ("identifier"));

        return ids;
    }

    test::FakeMidiDevices devices;
    juce::File folder = juce::File::createTempFile ("kalvo_midi_in");
    juce::File settings = folder.getChildFile ("midi_settings.xml");
    Recorder recorder;
};

TEST_F (MidiInputManagerTest, DeviceMessagesReachTheListenersOnceWithTheirChannelAndDevice)
{
    MidiInputManager manager (settings);
    manager.addListener (&recorder);
    manager.enableDevice ("usb-1");

    devices.playIntoInput ("usb-1", juce::MidiMessage::noteOn (5, 60, (juce::uint8) 127));
    devices.playIntoInput ("usb-1", juce::MidiMessage::noteOn (5, 60, (juce::uint8) 0));
    devices.playIntoInput ("usb-1", juce::MidiMessage (0xe0, 0x00, 0x40));
    devices.playIntoInput ("usb-1", juce::MidiMessage::controllerEvent (2, 7, 99));
    devices.playIntoInput ("usb-1", juce::MidiMessage::channelPressureChange (3, 40));
    devices.playIntoInput ("usb-1", juce::MidiMessage::programChange (1, 4)); // dropped
    devices.playIntoInput ("usb-1", juce::MidiMessage::aftertouchChange (1, 60, 4)); // dropped

    EXPECT_TRUE (recorder.received.isEmpty()); // posted, not called on the device's thread
    runMessageLoop();

    EXPECT_EQ (recorder.received.joinIntoString (","),
               "note 60 1.00 on 5 [usb-1],note 60 0.00 off 5 [usb-1],pb 8192 1 [usb-1],cc 7 99 2 [usb-1],"
               "cp 40 3 [usb-1]");
}

TEST_F (MidiInputManagerTest, TheComputerKeyboardPlaysOnChannelOneWithoutADevice)
{
    MidiInputManager manager (settings);
    manager.addListener (&recorder);
    manager.enableDevice ("usb-1");

    manager.getKeyboardState().noteOn (9, 64, 0.5f);
    manager.getKeyboardState().noteOff (9, 64, 0.0f);
    EXPECT_EQ (recorder.received.joinIntoString (","), "note 64 0.50 on 1 [],note 64 0.00 off 1 []");

    // A device note shows on the keyboard, but reaches the listeners only once.
    recorder.received.clear();
    devices.playIntoInput ("usb-1", juce::MidiMessage::noteOn (5, 70, (juce::uint8) 100));
    EXPECT_TRUE (manager.getKeyboardState().isNoteOn (5, 70));
    runMessageLoop();
    EXPECT_EQ (recorder.received.size(), 1);
}

TEST_F (MidiInputManagerTest, EnablingAndDisablingWriteTheSettingsOnlyWhenTheyChangeSomething)
{
    MidiInputManager manager (settings);
    manager.enableDevice ("usb-1");
    EXPECT_TRUE (manager.isDeviceEnabled ("usb-1"));
    EXPECT_EQ (listedDevices().joinIntoString (","), "usb-1");

    settings.deleteFile();
    manager.enableDevice ("usb-1"); // already open
    manager.disableDevice ("usb-2"); // not open
    EXPECT_FALSE (settings.exists());
    EXPECT_EQ (devices.opensOf ("usb-1"), 1);

    manager.disableDevice ("usb-1");
    EXPECT_FALSE (manager.isDeviceEnabled ("usb-1"));
    EXPECT_TRUE (listedDevices().isEmpty());
    EXPECT_FALSE (devices.playIntoInput ("usb-1", juce::MidiMessage::noteOn (1, 60, 0.5f)));

    devices.refuseToOpen ("usb-2");
    manager.enableDevice ("usb-2");
    EXPECT_FALSE (manager.isDeviceEnabled ("usb-2"));
    EXPECT_FALSE (manager.isDeviceRemembered ("usb-2"));
}

TEST_F (MidiInputManagerTest, ADeviceThatDoesNotOpenAtStartStaysInTheSettings)
{
    writeSettings ("<MidiSettings baseOctave=\"4\" qwertyVelocity=\"0.5\"><EnabledDevices>"
                   "<Device identifier=\"usb-1\"/><Device identifier=\"gone\"/><Device identifier=\"\"/>"
                   "</EnabledDevices></MidiSettings>");

    {
        MidiInputManager manager (settings);
        EXPECT_TRUE (manager.isDeviceEnabled ("usb-1"));
        EXPECT_FALSE (manager.isDeviceEnabled ("gone"));
        EXPECT_TRUE (manager.isDeviceRemembered ("gone"));
        EXPECT_EQ (manager.getBaseOctave(), 4);
        EXPECT_FLOAT_EQ (manager.getQwertyVelocity(), 0.5f);

        manager.setBaseOctave (5); // writes the settings
        EXPECT_EQ (listedDevices().joinIntoString (","), "usb-1,gone");
    }

    devices.addInput ("gone");
    MidiInputManager nextStart (settings);
    EXPECT_TRUE (nextStart.isDeviceEnabled ("gone"));
    EXPECT_EQ (nextStart.getBaseOctave(), 5);
}

TEST_F (MidiInputManagerTest, OctaveAndVelocityAreClampedFromSettersAndFromTheFile)
{
    writeSettings ("<MidiSettings baseOctave=\"11\" qwertyVelocity=\"3.0\"/>");
    MidiInputManager manager (settings);
    EXPECT_EQ (manager.getBaseOctave(), 8);
    EXPECT_FLOAT_EQ (manager.getQwertyVelocity(), 1.0f);

    const std::pair<int, int> octaves[] = { { 11, 8 }, { -2, 0 }, { 3, 3 } };

    for (const auto& [set, stored] : octaves)
    {
        manager.setBaseOctave (set);
        EXPECT_EQ (manager.getBaseOctave(), stored);
    }

    manager.setQwertyVelocity (-1.0f);
    EXPECT_FLOAT_EQ (manager.getQwertyVelocity(), 0.0f);
}

TEST_F (MidiInputManagerTest, AnUnpluggedDeviceClosesAndTheOthersKeepTheirPlace)
{
    devices.addInput ("usb-3");
    MidiInputManager manager (settings);

    for (const auto* id : { "usb-1", "usb-2", "usb-3" })
        manager.enableDevice (id);

    devices.unplugInput ("usb-2");
    manager.pollDevices();
    EXPECT_TRUE (manager.isDeviceEnabled ("usb-1"));
    EXPECT_FALSE (manager.isDeviceEnabled ("usb-2"));
    EXPECT_TRUE (manager.isDeviceEnabled ("usb-3"));
    EXPECT_FALSE (devices.playIntoInput ("usb-2", juce::MidiMessage::noteOn (1, 60, 0.5f)));

    devices.addInput ("usb-2");
    manager.pollDevices();
    EXPECT_FALSE (manager.isDeviceEnabled ("usb-2")); // not reopened until enabled again
    EXPECT_TRUE (manager.isDeviceRemembered ("usb-2"));

    manager.enableDevice ("usb-2");
    EXPECT_EQ (listedDevices().joinIntoString (","), "usb-1,usb-2,usb-3");
}

TEST_F (MidiInputManagerTest, MessagesPostedBeforeTheManagerWentAreDropped)
{
    auto manager = std::make_unique<MidiInputManager> (settings);
    manager->addListener (&recorder);
    manager->enableDevice ("usb-1");
    devices.playIntoInput ("usb-1", juce::MidiMessage::noteOn (1, 60, 0.5f));
    manager.reset();
    runMessageLoop();
    EXPECT_TRUE (recorder.received.isEmpty());
}

} // namespace
} // namespace kalvo
