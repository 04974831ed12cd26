#pragma once

#include "ui/editors/NodeEditorPanel.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace kalvo
{

class MidiInputNode;

/** The editor of a MIDI input node: every enabled device or one device, all
    channels or one, and a line saying what the node listens to. A device the
    node names that is not plugged in stays its setting, shown as "(not
    connected)". Every choice is one finished edit. Message thread. */
class MidiInputEditorPanel : public NodeEditorPanel
{
public:
    static constexpr int allDevicesItemId = 1, notConnectedItemId = 900;

    explicit MidiInputEditorPanel (CompositionNode* node);

    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override { return 162; }
    void resized() override;

    void refreshDeviceList();
    void refreshFromNode();

    MidiInputNode* getMidiInput() const;

    juce::ComboBox& getDeviceBox() noexcept { return deviceBox; }
    juce::ComboBox& getChannelBox() noexcept { return channelBox; }
    juce::TextButton& getRefreshButton() noexcept { return refreshButton; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }

private:
    void fillDevices (const MidiInputNode* node);
    void fillFrom (const MidiInputNode& node);
    void deviceChosen();
    void channelChosen();

    juce::Label deviceLabel { {}, "MIDI Device" }, channelLabel { {}, "Channel" }, statusLabel;
    juce::ComboBox deviceBox, channelBox;
    juce::TextButton refreshButton { "Refresh" };
    juce::Array<juce::MidiDeviceInfo> listedDevices; // as the box shows them

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputEditorPanel)
};

} // namespace kalvo
