#pragma once

#include "composition/nodes/CompositionNode.h"

namespace kalvo
{

/** The container the canvas shows for a group (node type 12): it keeps the ids
    of the nodes inside it, in insertion order. Message thread only. */
class GroupNode : public CompositionNode
{
    KALVO_CLASS_TAG (GroupNode, CompositionNode)
public:
    GroupNode();

    /** Appends the id unless an equal one is present. */
    void addChild (const juce::String& childId);
    bool containsChild (const juce::String& childId) const;
    /** Removes every equal id, keeping the order of the others. */
    void removeChild (const juce::String& childId);
    const juce::StringArray& getChildIds() const noexcept { return childIds; }

    int getOutputType() const override { return portMidi; }
    int getInputType() const override { return portMidi; }
    int getActivityCount() const override { return 0; }
    void advance (double) override {}
    bool wantsClockSteps() const noexcept override { return false; }
    void reset() override {}
    juce::ValueTree saveState() const override;
    /** Every child of "Children" is read, whatever its type; empty ids are
        skipped, repeated ones stay. */
    void loadState (const juce::ValueTree& state) override;

private:
    juce::StringArray childIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupNode)
};

} // namespace kalvo
