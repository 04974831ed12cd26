#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <set>
#include <vector>

namespace kalvo
{

/** The node clipboard: a text held by the running process (not the system's
    clipboard). "KALVO_NODES\n" + the XML of a "KalvoClipboard" tree of node
    trees, or "KALVO_NODE\n" + the XML of one node tree. Message thread. */
struct NodeClipboard
{
    static constexpr const char* manyMarker = "KALVO_NODES\n";
    static constexpr const char* oneMarker = "KALVO_NODE\n";

    static void setText (const juce::String& text);
    static juce::String getText();

    /** Many nodes: each tree keeps only the connections whose target is in keptIds. */
    static juce::String makeManyText (const std::vector<juce::ValueTree>& nodeTrees,
                                      const std::set<juce::String>& keptIds);
    /** One node, without its connections. */
    static juce::String makeOneText (juce::ValueTree nodeTree);

    /** The "Nodes" tree a clipboard text creates nodes from; invalid for any other text.
        isSingle tells which form it was. */
    static juce::ValueTree parse (const juce::String& text, bool& isSingle);
};

} // namespace kalvo
