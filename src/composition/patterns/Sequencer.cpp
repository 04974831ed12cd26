/*
 * Holds a row of 32 steps, each naming a state of a target node or nothing, and a position that
 * walks along it. The walk covers the leading run of filled steps; what happens after the last of
 * them depends on endMode. Editing, saving and loading take the graph lock, and steps travel
 * through the value tree as one comma-separated text.
 */
#include "composition/patterns/Sequencer.h"

#include "composition/nodes/NodeTreeIds.h"
#include "composition/nodes/NodeType.h"
#include "base/SavedValues.h"

namespace kalvo
{

Sequencer::Sequencer() : CompositionNode (NodeType::sequencer)
{
    steps.fill (emptyStep);
    setName ("Sequencer");
}

int Sequencer::getStep (int index) const
{
    return juce::isPositiveAndBelow (index, numSteps) ? steps[(size_t) index] : emptyStep;
}

void Sequencer::setStep (int index, int stateIndex)
{
    if (! juce::isPositiveAndBelow (index, numSteps))
        return;

    const ScopedGraphLock lock (*this);
    // Any negative state index becomes an empty step, and 20 with 16 states becomes 15.
    steps[(size_t) index] = juce::jlimit (emptyStep, maxStates - 1, stateIndex);
}

void Sequencer::clearSteps()
{
    const ScopedGraphLock lock (*this);
    steps.fill (emptyStep);
    position = 0;
    stopped = false;
}

bool Sequencer::isStepValid (int index) const
{
    if (! juce::isPositiveAndBelow (index, numSteps))
        return true;

    const int step = steps[(size_t) index];
    // Read once so that both tests below see the same count. A count of 0 or less means it is not
    // known, and then no step is reported as invalid.
    const int count = targetStateCount.load();
    return step < 0 || count <= 0 || step < count;
}

int Sequencer::getSequenceLength() const
{
    // Steps 2, 0, -1, 5 give length 2: the filled step after the gap is not part of the sequence.
    int length = 0;
    while (length < numSteps && steps[(size_t) length] >= 0)
        ++length;
    return length;
}

void Sequencer::advanceStep()
{
    if (stopped)
        return;

    // Counted anew at each advance, so steps edited during playback take effect at the next one.
    const int length = getSequenceLength();
    if (length == 0)
        return;

    const int next = position + 1;
    if (next < length)
    {
        position = next;
        return;
    }

    // Reached after the last filled step. Holding leaves the position there and sets stopped,
    // which makes later calls return early until reset or clearSteps. A jump target is kept inside
    // the sequence: with length 4, target 9 gives step 3 and a negative one step 0.
    switch (endMode)
    {
        case loop: position = 0; break;
        case holdLast: stopped = true; break;
        case jumpToStep: position = jumpTarget < 0 ? 0 : std::min (jumpTarget, length - 1); break;
        default: position = next; break;
    }
}

void Sequencer::reset()
{
    position = 0;
    stopped = false;
}

juce::ValueTree Sequencer::saveState() const
{
    const ScopedGraphLock lock (*this);
    auto tree = CompositionNode::saveState();
    tree.setProperty (NodeTreeIds::nodeType, "Sequencer", nullptr);
    tree.setProperty ("endMode", endMode, nullptr);
    tree.setProperty ("jumpTarget", jumpTarget, nullptr);
    tree.setProperty ("targetNodeId", targetNodeId.toString(), nullptr);

    juce::StringArray stepTexts;
    for (int step : steps)
        stepTexts.add (juce::String (step));
    tree.setProperty ("steps", stepTexts.joinIntoString (","), nullptr);
    return tree;
}

void Sequencer::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock lock (*this);
    CompositionNode::loadState (state);
    endMode = SavedValues::readInt (state, "endMode", (int) loop);
    jumpTarget = SavedValues::readInt (state, "jumpTarget", 0);

    const auto target = state.getProperty ("targetNodeId").toString();
    if (target.isNotEmpty())
        targetNodeId = juce::Uuid (target);

    // Emptied first, so a shorter list leaves the rest empty: "0,2" fills steps 0 and 1 and leaves
    // 2 to 31 at -1.
    steps.fill (emptyStep);
    const auto text = state.getProperty ("steps").toString();
    if (text.isNotEmpty())
    {
        const auto pieces = juce::StringArray::fromTokens (text, ",", "");
        for (int i = 0; i < std::min (numSteps, pieces.size()); ++i)
            steps[(size_t) i] = pieces[i].getIntValue();
    }
}

} // namespace kalvo
