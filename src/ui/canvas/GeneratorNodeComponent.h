#pragma once

#include "ui/canvas/NodeComponent.h"

namespace kalvo
{

class Generator;

/** A Generator card: its scale and rhythm rules, the degree weights and the cycle progress. */
class GeneratorNodeComponent : public NodeComponent
{
public:
    explicit GeneratorNodeComponent (CompositionNode* node);

    void refreshFromNode() override;
    void paintBody (juce::Graphics&, juce::Rectangle<float> body) override;

private:
    Generator* const generator;
    double progress = 0.0;
    int sounding = 0;
    int previousSounding = 0;
};

} // namespace kalvo
