#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

class StepSequencerSource;

/** The bar editor of a step-sequencer source: a click or drag sets the step under
    the mouse (top +1, middle 0, bottom -1); the playing step is drawn solid.
    Polls the playing step at 20 Hz. Message thread; detach() before the source goes. */
class StepSeqGrid : public juce::Component, private juce::Timer
{
public:
    explicit StepSeqGrid (StepSequencerSource* source);
    ~StepSeqGrid() override;

    void setColour (juce::Colour);
    juce::Colour getColour() const noexcept { return colour; }
    /** Stops the timer and forgets the source. */
    void detach();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    void timerCallback() override;
    void setStepAt (juce::Point<float> position);

    StepSequencerSource* source = nullptr;
    juce::Colour colour { 0xFFFFFFFF };
    int lastStep = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSeqGrid)
};

} // namespace kalvo
