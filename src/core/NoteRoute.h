#pragma once

#include <vector>

namespace kalvo
{

class CompositionNode;
class Pattern;
class Rhythm;
class PluginNode;
class Transformer;

/** How the note router delivers to a connection's target, decided once per
    graph version. The values are fixed; kinds whose node classes are not part
    of the graph yet are never produced. */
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

/** One output connection of a source, resolved. */
struct RouteTarget
{
    CompositionNode* node = nullptr;
    RouteTargetKind kind = RouteTargetKind::none;
    int sourcePort = 0, targetPort = 0;
    PluginNode* plugin = nullptr;
    Transformer* transformer = nullptr;
};

/** A source node with its typed views and resolved output connections, in the
    order of its output list. */
struct RouteEntry
{
    Pattern* pattern = nullptr;
    Rhythm* rhythm = nullptr;
    PluginNode* plugin = nullptr;
    std::vector<RouteTarget> targets;
};

} // namespace kalvo
