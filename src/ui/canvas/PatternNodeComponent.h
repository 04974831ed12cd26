#pragma once

#include "ui/canvas/NodeComponent.h"
#include "composition/patterns/LanePlayhead.h"

#include <array>

namespace kalvo
{

class Pattern;

/** A Pattern card: its notes as a small piano roll and the four lane playheads. */
class PatternNodeComponent : public NodeComponent
{
public:
    explicit PatternNodeComponent (CompositionNode* node);

    int getNumOutputs() const override;
    void refreshFromNode() override;
    void paintBody (juce::Graphics&, juce::Rectangle<float> body) override;

private:
    Pattern* const pattern;
    std::array<LanePlayhead, 4> lanes {};
};

} // namespace kalvo
