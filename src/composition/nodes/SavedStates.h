#pragma once

#include "composition/nodes/NodeStateList.h"
#include "composition/nodes/NodeTreeIds.h"

#include <juce_data_structures/juce_data_structures.h>

namespace kalvo
{

/** The "States" element that patterns and rhythms share: "activeState",
    "numStates" and one child per state whose "index" names its slot. */
namespace SavedStates
{
/** An empty "States" element for these states. */
template <typename State>
juce::ValueTree createStatesElement (const NodeStateList<State>& list)
{
    juce::ValueTree tree (NodeTreeIds::states);
    tree.setProperty (NodeTreeIds::activeState, list.getActiveIndex(), nullptr);
    tree.setProperty (NodeTreeIds::numStates, list.size(), nullptr);
    return tree;
}

/** Reads the node tree's "States" into the list: the count clamped to 1..16,
        the active index clamped into it, and every child, whatever its name, into
        the slot its "index" (default: its position) names when that is 0..15.
        Slots that no child names keep what they held. Without "States" (older
        files) the one state is read from the node tree itself. readState is
        called as readState (State&, const juce::ValueTree&). */
template <typename State, typename ReadState>
void load (NodeStateList<State>& list, const juce::ValueTree& nodeTree, ReadState&& readState)
{
    constexpr int maxStates = NodeStateList<State>::maxStates;

    std::vector<State> slots;
    for (int i = 0; i < maxStates; ++i)
        slots.push_back (i < list.size() ? list[i] : State());

    const auto statesTree = nodeTree.getChildWithName (NodeTreeIds::states);

    if (! statesTree.isValid())
    {
        readState (slots[0], nodeTree);
        slots.resize (1);
        list.replaceAll (std::move (slots), 0);
        return;
    }

    const auto count = juce::jlimit (1, maxStates, (int) statesTree.getProperty (NodeTreeIds::numStates, 1));
    const auto active = juce::jlimit (0, count - 1, (int) statesTree.getProperty (NodeTreeIds::activeState, 0));

    for (int i = 0; i < statesTree.getNumChildren(); ++i)
    {
        const auto child = statesTree.getChild (i);
        const auto slot = (int) child.getProperty (NodeTreeIds::index, i);

        if (slot >= 0 && slot < maxStates)
            readState (slots[(size_t) slot], child);
    }

    slots.resize ((size_t) count);
    list.replaceAll (std::move (slots), active);
}
}

} // namespace kalvo
