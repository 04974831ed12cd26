/*
 * Saves and restores the node's mode and the texts of its states. Compiled patterns, errors and
 * step counts are not written; loading compiles each text again. Both directions hold the graph
 * lock and then the pending lock, which guards the texts.
 */
#include "composition/generators/LiveCode.h"

#include "composition/nodes/NodeTreeIds.h"
#include "composition/nodes/SavedStates.h"

namespace kalvo
{

namespace LiveCodeIds
{
using namespace NodeTreeIds;
static const juce::Identifier liveCodeMode ("liveCodeMode");
static const juce::Identifier text ("text");
}

juce::ValueTree LiveCode::saveState() const
{
    const ScopedGraphLock sl (*this);
    auto tree = CompositionNode::saveState();
    tree.setProperty (LiveCodeIds::nodeType, "LiveCode", nullptr);
    tree.setProperty (LiveCodeIds::liveCodeMode, liveCodeMode.load(), nullptr);

    auto statesTree = SavedStates::createStatesElement (states);
    const juce::SpinLock::ScopedLockType pending (pendingLock);

    for (int i = 0; i < states.size(); ++i)
    {
        juce::ValueTree stateTree (LiveCodeIds::state);
        stateTree.setProperty (LiveCodeIds::index, i, nullptr);
        stateTree.setProperty (LiveCodeIds::text, states[i].text, nullptr);
        statesTree.appendChild (stateTree, nullptr);
    }

    tree.appendChild (statesTree, nullptr);
    return tree;
}

void LiveCode::loadState (const juce::ValueTree& tree)
{
    const ScopedGraphLock sl (*this);
    CompositionNode::loadState (tree);
    // A missing mode loads as notes, and a number out of range goes to the nearest mode.
    liveCodeMode =
        juce::jlimit ((int) notesMode, (int) slicesMode, (int) tree.getProperty (LiveCodeIds::liveCodeMode, 0));

    // A tree without a states element leaves the present states, and an edit waiting for them, as
    // they are.
    if (! tree.getChildWithName (LiveCodeIds::states).isValid())
        return;

    const juce::SpinLock::ScopedLockType pending (pendingLock);

    SavedStates::load (states, tree,
                       [] (LiveCodeState& state, const juce::ValueTree& child)
                       {
                           // A missing text reads as empty and compiles to a valid state that
                           // plays nothing.
                           state.text = child.getProperty (LiveCodeIds::text).toString();
                           compileState (state);
                       });

    // Whatever waited for the old states does not belong to the loaded ones.
    pendingPattern = nullptr;
    pendingReady = false;
}

} // namespace kalvo
