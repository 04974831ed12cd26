/*
 * Keeps the ids of a group's members and stores them in a "Children" container beside what the
 * base class saves. Saving and loading both run the base version first and then deal with that
 * container.
 */
#include "composition/nodes/GroupNode.h"

namespace kalvo
{

namespace
{
namespace ids
{
static const juce::Identifier children ("Children");
static const juce::Identifier child ("Child");
static const juce::Identifier id ("id");
}
}

GroupNode::GroupNode() : CompositionNode (NodeType::group) { setName ("Group"); }

void GroupNode::addChild (const juce::String& childId)
{
    // The comparison is case-sensitive: "a1" and "A1" count as two members.
    if (! childIds.contains (childId))
        childIds.add (childId);
}

bool GroupNode::containsChild (const juce::String& childId) const { return childIds.contains (childId); }

void GroupNode::removeChild (const juce::String& childId) { childIds.removeString (childId); }

juce::ValueTree GroupNode::saveState() const
{
    auto state = CompositionNode::saveState();
    juce::ValueTree children (ids::children);

    for (const auto& childId : childIds)
        children.appendChild (juce::ValueTree (ids::child, { { ids::id, childId } }), nullptr);

    state.appendChild (children, nullptr);
    return state;
}

void GroupNode::loadState (const juce::ValueTree& state)
{
    CompositionNode::loadState (state);
    // Loading replaces the list, so a tree without "Children" gives an empty group.
    childIds.clear();

    for (const auto& child : state.getChildWithName (ids::children))
        if (const auto childId = child.getProperty (ids::id).toString(); childId.isNotEmpty())
            childIds.add (childId);
}

} // namespace kalvo
