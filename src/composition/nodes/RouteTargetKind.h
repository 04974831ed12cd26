#pragma once

namespace kalvo
{

/** How the project's note router delivers to a node that a connection reaches;
    each node class answers it through CompositionNode::getRouteTargetKind().
    The values are fixed; kinds whose node classes are not part of the graph
    yet are never produced. */
enum class RouteTargetKind : int
{
    plugin = 0,
    transformer = 1,
    groupPort = 2,
    splitter = 3,
    midiOut = 4,
    oscOut = 5,
    slicerQueue = 6,
    granularQueue = 7,
    none = 8
};

} // namespace kalvo
