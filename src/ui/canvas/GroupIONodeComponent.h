#pragma once

#include "ui/canvas/NodeComponent.h"

namespace kalvo
{

/** A group's terminal as the user sees it inside the group: the input terminal
    (outside signals enter, outputs only) or the output terminal (signals leave,
    inputs only), with one port per port its connections use. */
class GroupIONodeComponent : public NodeComponent
{
public:
    explicit GroupIONodeComponent (CompositionNode* node);

    bool isInputTerminal() const noexcept { return inputTerminal; }
    /** 1 without a node; else the highest port its connections use + 1, at least 1. */
    int getPortCount() const;

    int getNumInputs() const override { return inputTerminal ? 0 : getPortCount(); }
    int getNumOutputs() const override { return inputTerminal ? getPortCount() : 0; }
    bool isOutputPortAvailable (int) const override { return true; }
    juce::Colour getNodeColour() const override;
    void refreshFromNode() override;
    void paintBody (juce::Graphics&, juce::Rectangle<float> body) override;

private:
    const bool inputTerminal;
};

} // namespace kalvo
