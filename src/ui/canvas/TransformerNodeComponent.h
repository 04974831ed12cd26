#pragma once

#include "ui/canvas/NodeComponent.h"

namespace kalvo
{

class Transformer;

/** A transformer card: the kind badge, the status line, an activity bar and,
    for the arpeggiator and the Euclidean rhythm, their step dots. */
class TransformerNodeComponent : public NodeComponent
{
public:
    /** "PROB", "ARP", ...; empty for kinds without a badge text. */
    static juce::String transformerBadgeText (const Transformer*);

    explicit TransformerNodeComponent (CompositionNode* node);

    int getNumInputs() const override;
    juce::Colour getNodeColour() const override;
    void refreshFromNode() override;
    void paintBody (juce::Graphics&, juce::Rectangle<float> body) override;

private:
    void paintStepDots (juce::Graphics&, juce::Rectangle<float> row);

    Transformer* const transformer;
    int activityCount = 0;
    bool enabled = true;
    juce::String statusText;
};

} // namespace kalvo
