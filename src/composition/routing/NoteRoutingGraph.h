#pragma once

#include "composition/nodes/NodeGraph.h"

namespace kalvo
{

class Granular;
class GranularPlugin;
class ModulationMatrix;
class Slicer;
class SlicerPlugin;

/** What the note router needs of the graph it routes through: the graph, the
    plug-ins that play sample nodes' notes, and the modulation matrix whose
    envelopes notes trigger. The project implements it (it sits in a layer above
    the router).

    Threads: as NodeGraph; the rest on the message thread, or under the graph lock.
*/
class NoteRoutingGraph : public NodeGraph
{
public:
    /** The plug-in that plays the node's notes, or null. */
    virtual SlicerPlugin* findSlicerPlugin (const Slicer& node) const = 0;
    virtual GranularPlugin* findGranularPlugin (const Granular& node) const = 0;

    virtual ModulationMatrix& getModulationMatrix() = 0;
};

} // namespace kalvo
