#pragma once

#include "composition/nodes/CompositionNode.h"

namespace kalvo
{

/** A group's exit point (node type 14): no state of its own; the project's
    router passes note events through it unchanged, port by port. */
class GroupOutputNode : public CompositionNode
{
    KALVO_CLASS_TAG (GroupOutputNode, CompositionNode)
public:
    GroupOutputNode() : CompositionNode (NodeType::groupOutput) { setName ("Group Output"); }

    int getOutputType() const override { return portMidi; }
    int getInputType() const override { return portMidi; }
    int getActivityCount() const override { return 0; }
    void advance (double) override {}
    bool wantsClockSteps() const noexcept override { return false; }
    void reset() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupOutputNode)
};

} // namespace kalvo
