#pragma once

#include "ui/modulation/SourceCardContext.h"

namespace kalvo
{

/** A card's chooser of a node: "(none)" (id 1), then the names of the nodes the
    list gave (ids 2, 3, ...), which it keeps for the ids. Message thread. */
class NodeChooser : public juce::ComboBox
{
public:
    NodeChooser() = default;

    /** Refills from the list (none when empty) and shows the stored node, "(none)" when it is
        not among them; no notification. */
    void fill (const std::function<SourceCardContext::NodeList()>& getNodes, const juce::String& storedNodeId);

    /** The chosen node's id; empty for "(none)" or no selection. */
    juce::String getSelectedNodeId() const;

private:
    SourceCardContext::NodeList nodes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeChooser)
};

class MeteredSource;

/** Points an audio-following source at the node chosen (empty for none): nothing when it is
    the node it follows; otherwise stores the id and, when the context hands out meters,
    swaps its meter for that node's (none when the node has none). */
void chooseInputNode (MeteredSource& source, const juce::String& nodeId, const SourceCardContext& context);

} // namespace kalvo
