#pragma once

#include "ui/canvas/NodeComponent.h"
#include "composition/patterns/RhythmPlayhead.h"

namespace kalvo
{

class Rhythm;

/** A Rhythm card: the hits of its eight drum lanes and the playhead. */
class RhythmNodeComponent : public NodeComponent
{
public:
    explicit RhythmNodeComponent (CompositionNode* node);

    int getNumOutputs() const override;
    void refreshFromNode() override;
    void paintBody (juce::Graphics&, juce::Rectangle<float> body) override;

private:
    Rhythm* const rhythm;
    RhythmPlayhead playhead;
};

} // namespace kalvo
