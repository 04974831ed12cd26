/*
 * Fills a combo box from a node list and passes the choice on to an audio-following source. Entry
 * 1 stands for no node and nodes[k] gets item id k + 2, so the kept list can turn a selection back
 * into a node id.
 */
#include "ui/modulation/NodeChooser.h"

#include "composition/modulation/MeteredSource.h"

namespace kalvo
{

void NodeChooser::fill (const std::function<SourceCardContext::NodeList()>& getNodes, const juce::String& storedNodeId)
{
    clear (juce::dontSendNotification);
    nodes.clear();
    addItem ("(none)", 1);
    if (getNodes)
        nodes = getNodes();

    int selectedId = 1;
    for (size_t k = 0; k < nodes.size(); ++k)
    {
        addItem (nodes[k].second, (int) k + 2);
        if (storedNodeId.isNotEmpty() && nodes[k].first == storedNodeId)
            selectedId = (int) k + 2;
    }
    setSelectedId (selectedId, juce::dontSendNotification);
}

juce::String NodeChooser::getSelectedNodeId() const
{
    const auto index = getSelectedItemIndex();
    // Item index 1 is nodes[0]; index 0 ("(none)") and -1 (no selection) both give an empty id.
    return index >= 1 && index - 1 < (int) nodes.size() ? nodes[(size_t) index - 1].first : juce::String();
}

void chooseInputNode (MeteredSource& source, const juce::String& nodeId, const SourceCardContext& context)
{
    if (nodeId == source.getInputNodeId())
        return;
    source.setInputNodeId (nodeId);
    if (! context.getTrackLevelMeasurer)
        return;
    // Detached before the lookup, so a node without a meter doesn't leave the former node's meter
    // in place.
    source.detachMeter();
    if (auto meter = context.getTrackLevelMeasurer (nodeId))
        source.attachMeter (std::move (meter));
}

} // namespace kalvo
