#pragma once

#include "ui/editors/NodeEditorPanel.h"

namespace kalvo
{

class MidiOutputNode;

/** The editor of a MIDI output node: its destination (a MIDI output device,
    or "Host (DAW)" while the project has a host sink), the channel its notes
    go out on, the beat clock switch and whether the destination is open.
    Every choice is one finished edit. Message thread. */
class MidiOutputEditorPanel : public NodeEditorPanel
{
public:
    static constexpr int hostItemId = 1000, fromNoteItemId = 17;

    explicit MidiOutputEditorPanel (CompositionNode* node);

    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override { return 176; }
    void resized() override;

    /** The host entry (with a host sink) and the system's output devices, the node's one selected. */
    void refreshDeviceList();
    /** Channel, clock and status from the node, without notifying. */
    void refreshFromNode();

    MidiOutputNode* getMidiOutput() const;

    juce::ComboBox& getDeviceBox() noexcept { return deviceBox; }
    juce::ComboBox& getChannelBox() noexcept { return channelBox; }
    juce::TextButton& getRefreshButton() noexcept { return refreshButton; }
    juce::ToggleButton& getClockToggle() noexcept { return clockToggle; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }

private:
    void fillDevices (const MidiOutputNode* node);
    void fillFrom (const MidiOutputNode& node);
    void deviceChosen();
    void channelChosen();
    void clockToggled();

    juce::Label deviceLabel { {}, "MIDI Device" }, channelLabel { {}, "Channel" }, statusLabel;
    juce::ComboBox deviceBox, channelBox;
    juce::TextButton refreshButton { "Refresh" };
    juce::ToggleButton clockToggle { "Send MIDI Clock" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOutputEditorPanel)
};

} // namespace kalvo
