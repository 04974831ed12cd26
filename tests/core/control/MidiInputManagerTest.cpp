/*
 * Runs a MidiInputManager against fake devices and a settings file in a temporary folder. Device
 * messages enter on the device's thread, wait in a bounded queue and reach the listeners when the
 * message loop runs; computer keyboard notes reach them at once. The manager reads the settings
 * and opens the listed devices while it is constructed, so each test prepares devices and file
 * first and creates the manager itself. Recorder turns every callback into one line of text, so
 * that order, channel and device are compared together.
 */
#include "core/control/MidiInputManager.h"
#include "support/AllocationCounter.h"
#include "support/ChildProcessHelpers.h"
#include "support/MessageLoopWaits.h"
#include "support/FakeMidiDevices.h"
#include "support/HostileXml.h"

#include <gtest/gtest.h>

#include <thread>

namespace kalvo
{
namespace
{

// Each line holds the kind, the data, the channel and the device in brackets. Empty brackets mean
// that the note came from the computer keyboard.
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

/** The device threads post what they receive: run it. */
void runMessageLoop() { test::flushMessages(); }

class MidiInputManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the name of the folder exists so far; without the folder itself the settings could
        // not be written.
        folder.createDirectory();
        devices.addInput ("usb-1", "Keys");
        devices.addInput ("usb-2", "Pads");
    }

    void TearDown() override { folder.deleteRecursively(); }

    void writeSettings (const juce::String& xml) { settings.replaceWithText (xml); }

    // Reads the file itself, not the manager's memory, so it shows what the next start would find.
    // A file that is absent or does not parse, or one without a device list, gives an empty
    // result.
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
    // Built from folder, so it has to be declared after it.
    juce::File settings = folder.getChildFile ("midi_settings.xml");
    Recorder recorder;
};

TEST_F (MidiInputManagerTest, DeviceMessagesReachTheListenersOnceWithTheirChannelAndDevice)
{
    MidiInputManager manager (settings);
    manager.addListener (&recorder);
    manager.enableDevice ("usb-1");

    devices.playIntoInput ("usb-1", juce::MidiMessage::noteOn (5, 60, (juce::uint8) 127));
    // A note on with velocity 0 counts as a note off, as MIDI defines it, and arrives as "off"
    // with 0.00.
    devices.playIntoInput ("usb-1", juce::MidiMessage::noteOn (5, 60, (juce::uint8) 0));
    // Raw bytes of a pitch wheel message on channel 1. The two data bytes hold seven bits each,
    // low one first: 0 + 64 * 128 = 8192, the centre.
    devices.playIntoInput ("usb-1", juce::MidiMessage (0xe0, 0x00, 0x40));
    devices.playIntoInput ("usb-1", juce::MidiMessage::controllerEvent (2, 7, 99));
    devices.playIntoInput ("usb-1", juce::MidiMessage::channelPressureChange (3, 40));
    devices.playIntoInput ("usb-1", juce::MidiMessage::programChange (1, 4)); // dropped
    devices.playIntoInput ("usb-1", juce::MidiMessage::aftertouchChange (1, 60, 4)); // dropped

    EXPECT_TRUE (recorder.received.isEmpty()); // posted, not called on the device's thread
    runMessageLoop();

    // Five of the seven messages arrive, in the order they were played.
    EXPECT_EQ (recorder.received.joinIntoString (","),
               "note 60 1.00 on 5 [usb-1],note 60 0.00 off 5 [usb-1],pb 8192 1 [usb-1],cc 7 99 2 [usb-1],"
               "cp 40 3 [usb-1]");
}

TEST_F (MidiInputManagerTest, DeviceThreadsHandMessagesOverWithoutAllocatingAndAFloodIsCutAtTheQueue)
{
    MidiInputManager manager (settings);
    manager.addListener (&recorder);

    struct Case
    {
        const char* name;
        int messages;
        int delivered;
    };

    constexpr auto capacity = (int) MidiInputManager::deliveryQueueCapacity;
    // The second case sends 50 more than fit. Nothing takes messages out while the device thread
    // runs, because this thread, which would run the message loop, waits in join().
    const Case cases[] = { { "a few", 40, 40 }, { "more than the queue holds", capacity + 50, capacity } };
    // Made beforehand, since turning a literal into a juce::String inside the counted stretch
    // would allocate.
    const juce::String device ("usb-1");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        recorder.received.clear();
        // All messages are built before the counting starts, so that the growth of this vector is
        // not counted.
        std::vector<juce::MidiMessage> played;

        for (int i = 0; i < c.messages; ++i)
            played.push_back (i % 2 == 0 ? juce::MidiMessage::controllerEvent (1, 7, i % 128)
                                         : juce::MidiMessage::noteOn (2, i % 128, (juce::uint8) 100));

        // Starts at -1, so that 0 can only come from the thread having counted.
        std::int64_t allocations = -1;
        std::thread deviceThread (
            [&]
            {
                // Counting covers only the calls to the manager: it is armed last and disarmed
                // first, and only this thread takes part.
                test::AllocationCounter::reset();
                test::AllocationCounter::setCountingOnThisThread (true);
                test::AllocationCounter::arm (true);

                for (const auto& m : played)
                    manager.handleIncomingMidiMessage (device, m);

                test::AllocationCounter::arm (false);
                test::AllocationCounter::setCountingOnThisThread (false);
                allocations = test::AllocationCounter::getAllocations();
            });
        // The join also makes the thread's write to allocations visible here.
        deviceThread.join();

        EXPECT_EQ (allocations, 0);
        EXPECT_TRUE (recorder.received.isEmpty()) << "handed to the message thread";

        ASSERT_TRUE (test::pumpUntil ([&] { return recorder.received.size() >= c.delivered; }));
        // One more run of the loop, so that messages beyond the expected number would still arrive
        // and fail the next check.
        runMessageLoop();
        ASSERT_EQ (recorder.received.size(), c.delivered);
        EXPECT_EQ (recorder.received[0], "cc 7 0 1 [usb-1]");
        EXPECT_EQ (recorder.received[1], "note 1 0.79 on 2 [usb-1]");
        // When the queue is full the newest messages are lost, so the last one delivered is at
        // position delivered - 1. For 40 that is 39, an odd position: "note 39", with velocity 100
        // / 127 = 0.79.
        EXPECT_EQ (recorder.received[c.delivered - 1],
                   c.delivered % 2 == 0 ? "note " + juce::String ((c.delivered - 1) % 128) + " 0.79 on 2 [usb-1]"
                                        : "cc 7 " + juce::String ((c.delivered - 1) % 128) + " 1 [usb-1]");
    }
}

TEST_F (MidiInputManagerTest, TheComputerKeyboardPlaysOnChannelOneWithoutADevice)
{
    MidiInputManager manager (settings);
    manager.addListener (&recorder);
    manager.enableDevice ("usb-1");

    // Played on channel 9 but reported on channel 1 with an empty device, and before any message
    // loop has run.
    manager.getKeyboardState().noteOn (9, 64, 0.5f);
    manager.getKeyboardState().noteOff (9, 64, 0.0f);
    EXPECT_EQ (recorder.received.joinIntoString (","), "note 64 0.50 on 1 [],note 64 0.00 off 1 []");

    // A device note shows on the keyboard, but reaches the listeners only once.
    recorder.received.clear();
    devices.playIntoInput ("usb-1", juce::MidiMessage::noteOn (5, 70, (juce::uint8) 100));
    // The keyboard state follows the device at once and keeps its channel 5; only the listeners
    // wait for the loop.
    EXPECT_TRUE (manager.getKeyboardState().isNoteOn (5, 70));
    runMessageLoop();
    // A second entry would mean that the keyboard state had reported the device's note as one of
    // its own.
    EXPECT_EQ (recorder.received.size(), 1);
}

TEST_F (MidiInputManagerTest, EnablingAndDisablingWriteTheSettingsOnlyWhenTheyChangeSomething)
{
    MidiInputManager manager (settings);
    manager.enableDevice ("usb-1");
    EXPECT_TRUE (manager.isDeviceEnabled ("usb-1"));
    EXPECT_EQ (listedDevices().joinIntoString (","), "usb-1");

    // With the file gone, a save by either of the next two calls would bring it back and be seen.
    settings.deleteFile();
    manager.enableDevice ("usb-1"); // already open
    manager.disableDevice ("usb-2"); // not open
    EXPECT_FALSE (settings.exists());
    EXPECT_EQ (devices.opensOf ("usb-1"), 1);

    manager.disableDevice ("usb-1");
    EXPECT_FALSE (manager.isDeviceEnabled ("usb-1"));
    EXPECT_TRUE (listedDevices().isEmpty());
    // The fake device returns false when nobody has the input open, so closing did reach the
    // device.
    EXPECT_FALSE (devices.playIntoInput ("usb-1", juce::MidiMessage::noteOn (1, 60, 0.5f)));

    devices.refuseToOpen ("usb-2");
    manager.enableDevice ("usb-2");
    EXPECT_FALSE (manager.isDeviceEnabled ("usb-2"));
    // A device that refuses to open when the user enables it is not remembered, unlike one that
    // was already in the settings at start.
    EXPECT_FALSE (manager.isDeviceRemembered ("usb-2"));
}

TEST_F (MidiInputManagerTest, ADeviceThatDoesNotOpenAtStartStaysInTheSettings)
{
    // One device is present, one is missing and one has an empty identifier, which is dropped: it
    // does not come back when the settings are written.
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

        // Any save writes the whole file, so the missing device has to be in the remembered list
        // or this call would erase it.
        manager.setBaseOctave (5); // writes the settings
        EXPECT_EQ (listedDevices().joinIntoString (","), "usb-1,gone");
    }

    // The device appears between the two managers, and the second opens it from the settings
    // without a call to enableDevice.
    devices.addInput ("gone");
    MidiInputManager nextStart (settings);
    EXPECT_TRUE (nextStart.isDeviceEnabled ("gone"));
    EXPECT_EQ (nextStart.getBaseOctave(), 5);
}

TEST_F (MidiInputManagerTest, OctaveAndVelocityAreClampedFromSettersAndFromTheFile)
{
    writeSettings ("<MidiSettings baseOctave=\"11\" qwertyVelocity=\"3.0\"/>");
    MidiInputManager manager (settings);
    // The octave runs from 0 to 8 and the velocity from 0 to 1; a file gets the same limits as the
    // setters.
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

TEST_F (MidiInputManagerTest, ASettingsFileTheXmlParserCannotSafelyReadLeavesTheDefaults)
{
    for (const auto& document : test::hostileXmlDocuments ("MidiSettings", "baseOctave=\"7\" qwertyVelocity=\"0.2\""))
    {
        SCOPED_TRACE (document.name);
        writeSettings (document.text);
        // Shared, like the copied file, because the load may still be running when the wait gives
        // up; it must not then write into a frame that has ended.
        auto read = std::make_shared<std::pair<int, float>>();
        ASSERT_TRUE (test::returnsWithin (test::childProcessWaitMs,
                                          [file = settings, read]
                                          {
                                              MidiInputManager manager (file);
                                              *read = { manager.getBaseOctave(), manager.getQwertyVelocity() };
                                          }));
        // The defaults have to come back exactly, with nothing taken from a document that was read
        // halfway.
        EXPECT_EQ (read->first, MidiInputManager::defaultBaseOctave);
        EXPECT_EQ (read->second, MidiInputManager::defaultQwertyVelocity);
    }
}

TEST_F (MidiInputManagerTest, AnUnpluggedDeviceClosesAndTheOthersKeepTheirPlace)
{
    devices.addInput ("usb-3");
    MidiInputManager manager (settings);

    for (const auto* id : { "usb-1", "usb-2", "usb-3" })
        manager.enableDevice (id);

    // The middle one of three goes, so a mistake in removing it from the list would hit a
    // neighbour.
    devices.unplugInput ("usb-2");
    // The manager learns of a device that went or came when it polls.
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
    // usb-2 kept its place in the remembered list while it was away; an entry added anew would
    // stand last.
    EXPECT_EQ (listedDevices().joinIntoString (","), "usb-1,usb-2,usb-3");
}

TEST_F (MidiInputManagerTest, MessagesPostedBeforeTheManagerWentAreDropped)
{
    auto manager = std::make_unique<MidiInputManager> (settings);
    manager->addListener (&recorder);
    manager->enableDevice ("usb-1");
    devices.playIntoInput ("usb-1", juce::MidiMessage::noteOn (1, 60, 0.5f));
    // The message is still waiting when the manager goes. Running the loop afterwards must neither
    // use the dead manager nor call the listener.
    manager.reset();
    runMessageLoop();
    EXPECT_TRUE (recorder.received.isEmpty());
}

} // namespace
} // namespace kalvo
