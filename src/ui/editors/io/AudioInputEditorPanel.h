#pragma once

#include "ui/editors/NodeEditorPanel.h"

#include <functional>
#include <vector>

namespace kalvo
{

class AudioInputNode;

/** The editor of an audio input node: which input of the audio device feeds
    it, mono or not, and its gain. The panel does not bind the device: a new
    input or mono setting goes to onInputChanged, or without it to the
    window's actions, which re-bind the node's track. Message thread. */
class AudioInputEditorPanel : public NodeEditorPanel
{
public:
    explicit AudioInputEditorPanel (CompositionNode* node);

    /** The input or the mono flag changed; empty: the window's actions re-bind the node. */
    std::function<void (AudioInputNode*)> onInputChanged;

    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override { return 168; }
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The engine's wave inputs, once the node has a track. */
    void refreshDeviceList();
    void refreshFromNode();

    AudioInputNode* getAudioInput() const;

    juce::ComboBox& getInputBox() noexcept { return inputBox; }
    juce::ToggleButton& getMonoToggle() noexcept { return monoToggle; }
    juce::Slider& getGainSlider() noexcept { return gainSlider; }

private:
    void fillDevices (const AudioInputNode* node);
    void fillFrom (const AudioInputNode& node);
    void inputChosen();
    void inputChanged (AudioInputNode& node);

    juce::ComboBox inputBox;
    juce::Label inputLabel { {}, "Input" };
    juce::ToggleButton monoToggle { "Mono" };
    juce::Label gainLabel { {}, "Gain" };
    juce::Slider gainSlider;
    juce::Label hintLabel;
    std::vector<int> separators;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioInputEditorPanel)
};

} // namespace kalvo
