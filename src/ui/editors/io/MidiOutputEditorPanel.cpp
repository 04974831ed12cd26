/*
 * Edits where a MIDI output node sends its notes, on which channel, and whether it sends the
 * clock. fillDevices() builds the destination list and also selects the node's entry, while
 * fillFrom() covers the channel, the clock and the connection status. The handlers write a choice
 * to the node and report it as a finished edit. After a new destination the status is read again
 * first, since it depends on the destination just set.
 */
#include "ui/editors/io/MidiOutputEditorPanel.h"

#include "composition/io/MidiOutputNode.h"
#include "core/project/KalvoProject.h"
#include "engine/MidiDeviceBackend.h"
#include "ui/editors/io/IoPanelLook.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

MidiOutputEditorPanel::MidiOutputEditorPanel (CompositionNode* node) : NodeEditorPanel (node)
{
    for (auto* label : { &deviceLabel, &channelLabel })
        iopanel::styleCaption (*label);

    iopanel::styleStatus (statusLabel);

    deviceBox.setTitle ("MIDI Output Device");
    refreshButton.setTitle ("Refresh Devices");
    channelBox.setTitle ("MIDI Channel");
    // The node stores 0 for "From note", but a combo box cannot use id 0 for an item, so the entry
    // takes 17, the first id after the sixteen channels. Channels 1 to 16 are their own ids.
    channelBox.addItem ("From note", fromNoteItemId);

    for (int channel = 1; channel <= 16; ++channel)
        channelBox.addItem (juce::String (channel), channel);

    clockToggle.setTooltip ("Send MIDI beat clock (24 PPQN, Start/Stop/Continue, Song Position) on this device, "
                            "following Kalvo's tempo - drift included. Several outputs on one device share one "
                            "clock.");
    clockToggle.setTitle ("Send MIDI Clock");

    for (auto* c : std::initializer_list<juce::Component*> { &deviceLabel, &deviceBox, &refreshButton, &channelLabel,
                                                             &channelBox, &clockToggle, &statusLabel })
        addAndMakeVisible (c);

    deviceBox.onChange = [this] { deviceChosen(); };
    // The list alone is enough here, because fillDevices() restores the selection itself.
    refreshButton.onClick = [this] { refreshDeviceList(); };
    channelBox.onChange = [this] { channelChosen(); };
    clockToggle.onClick = [this] { clockToggled(); };

    const auto* typed = kindCast<MidiOutputNode> (node);
    fillDevices (typed);

    if (typed != nullptr)
        fillFrom (*typed);
}

MidiOutputNode* MidiOutputEditorPanel::getMidiOutput() const { return kindCast<MidiOutputNode> (getNode()); }

void MidiOutputEditorPanel::setNode (CompositionNode* node)
{
    NodeEditorPanel::setNode (node);
    refreshDeviceList();
    refreshFromNode();
}

void MidiOutputEditorPanel::refreshDeviceList() { fillDevices (getMidiOutput()); }

void MidiOutputEditorPanel::fillDevices (const MidiOutputNode* node)
{
    deviceBox.clear (juce::dontSendNotification);
    // Without a project, or without a host sink in it, the host is not offered as a destination.
    const bool hostEntry = project != nullptr && project->getIoNodeWiring().hasHostMidiSink();

    if (hostEntry)
        deviceBox.addItem ("Host (DAW)", hostItemId);

    const auto devices = engine::MidiDeviceBackend::getCurrent().getAvailableOutputs();

    // The id is the index in the backend's list plus one; deviceChosen() subtracts it again. The
    // host entry does not shift these numbers, as it has its own id, 1000.
    for (int i = 0; i < devices.size(); ++i)
        deviceBox.addItem (devices[i].name, i + 1);

    if (devices.isEmpty() && ! hostEntry)
    {
        // The placeholder borrows id 1, which is free while there are no devices. It is disabled,
        // and the box shows the same words with nothing selected.
        deviceBox.addItem ("(No devices found)", 1);
        deviceBox.setItemEnabled (1, false);
        deviceBox.setSelectedId (0, juce::dontSendNotification);
        deviceBox.setTextWhenNothingSelected ("(No devices found)");
        return;
    }

    deviceBox.setTextWhenNothingSelected ("Select a device...");
    int selected = 0;

    if (node != nullptr)
    {
        const auto identifier = node->getDeviceIdentifier();

        if (hostEntry && identifier == MidiOutputNode::hostIdentifier)
            selected = hostItemId;
        else
            for (int i = 0; i < devices.size() && selected == 0; ++i)
                if (devices[i].identifier == identifier)
                    selected = i + 1;
    }

    // Still 0 when nothing matched: the box then shows "Select a device...", while the node keeps
    // its identifier.
    deviceBox.setSelectedId (selected, juce::dontSendNotification);
}

void MidiOutputEditorPanel::refreshFromNode()
{
    if (const auto* node = getMidiOutput())
        fillFrom (*node);
}

void MidiOutputEditorPanel::fillFrom (const MidiOutputNode& node)
{
    // Undoes the mapping of channelChosen(): a stored 0 selects id 17, and a stored 10 selects id
    // 10.
    const auto channel = node.getMidiChannel();
    channelBox.setSelectedId (channel == 0 ? fromNoteItemId : channel, juce::dontSendNotification);
    clockToggle.setToggleState (node.getSendClock(), juce::dontSendNotification);

    // An open device, a song input queue, or "#host" with its sink.
    const bool connected = node.hasDestination();
    statusLabel.setText (connected ? "Connected" : "Disconnected", juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, connected ? KalvoTheme::success() : KalvoTheme::textDim());
}

void MidiOutputEditorPanel::deviceChosen()
{
    auto* node = getMidiOutput();
    const auto id = deviceBox.getSelectedId();

    if (node == nullptr)
        return;

    if (id == hostItemId)
    {
        node->setDeviceIdentifier (MidiOutputNode::hostIdentifier);
    }
    else
    {
        // The list may have changed since the box was filled.
        const auto devices = engine::MidiDeviceBackend::getCurrent().getAvailableOutputs();

        // Covers both no selection, which is id 0, and an index beyond the end of the list.
        // Neither changes the node, so no edit is reported.
        if (id < 1 || id - 1 >= devices.size())
            return;

        node->setDeviceIdentifier (devices[id - 1].identifier);
    }

    // Reads the connection status for the new destination before the edit is reported.
    refreshFromNode();

    if (onNodeChanged)
        onNodeChanged (true);
}

void MidiOutputEditorPanel::channelChosen()
{
    auto* node = getMidiOutput();

    if (node == nullptr)
        return;

    const auto id = channelBox.getSelectedId();
    // 17 has to be tested before the clamp, which would otherwise turn "From note" into channel
    // 16.
    node->setMidiChannel (id == fromNoteItemId ? 0 : juce::jlimit (0, 16, id));

    if (onNodeChanged)
        onNodeChanged (true);
}

void MidiOutputEditorPanel::clockToggled()
{
    auto* node = getMidiOutput();

    if (node == nullptr)
        return;

    node->setSendClock (clockToggle.getToggleState());

    if (onNodeChanged)
        onNodeChanged (true);
}

void MidiOutputEditorPanel::resized()
{
    NodeEditorPanel::resized();
    auto area = getContentBounds().reduced (8, 4);

    auto row = iopanel::takeRow (area, 24, 6);
    deviceLabel.setBounds (row.removeFromLeft (80));
    // Reserves 64 pixels for the gap and the button, and caps the box at 280. With 320 left after
    // the label the box gets 256; with 420 it gets 280 and the button follows right after it. The
    // inner limit keeps the width from going negative in a narrow panel.
    deviceBox.setBounds (row.removeFromLeft (juce::jmin (280, juce::jmax (0, row.getWidth() - 64))));
    row.removeFromLeft (4);
    refreshButton.setBounds (row.removeFromLeft (60));

    iopanel::placeCaptioned (iopanel::takeRow (area, 24, 6), channelLabel, 80, channelBox, 60);
    // Limits the toggle to 180 pixels, so a click in the empty rest of the row does not switch the
    // clock.
    clockToggle.setBounds (iopanel::takeRow (area, 24, 8).removeFromLeft (180));
    statusLabel.setBounds (iopanel::takeRow (area, 20));
}

} // namespace kalvo
