#pragma once

#include "ui/editors/NodeEditorPanel.h"

namespace kalvo
{

class MidiCCOutNode;

/** The editor of a MIDI CC output node: the controller number (the common
    controllers by name), the channel, the value and whether it is sent at every
    tick. While the modulation matrix moves the value, the slider follows the
    modulated value 15 times a second without changing the stored one.
    Message thread. */
class MidiCCOutEditorPanel : public NodeEditorPanel, private juce::Timer
{
public:
    static constexpr int followHz = 15;

    explicit MidiCCOutEditorPanel (CompositionNode* node);
    ~MidiCCOutEditorPanel() override;

    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override { return 196; }
    void resized() override;

    void refreshFromNode();
    /** One step of following the modulated value, as the timer runs it. */
    void timerCallback() override;

    /** The CC box's text for a controller number. */
    static juce::String controllerName (int number);

    MidiCCOutNode* getCCOut() const;

    juce::ComboBox& getCCBox() noexcept { return ccBox; }
    juce::ComboBox& getChannelBox() noexcept { return channelBox; }
    juce::Slider& getValueSlider() noexcept { return valueSlider; }
    juce::ToggleButton& getContinuousToggle() noexcept { return continuousToggle; }

private:
    void fillFrom (const MidiCCOutNode& node);
    void reportEdit (bool commit);

    juce::Label ccLabel { {}, "CC" }, channelLabel { {}, "Channel" }, valueLabel { {}, "Value" }, hintLabel;
    juce::ComboBox ccBox, channelBox;
    juce::Slider valueSlider;
    juce::ToggleButton continuousToggle { "Send every tick" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiCCOutEditorPanel)
};

} // namespace kalvo
