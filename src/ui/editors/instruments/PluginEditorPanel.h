#pragma once

#include "ui/editors/NodeEditorPanel.h"

#include <functional>

namespace kalvo
{

class PluginNode;

/** The editor of a node that hosts an outside plug-in (VST3, LV2, CLAP): the
    node's gain and pan, a button that opens the plug-in's own window, and the
    switch that makes a MIDI-producing plug-in a MIDI effect.

    Keeps only the node's id (the base): a plug-in reloaded, a project loaded
    or an undo restored while the panel is shown leaves nothing dangling.
    Message thread only. */
class PluginEditorPanel : public NodeEditorPanel, private juce::Timer
{
public:
    static constexpr int preferredHeight = 164, preferredHeightWithToggle = 192;
    static constexpr int refreshHz = 15;

    explicit PluginEditorPanel (CompositionNode* node);
    ~PluginEditorPanel() override;

    /** Set by the owner: the MIDI-effect switch was applied to the node (its ports changed). */
    std::function<void (PluginNode*)> midiEffectToggled;

    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override;
    void resized() override;

    /** Applies the toggle's state to the node: a MIDI effect on a holding track, or back. */
    void applyMidiEffectToggle();
    /** Whether the MIDI-effect switch applies to the node: an outside plug-in that is an
        instrument or produces MIDI. */
    static bool midiEffectSwitchApplies (const PluginNode* node);

    /** One refresh as the 15 Hz timer runs it. */
    void refresh();

    juce::Slider& getGainSlider() noexcept { return gainSlider; }
    juce::Slider& getPanSlider() noexcept { return panSlider; }
    juce::TextButton& getOpenButton() noexcept { return openButton; }
    juce::ToggleButton& getMidiEffectToggle() noexcept { return midiEffectToggle; }

private:
    void timerCallback() override { refresh(); }
    PluginNode* getPluginNode() const;
    void setupControls();
    void refreshFromNode();
    void openPluginWindow();

    juce::Label gainLabel { {}, "Gain" }, panLabel { {}, "Pan" };
    juce::Slider gainSlider, panSlider;
    juce::TextButton openButton { "Open Plugin" };
    juce::ToggleButton midiEffectToggle { "Use as MIDI Effect" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditorPanel)
};

} // namespace kalvo
