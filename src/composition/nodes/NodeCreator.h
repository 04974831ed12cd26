#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kalvo
{

class CompositionNode;

/** Puts new nodes into the graph, as the collaborators that build parts of a
    project see it: adopts a node, connects two nodes, and makes a node of a
    built-in instrument or effect with its track and plug-in. The project
    implements it.

    Threads: message thread only.
*/
class NodeCreator
{
public:
    virtual ~NodeCreator() = default;

    /** Takes ownership. The node, or null when it could not be added. */
    virtual CompositionNode* addNode (std::unique_ptr<CompositionNode> node) = 0;
    /** Adds both connection records (unless present), then wires them for playback. */
    virtual void connectNodes (CompositionNode* source, int sourcePort, CompositionNode* target, int targetPort) = 0;

    /** A node of a built-in instrument ("quadrel", "marzel", "tabora", "lirune", "dromko"),
        or null (and an error in the log), leaving no node and no track behind. */
    virtual CompositionNode* loadInternalPluginAsNode (const juce::String& type) = 0;
    /** The same for a built-in effect ("reverb", "delay", "eq", "compressor", "chorus",
        "phaser", "filter", "utility"). */
    virtual CompositionNode* loadInternalEffectAsNode (const juce::String& type) = 0;
    /** A built-in effect inserted into a plug-in node's own track, ahead of the track's
        volume and meter, as an effect node bound to that track (it plays what the
        track plays, with no routing of its own); null, and an error in the log,
        when the host has no track or the effect cannot be made. */
    virtual CompositionNode* insertInternalEffectAsNode (CompositionNode& host, const juce::String& type) = 0;
};

} // namespace kalvo
