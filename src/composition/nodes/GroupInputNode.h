#pragma once

#include "composition/nodes/CompositionNode.h"

namespace kalvo
{

/** A group's entry point (node type 13): no state of its own; the project's
    router passes note events through it unchanged, port by port. */
class GroupInputNode : public CompositionNode
{
    KALVO_CLASS_TAG (GroupInputNode, CompositionNode)
public:
    GroupInputNode() : CompositionNode (NodeType::groupInput) { setName ("Group Input"); }

    int getOutputType() const override { return portMidi; }
    int getInputType() const override { return portMidi; }
    int getActivityCount() const override { return 0; }
    void advance (double) override {}
    bool wantsClockSteps() const noexcept override { return false; }
    void reset() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupInputNode)
};

} // namespace kalvo
