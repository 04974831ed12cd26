#include "ui/canvas/SampleNodeComponent.h"
#include "ui/canvas/NodeBodyText.h"

namespace kalvo
{

SampleNodeComponent::SampleNodeComponent (CompositionNode* n) : NodeComponent (n) { setSize (160, 110); }

int SampleNodeComponent::getNumOutputs() const
{
    return node != nullptr ? juce::jmax (1, countPortsInUse (*node, true)) : 1;
}

void SampleNodeComponent::paintBody (juce::Graphics& g, juce::Rectangle<float> body)
{
    drawPlaceholder (g, body, "No Audio");
}

} // namespace kalvo
