#pragma once

#include "audio/samples/GranularPlugin.h"
#include "audio/samples/SlicerPlugin.h"
#include "composition/nodes/RouteTargetKind.h"

#include <vector>

namespace kalvo
{

class CompositionNode;
class MidiOutputNode;
class MidiSplitterNode;
class OscOutputNode;
class Pattern;
class Rhythm;
class PluginNode;
class Transformer;
class Slicer;
class Granular;

/** One output connection of a source, resolved. */
struct RouteTarget
{
    CompositionNode* node = nullptr;
    RouteTargetKind kind = RouteTargetKind::none;
    int sourcePort = 0, targetPort = 0;
    PluginNode* plugin = nullptr;
    Transformer* transformer = nullptr;
    MidiSplitterNode* splitter = nullptr;
    MidiOutputNode* midiOut = nullptr;
    OscOutputNode* oscOut = nullptr;
    /** The slicer node and the plug-in its notes are queued into (kept alive by the table). */
    Slicer* slicer = nullptr;
    juce::ReferenceCountedObjectPtr<SlicerPlugin> slicerPlugin;
    Granular* granular = nullptr;
    juce::ReferenceCountedObjectPtr<GranularPlugin> granularPlugin;
};

/** A source node with its typed views and resolved output connections, in the
    order of its output list. */
struct RouteEntry
{
    Pattern* pattern = nullptr;
    Rhythm* rhythm = nullptr;
    PluginNode* plugin = nullptr;
    MidiSplitterNode* splitter = nullptr;
    std::vector<RouteTarget> targets;
};

} // namespace kalvo
