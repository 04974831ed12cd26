#pragma once

#include "ui/canvas/NodeComponent.h"

namespace kalvo
{

class Sequencer;

/** A Sequencer card: its end mode and the 32 steps with their state letters. */
class SequencerNodeComponent : public NodeComponent
{
public:
    explicit SequencerNodeComponent (CompositionNode* node);

    int getNumInputs() const override { return 0; }
    juce::Colour getNodeColour() const override;
    void refreshFromNode() override;
    void paintBody (juce::Graphics&, juce::Rectangle<float> body) override;

private:
    Sequencer* const sequencer;
    int currentStep = -1;
};

} // namespace kalvo
