#pragma once

#include "ui/editors/NodeEditorPanel.h"

namespace kalvo
{

class Sequencer;

/** The editor of a Sequencer node: its 32 steps as an 8 by 4 grid (a click
    moves a step to the next state, a right click to the one before), the end
    mode, the jump step, Clear and whether a target is connected.

    Every edit goes through the node under the graph lock and is reported: a
    step, the end mode and Clear as one step each, the jump slider as a live
    change. The panel finds its node through its id each time. Message thread. */
class SequencerEditorPanel : public NodeEditorPanel
{
public:
    static constexpr int preferredHeight = 220, columns = 8, rows = 4;

    explicit SequencerEditorPanel (CompositionNode* node);
    ~SequencerEditorPanel() override;

    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override { return preferredHeight; }
    /** Repaints so that the current step follows playback. */
    void periodicRefresh() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Reads the controls from the node without notifying anyone. */
    void refreshFromNode();
    Sequencer* getSequencer() const;

    /** The step under a point of the panel, -1 outside the grid. */
    int stepAt (juce::Point<float> position) const;
    juce::Rectangle<float> getCellBounds (int step) const;
    /** The next state going forward (empty, 0 .. 15, empty) or back. */
    static int nextState (int state, bool forward);

    juce::ComboBox& getEndModeBox() noexcept { return endModeBox; }
    juce::Slider& getJumpSlider() noexcept { return jumpSlider; }
    juce::Label& getJumpLabel() noexcept { return jumpLabel; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }
    juce::Label& getTargetLabel() noexcept { return targetLabel; }
    juce::Rectangle<float> getGridArea() const noexcept { return gridArea; }

private:
    void reportChange (bool commit);

    juce::Label endModeLabel, jumpLabel, targetLabel;
    juce::ComboBox endModeBox;
    juce::Slider jumpSlider;
    juce::TextButton clearButton { "Clear" };
    juce::Rectangle<float> gridArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerEditorPanel)
};

} // namespace kalvo
