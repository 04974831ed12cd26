#pragma once

#include "composition/nodes/CompositionNode.h"
#include "composition/modulation/ModTarget.h"

namespace kalvo
{

/** A parameter of one of the project's nodes as a modulation target, "node
    id:parameter id". It hands modulation on as the parameter's modulation
    offset, taken from the parameter's own value, so that a base set from
    elsewhere (an automation curve) is heard as it is; while no route feeds it,
    the offset is 0.

    It knows its node by id and looks it up again whenever the project's graph
    version moved, so it never reaches a node that was deleted, however the
    node went (removal, a load, an undo). Threads: under the project's graph
    lock, which it takes itself (re-entrantly).
*/
class NodeParameterTarget : public ModTarget
{
public:
    /** The lookup the target resolves its node with, under the graph lock. */
    struct NodeLookup
    {
        juce::CriticalSection& graphLock;
        std::function<CompositionNode*(const juce::Uuid&)> findNode;
        std::function<int()> graphVersion;
    };

    NodeParameterTarget (std::shared_ptr<const NodeLookup> lookup, const CompositionNode& node,
                         const NodeParameter& parameter);
    ~NodeParameterTarget() override;

    void refreshBaseValue() noexcept override;

    const juce::Uuid nodeId;
    const juce::String paramId;

private:
    NodeParameter* resolveParameter() noexcept;

    std::shared_ptr<const NodeLookup> lookup;
    CompositionNode* node = nullptr;
    CompositionNode::ParameterHandle handle;
    int resolvedVersion = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeParameterTarget)
};

} // namespace kalvo
