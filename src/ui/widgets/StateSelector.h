#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

class CompositionNode;

/** The strip through which a panel steps through a node's stored states and
    adds, duplicates and deletes them: "<", the state ("B (2/4)"), ">", "Dup",
    "+", "Del". It works through the node's state operations only, so it serves
    every kind that has states; the buttons outside the node's range are
    disabled, and the node refuses what it cannot do.

    The selector holds no node: it asks its lookup for the target each time
    (a panel passes its own getNode), so a node that is gone reads as none.
    Message thread. */
class StateSelector : public juce::Component
{
public:
    static constexpr int maxStates = 16;

    StateSelector();

    /** Finds the target; it may find none, and then the strip shows "-" with every button disabled. */
    using TargetLookup = std::function<CompositionNode*()>;

    void setTarget (TargetLookup lookup);
    /** Reads the target's states again. */
    void refresh();

    /** The state the selector has just made active (after a delete, the node's active state). */
    std::function<void (int index)> onStateChanged;

    /** "A (1/1)": the letter of the active state (its number after Z) and its place among the states. */
    static juce::String describe (int activeIndex, int numStates);

    juce::Label& getStateLabel() noexcept { return stateLabel; }
    juce::TextButton& getPreviousButton() noexcept { return previousButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    juce::TextButton& getDuplicateButton() noexcept { return duplicateButton; }
    juce::TextButton& getAddButton() noexcept { return addButton; }
    juce::TextButton& getDeleteButton() noexcept { return deleteButton; }

    void resized() override;

private:
    void activate (CompositionNode& target, int index);
    CompositionNode* findTarget() const { return lookup ? lookup() : nullptr; }

    TargetLookup lookup;
    juce::TextButton previousButton { "<" };
    juce::Label stateLabel;
    juce::TextButton nextButton { ">" }, duplicateButton { "Dup" }, addButton { "+" }, deleteButton { "Del" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateSelector)
};

} // namespace kalvo
