/*
 * Lets the user choose which device and channel a MIDI input node listens to, and explains the
 * choice in a status line. fillDevices() asks the backend for the inputs and keeps them in
 * listedDevices, where fillFrom() then looks up the node's identifier, so the two run in that
 * order. A choice in a box is written to the node and reported as a finished edit. A device that
 * is missing from the list gets an entry of its own, which can be shown but not picked.
 */
#include "ui/editors/io/MidiInputEditorPanel.h"

#include "composition/io/MidiInputNode.h"
#include "engine/MidiDeviceBackend.h"
#include "ui/editors/io/IoPanelLook.h"

namespace kalvo
{

MidiInputEditorPanel::MidiInputEditorPanel (CompositionNode* node) : NodeEditorPanel (node)
{
    for (auto* label : { &deviceLabel, &channelLabel })
        iopanel::styleCaption (*label);

    iopanel::styleStatus (statusLabel);
    // Keeps the text from being squeezed horizontally, so the longer status sentences wrap within
    // their 36 pixel row instead.
    statusLabel.setMinimumHorizontalScale (1.0f);

    deviceBox.setTitle ("MIDI Input Device");
    refreshButton.setTitle ("Refresh Devices");
    channelBox.setTitle ("MIDI Channel");
    // Id 1 stands for the node's channel 0, which is all channels, and channel n has id n + 1:
    // channel 10 is id 11. Id 0 stays free for no selection.
    channelBox.addItem ("All", 1);

    for (int channel = 1; channel <= 16; ++channel)
        channelBox.addItem (juce::String (channel), channel + 1);

    for (auto* c : std::initializer_list<juce::Component*> { &deviceLabel, &deviceBox, &refreshButton, &channelLabel,
                                                             &channelBox, &statusLabel })
        addAndMakeVisible (c);

    deviceBox.onChange = [this] { deviceChosen(); };
    refreshButton.onClick = [this]
    {
        // Filling the list clears the selection, so the node has to be read again afterwards to
        // restore it and to update the status line.
        refreshDeviceList();
        refreshFromNode();
    };
    channelBox.onChange = [this] { channelChosen(); };

    const auto* typed = kindCast<MidiInputNode> (node);
    fillDevices (typed);

    if (typed != nullptr)
        fillFrom (*typed);
}

MidiInputNode* MidiInputEditorPanel::getMidiInput() const { return kindCast<MidiInputNode> (getNode()); }

void MidiInputEditorPanel::setNode (CompositionNode* node)
{
    NodeEditorPanel::setNode (node);
    refreshDeviceList();
    refreshFromNode();
}

void MidiInputEditorPanel::refreshDeviceList() { fillDevices (getMidiInput()); }

void MidiInputEditorPanel::fillDevices (const MidiInputNode* node)
{
    deviceBox.clear (juce::dontSendNotification);
    deviceBox.addItem ("All devices", allDevicesItemId);
    listedDevices = engine::MidiDeviceBackend::getCurrent().getAvailableInputs();
    bool found = false;

    for (int i = 0; i < listedDevices.size(); ++i)
    {
        // Id 1 belongs to "All devices", so the devices start at 2: the third one, at index 2, has
        // id 4.
        deviceBox.addItem (listedDevices[i].name, i + 2);
        found = found || (node != nullptr && listedDevices[i].identifier == node->midiDevice);
    }

    // An empty identifier means all devices and so cannot be missing. The added entry is disabled
    // for the user, but fillFrom() can still select it from code.
    if (node != nullptr && node->midiDevice.isNotEmpty() && ! found)
    {
        deviceBox.addItem ("(not connected)", notConnectedItemId);
        deviceBox.setItemEnabled (notConnectedItemId, false);
    }
}

void MidiInputEditorPanel::refreshFromNode()
{
    if (const auto* node = getMidiInput())
        fillFrom (*node);
}

void MidiInputEditorPanel::fillFrom (const MidiInputNode& node)
{
    // The stored channel is clamped first, so that a value outside 0 to 16 still selects an
    // existing item.
    channelBox.setSelectedId (juce::jlimit (0, 16, node.midiChannel) + 1, juce::dontSendNotification);

    if (node.midiDevice.isEmpty())
    {
        deviceBox.setSelectedId (allDevicesItemId, juce::dontSendNotification);
        statusLabel.setText ("Receives from every device enabled in MIDI Settings.", juce::dontSendNotification);
        return;
    }

    // 0 serves as "not found", as the ids of real devices begin at 2.
    int selected = 0;

    for (int i = 0; i < listedDevices.size(); ++i)
        if (listedDevices[i].identifier == node.midiDevice)
            selected = i + 2; // the last match wins

    if (selected != 0)
    {
        deviceBox.setSelectedId (selected, juce::dontSendNotification);
        statusLabel.setText ("Listening to this device only. It must also be enabled in MIDI Settings.",
                             juce::dontSendNotification);
    }
    else
    {
        deviceBox.setSelectedId (notConnectedItemId, juce::dontSendNotification);
        statusLabel.setText ("This node's device is not connected. Its setting is kept, and notes resume when the "
                             "device is plugged back in.",
                             juce::dontSendNotification);
    }
}

void MidiInputEditorPanel::deviceChosen()
{
    auto* node = getMidiInput();

    if (node == nullptr)
        return;

    const auto id = deviceBox.getSelectedId();

    if (id == allDevicesItemId)
    {
        // An empty identifier is how the node stores "all devices"; fillFrom() tests for the same.
        node->midiDevice = {};
    }
    else if (id >= 2 && id < notConnectedItemId)
    {
        // The list may have changed since the box was filled.
        const auto devices = engine::MidiDeviceBackend::getCurrent().getAvailableInputs();

        // If the list has become too short for the index, the node keeps its device, and the
        // refresh below puts the box back to it.
        if (id - 2 < devices.size())
            node->midiDevice = devices[id - 2].identifier;
    }

    refreshFromNode();

    if (onNodeChanged)
        onNodeChanged (true);
}

void MidiInputEditorPanel::channelChosen()
{
    auto* node = getMidiInput();

    if (node == nullptr)
        return;

    node->midiChannel = juce::jlimit (0, 16, channelBox.getSelectedId() - 1);

    if (onNodeChanged)
        onNodeChanged (true);
}

void MidiInputEditorPanel::resized()
{
    NodeEditorPanel::resized();
    auto area = getContentBounds().reduced (8, 4);

    auto row = iopanel::takeRow (area, 24, 6);
    deviceLabel.setBounds (row.removeFromLeft (80));
    // Cuts 64 pixels off the right end and gives the button the outer 60, which leaves a gap of 4
    // beside the box. In a row 400 wide the label takes 80, the box 256, the gap 4 and the button
    // 60.
    refreshButton.setBounds (row.removeFromRight (64).removeFromRight (60));
    deviceBox.setBounds (row);

    iopanel::placeCaptioned (iopanel::takeRow (area, 24, 8), channelLabel, 80, channelBox, 80);
    statusLabel.setBounds (iopanel::takeRow (area, 36));
}

} // namespace kalvo
