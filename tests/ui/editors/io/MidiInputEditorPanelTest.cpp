/*
 * Checks the MIDI input panel against the node's device identifier and channel. The first test
 * writes the node's fields directly and opens a new panel for each case, to see how a setting is
 * worded and that opening neither alters nor reports it. The second goes the other way, from the
 * boxes to the node, then unplugs the chosen device and refreshes the list.
 */
#include "ui/editors/io/MidiInputEditorPanel.h"

#include "composition/io/MidiInputNode.h"
#include "editors/io/IoPanelFixture.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
using MidiInputPanel = IoPanelFixture;

TEST_F (MidiInputPanel, ShowsWhatTheNodeListensTo)
{
    struct Case
    {
        const char* device;
        int channel;
        const char* deviceText;
        const char* channelText;
        const char* status;
    };

    // Channel 0 is shown as "All" and an empty identifier as "All devices". The last identifier
    // matches no fake device, so the panel has to show a setting that its list can't offer.
    const Case cases[] = {
        { "", 0, "All devices", "All", "Receives from every device enabled in MIDI Settings." },
        { "keys-b", 16, "Keys B", "16", "Listening to this device only. It must also be enabled in MIDI Settings." },
        { "gone", 3, "(not connected)", "3",
          "This node's device is not connected. Its setting is kept, and notes resume when the device is "
          "plugged back in." },
    };

    // With two devices present, "Keys B" can only come from matching the identifier, not from
    // taking the first entry.
    devices.addInput ("keys-a", "Keys A");
    devices.addInput ("keys-b", "Keys B");
    auto* in = add<MidiInputNode>();

    for (const auto& c : cases)
    {
        in->midiDevice = c.device;
        in->midiChannel = c.channel;
        auto panel = open<MidiInputEditorPanel> (in);
        EXPECT_EQ (panel->getDeviceBox().getText(), c.deviceText) << c.device;
        EXPECT_EQ (panel->getChannelBox().getText(), c.channelText) << c.device;
        EXPECT_EQ (panel->getStatusLabel().getText(), c.status) << c.device;
        EXPECT_EQ (in->midiDevice, c.device); // opening keeps the setting
    }

    EXPECT_TRUE (changes.isEmpty());
}

TEST_F (MidiInputPanel, ChoosingADeviceAndChannelStoresThem)
{
    devices.addInput ("keys-a", "Keys A");
    auto* in = add<MidiInputNode>();
    auto panel = open<MidiInputEditorPanel> (in);
    EXPECT_EQ (itemTexts (panel->getDeviceBox()), juce::StringArray ({ "All devices", "Keys A" }));

    // Id 2 is the first device, after the "All devices" entry. Channel ids are one above the
    // channel, as "All" is channel 0: id 17 stores 16.
    choose (panel->getDeviceBox(), 2);
    choose (panel->getChannelBox(), 17);
    EXPECT_EQ (in->midiDevice, "keys-a");
    EXPECT_EQ (in->midiChannel, 16);
    EXPECT_TRUE (in->acceptsMessage (16, "keys-a"));
    EXPECT_FALSE (in->acceptsMessage (15, "keys-a"));

    // Unplugged, then refreshed: the setting stays and is shown as not connected.
    devices.unplugInput ("keys-a");
    // JUCE delivers triggerClick through the message queue, so the list is rebuilt only once the
    // messages are flushed.
    panel->getRefreshButton().triggerClick();
    flushMessages();
    EXPECT_EQ (itemTexts (panel->getDeviceBox()), juce::StringArray ({ "All devices", "(not connected) (off)" }));
    EXPECT_EQ (panel->getDeviceBox().getSelectedId(), MidiInputEditorPanel::notConnectedItemId);

    choose (panel->getDeviceBox(), MidiInputEditorPanel::allDevicesItemId);
    EXPECT_TRUE (in->midiDevice.isEmpty());
    // One commit for each of the three choices. The refresh in between adds none.
    EXPECT_EQ (changes, juce::StringArray ({ "commit", "commit", "commit" }));
}
} // namespace
