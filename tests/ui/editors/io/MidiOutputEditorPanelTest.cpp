/*
 * Checks the MIDI output panel with fake devices and with a host sink installed on the project's
 * node wiring. The tests follow a setting from the boxes to the node and, in one case, on to the
 * messages that playback sends. The sink decides whether the list has a host entry, so it is
 * installed before the panel opens. The rest covers reading a stored setting back and keeping one
 * whose device has gone.
 */
#include "ui/editors/io/MidiOutputEditorPanel.h"

#include "composition/io/MidiOutputNode.h"
#include "support/MidiTestHelpers.h"
#include "editors/io/IoPanelFixture.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
using MidiOutputPanel = IoPanelFixture;

TEST_F (MidiOutputPanel, TheDeviceListHasTheHostEntryOnlyWithAHostSink)
{
    struct Case
    {
        bool hostSink;
        bool device;
        juce::StringArray items;
        juce::String shown; // the selected text, or the text for no selection
    };

    // The node asks for the host in each case. Without a sink that setting has no entry, so
    // nothing is selected and the box falls back to its placeholder, which differs between a list
    // with devices and an empty one.
    const Case cases[] = {
        { true, true, { "Host (DAW)", "Synth A" }, "Host (DAW)" },
        { false, true, { "Synth A" }, "Select a device..." },
        { false, false, { "(No devices found) (off)" }, "(No devices found)" },
        { true, false, { "Host (DAW)" }, "Host (DAW)" },
    };

    auto* out = add<MidiOutputNode>();
    out->setDeviceIdentifier (MidiOutputNode::hostIdentifier);

    for (const auto& c : cases)
    {
        // The fake device list is shared by the cases, so each starts by emptying it.
        devices.state->outputs.clear();

        if (c.device)
            devices.addOutput ("synth-a", "Synth A");

        // An empty function takes the sink away again, which matters for the cases that follow one
        // with a sink.
        project.getIoNodeWiring().setHostMidiSink (
            c.hostSink ? IoNodeWiring::HostMidiSink ([] (const juce::MidiMessage&, double) {})
                       : IoNodeWiring::HostMidiSink());
        auto panel = open<MidiOutputEditorPanel> (out);
        auto& box = panel->getDeviceBox();
        EXPECT_EQ (itemTexts (box), c.items) << c.hostSink << c.device;
        // Id 0 is JUCE's "no selection". The box then draws its placeholder, which getText doesn't
        // return.
        EXPECT_EQ (box.getSelectedId() != 0 ? box.getText() : box.getTextWhenNothingSelected(), c.shown)
            << c.hostSink << c.device;
    }

    EXPECT_TRUE (changes.isEmpty()); // opening reports nothing
}

TEST_F (MidiOutputPanel, NotesGoToTheChosenHostSinkOnTheChosenChannel)
{
    std::vector<juce::MidiMessage> received;
    // The sink holds a reference to the local vector, while the project belongs to the fixture and
    // outlives this body.
    project.getIoNodeWiring().setHostMidiSink ([&] (const juce::MidiMessage& m, double) { received.push_back (m); });
    devices.addOutput ("synth-a", "Synth A");

    auto* out = add<MidiOutputNode>();
    // Starting on a real device makes the change to the host visible, and lets the end of the test
    // check that no note still goes to the old one.
    out->setDeviceIdentifier ("synth-a");
    project.connectNodes (addOneNotePattern (64), 0, out, 0);

    auto panel = open<MidiOutputEditorPanel> (out);
    EXPECT_EQ (panel->getDeviceBox().getText(), "Synth A");
    choose (panel->getDeviceBox(), MidiOutputEditorPanel::hostItemId);
    choose (panel->getChannelBox(), 3);
    EXPECT_EQ (out->getDeviceIdentifier(), MidiOutputNode::hostIdentifier);
    EXPECT_EQ (changes, juce::StringArray ({ "commit", "commit" }));
    EXPECT_EQ (panel->getStatusLabel().getText(), "Connected");

    project.startPlayback();
    // Leaves only what is sent from here on, without messages from the device choice or the start
    // itself.
    received.clear();
    playFor (800); // 120 BPM: the note sounds from 500 to 625 ms

    juce::StringArray notes;

    // Other kinds of message may reach the sink as well, and the test makes no claim about them.
    for (const auto& m : received)
        if (m.isNoteOnOrOff())
            notes.add (describe (m));

    // The pattern's note is on channel 1, so the 3 comes from the panel's channel box. Velocity
    // 1.0 becomes 127.
    EXPECT_EQ (notes, juce::StringArray ({ "on 3 64 127", "off 3 64" }));

    for (const auto& sent : devices.sentTo ("synth-a")) // the old device only hears its silencing
        EXPECT_FALSE (sent.message.isNoteOn()) << describe (sent.message);

    // Must come before the vector goes out of scope, or the project would keep a sink that writes
    // to a destroyed object.
    project.getIoNodeWiring().setHostMidiSink ({});
}

TEST_F (MidiOutputPanel, FromNoteStoresChannelZeroAndReadsBack)
{
    auto* out = add<MidiOutputNode>();
    // A channel other than 0 to begin with, so that the 0 stored below must come from the choice.
    out->setMidiChannel (5);
    auto panel = open<MidiOutputEditorPanel> (out);
    EXPECT_EQ (panel->getChannelBox().getText(), "5");

    choose (panel->getChannelBox(), MidiOutputEditorPanel::fromNoteItemId);
    EXPECT_EQ (out->getMidiChannel(), 0);

    auto reopened = open<MidiOutputEditorPanel> (out);
    EXPECT_EQ (reopened->getChannelBox().getText(), "From note");
}

TEST_F (MidiOutputPanel, AnUnpluggedDeviceStaysTheSettingAndRefreshLeavesTheStatus)
{
    devices.addOutput ("synth-a", "Synth A");
    devices.addOutput ("synth-b", "Synth B");
    auto* out = add<MidiOutputNode>();
    auto panel = open<MidiOutputEditorPanel> (out);

    // No host sink is installed, so the ids count the devices alone and 2 is Synth B.
    choose (panel->getDeviceBox(), 2);
    EXPECT_EQ (out->getDeviceIdentifier(), "synth-b");
    EXPECT_EQ (panel->getStatusLabel().getText(), "Connected");

    // Chosen from a list that has since lost the entry: nothing changes.
    devices.state->outputs.remove (1);
    // Drops the commit of the first choice, so that the check below sees later reports only.
    changes.clear();
    choose (panel->getDeviceBox(), 2);
    EXPECT_EQ (out->getDeviceIdentifier(), "synth-b");
    EXPECT_TRUE (changes.isEmpty());

    panel->getRefreshButton().triggerClick();
    flushMessages();
    // The refreshed list has no entry for the stored device, so the box selects nothing, although
    // the node keeps the identifier.
    EXPECT_EQ (panel->getDeviceBox().getSelectedId(), 0);
    EXPECT_EQ (panel->getDeviceBox().getTextWhenNothingSelected(), "Select a device...");
    EXPECT_EQ (panel->getStatusLabel().getText(), "Connected"); // until a device is chosen or the panel reopens
    EXPECT_EQ (out->getDeviceIdentifier(), "synth-b");
}

TEST_F (MidiOutputPanel, TheClockToggleSetsTheNode)
{
    auto* out = add<MidiOutputNode>();
    auto panel = open<MidiOutputEditorPanel> (out);
    panel->getClockToggle().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (out->getSendClock());
    EXPECT_EQ (changes, juce::StringArray ("commit"));
}
} // namespace
