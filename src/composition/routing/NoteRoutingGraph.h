#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace kalvo
{

class CompositionNode;
class Granular;
class GranularPlugin;
class ModulationMatrix;
class Slicer;
class SlicerPlugin;

/** What the note router needs of the graph it routes through: the node list
    and its lock and version, the plug-ins that play sample nodes' notes, and
    the modulation matrix whose envelopes notes trigger. The project implements
    it (it sits in a layer above the router).

    Threads: getGraphLock and getGraphVersion anywhere; the rest on the message
    thread, or under the graph lock.
*/
class NoteRoutingGraph
{
public:
    virtual ~NoteRoutingGraph() = default;

    virtual juce::CriticalSection& getGraphLock() noexcept = 0;
    /** Moves on every change of the node list or a connection list. */
    virtual int getGraphVersion() const noexcept = 0;

    /** In list order. */
    virtual const std::vector<std::unique_ptr<CompositionNode>>& getNodes() const = 0;
    virtual CompositionNode* findNode (const juce::Uuid& id) const = 0;

    /** The plug-in that plays the node's notes, or null. */
    virtual SlicerPlugin* findSlicerPlugin (const Slicer& node) const = 0;
    virtual GranularPlugin* findGranularPlugin (const Granular& node) const = 0;

    virtual ModulationMatrix& getModulationMatrix() = 0;
};

} // namespace kalvo
