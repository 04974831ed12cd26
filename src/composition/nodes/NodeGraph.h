#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace kalvo
{

class CompositionNode;
class MixerNode;

/** The node graph as its collaborators see it: the node list, the lock that
    every tick and every change of the list holds, the version that moves with
    each change, and the count of unsaved changes. The project implements it.

    Threads: getGraphLock, getGraphVersion and markChanged anywhere; getNodes
    and findNode on the message thread, or under the graph lock.
*/
class NodeGraph
{
public:
    virtual ~NodeGraph() = default;

    virtual juce::CriticalSection& getGraphLock() noexcept = 0;
    /** Moves on every change of the node list or a connection list. */
    virtual int getGraphVersion() const noexcept = 0;

    /** In list order. */
    virtual const std::vector<std::unique_ptr<CompositionNode>>& getNodes() const = 0;
    virtual CompositionNode* findNode (const juce::Uuid& id) const = 0;
    /** The first Mixer node, or null. */
    virtual MixerNode* findMixerNode() const = 0;

    /** Counts an edit the user may want to save. */
    virtual void markChanged() = 0;
};

} // namespace kalvo
