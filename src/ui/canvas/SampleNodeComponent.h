#pragma once

#include "ui/canvas/NodeComponent.h"

namespace kalvo
{

/** The shared card of the sample sources (Waveform, Slicer, Granular): their
    audio view, "No Audio" while the node shows no audio. */
class SampleNodeComponent : public NodeComponent
{
public:
    explicit SampleNodeComponent (CompositionNode* node);

    int getNumOutputs() const override;
    void paintBody (juce::Graphics&, juce::Rectangle<float> body) override;
};

} // namespace kalvo
