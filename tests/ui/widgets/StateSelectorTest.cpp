/*
 * Drives a StateSelector through its five buttons and checks the label, the enabled buttons and
 * the index reported through onStateChanged. The fixture owns one pattern node and hands it over
 * through a callback, so a test can swap the target without touching the node. Clicks are made by
 * calling onClick directly, which runs the handler even when the button is disabled; two tests
 * rely on that. The last two tests check the text of describe() and the layout alone.
 */
#include "ui/widgets/StateSelector.h"

#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
struct Selector : public ::testing::Test
{
    std::unique_ptr<CompositionNode> pattern = NodeFactory::getDefault().createNew (NodeType::pattern);
    // Declared after the node, so it is destroyed before the node its callback points to.
    StateSelector selector;
    std::vector<int> reported;

    void SetUp() override
    {
        selector.setTarget ([this] { return pattern.get(); });
        selector.onStateChanged = [this] (int index) { reported.push_back (index); };
    }

    juce::String enabled()
    {
        // One word per button in the order of the strip: its text when enabled, "_" when not. The
        // first of two states gives "_ > Dup + Del".
        juce::String flags;
        for (auto* b : { &selector.getPreviousButton(), &selector.getNextButton(), &selector.getDuplicateButton(),
                         &selector.getAddButton(), &selector.getDeleteButton() })
            flags << (b->isEnabled() ? b->getButtonText() : juce::String ("_")) << " ";
        return flags.trim();
    }
};
} // namespace

TEST_F (Selector, OneStateOffersOnlyToAddOrDuplicate)
{
    ASSERT_EQ (pattern->getNumStates(), 1);
    EXPECT_EQ (selector.getStateLabel().getText(), "A (1/1)");
    EXPECT_EQ (enabled(), "_ _ Dup + _");
}

TEST_F (Selector, TheButtonsStepAddDuplicateAndDelete)
{
    struct Step
    {
        const char* button;
        const char* label;
        const char* enabledButtons;
        int reported;
    };

    // Each row starts from the state the row before left. After two adds C is active of three; "<"
    // goes to B (2/3); "Dup" then makes a fourth state and goes to it, so D (4/4) and index 3.
    const Step steps[] = {
        { "+", "B (2/2)", "< _ Dup + Del", 1 },   { "+", "C (3/3)", "< _ Dup + Del", 2 },
        { "<", "B (2/3)", "< > Dup + Del", 1 },   { "Dup", "D (4/4)", "< _ Dup + Del", 3 }, // the copy goes last
        { "Del", "C (3/3)", "< _ Dup + Del", 2 }, { "Del", "B (2/2)", "< _ Dup + Del", 1 },
        { "<", "A (1/2)", "_ > Dup + Del", 0 },   { ">", "B (2/2)", "< _ Dup + Del", 1 },
    };

    for (const auto& step : steps)
    {
        reported.clear();
        for (auto* b : { &selector.getPreviousButton(), &selector.getNextButton(), &selector.getDuplicateButton(),
                         &selector.getAddButton(), &selector.getDeleteButton() })
            if (b->getButtonText() == step.button)
                b->onClick();

        EXPECT_EQ (selector.getStateLabel().getText(), step.label) << step.button;
        EXPECT_EQ (enabled(), step.enabledButtons) << step.button;
        // Compared as a whole list, so a click that reports twice, or not at all, fails too.
        EXPECT_EQ (reported, std::vector<int> { step.reported }) << step.button;
        EXPECT_EQ (pattern->getActiveState(), step.reported);
    }
}

TEST_F (Selector, SixteenStatesAreTheMost)
{
    while (pattern->getNumStates() < StateSelector::maxStates)
        selector.getAddButton().onClick();

    EXPECT_EQ (selector.getStateLabel().getText(), "P (16/16)");
    EXPECT_EQ (enabled(), "< _ _ _ Del");

    // The node refuses a seventeenth even when asked behind the buttons' back.
    reported.clear();
    selector.getAddButton().onClick();
    selector.getDuplicateButton().onClick();
    EXPECT_EQ (pattern->getNumStates(), 16);
    EXPECT_TRUE (reported.empty());
}

TEST_F (Selector, WithoutATargetNothingIsOfferedOrDone)
{
    // The cast gives the lambda a node pointer as its return type; a bare nullptr would make it
    // nullptr_t.
    selector.setTarget ([] { return (CompositionNode*) nullptr; });
    EXPECT_EQ (selector.getStateLabel().getText(), "-");
    EXPECT_EQ (enabled(), "_ _ _ _ _");

    for (auto* b : { &selector.getPreviousButton(), &selector.getNextButton(), &selector.getDuplicateButton(),
                     &selector.getAddButton(), &selector.getDeleteButton() })
        b->onClick();

    EXPECT_TRUE (reported.empty());
    EXPECT_EQ (pattern->getNumStates(), 1);
}

TEST_F (Selector, StatesPastZShowTheirNumber)
{
    EXPECT_EQ (StateSelector::describe (1, 4), "B (2/4)");
    EXPECT_EQ (StateSelector::describe (25, 30), "Z (26/30)");
    // The index counts from 0: 25 is the last letter, and 26 shows as the number 27.
    EXPECT_EQ (StateSelector::describe (26, 30), "27 (27/30)");
}

TEST_F (Selector, TheStripIsLaidOutInOneRow)
{
    selector.setSize (180, 24);
    EXPECT_EQ (selector.getPreviousButton().getBounds(), juce::Rectangle<int> (2, 0, 24, 24));
    EXPECT_EQ (selector.getStateLabel().getBounds(), juce::Rectangle<int> (28, 0, 56, 24));
    EXPECT_EQ (selector.getNextButton().getBounds(), juce::Rectangle<int> (86, 0, 24, 24));
    EXPECT_EQ (selector.getDuplicateButton().getBounds(), juce::Rectangle<int> (114, 0, 32, 24));
    EXPECT_EQ (selector.getAddButton().getBounds(), juce::Rectangle<int> (148, 0, 24, 24));
    // The row ends 2 pixels before the right edge, at 178, and Delete starts at 174, so 4 of its
    // pixels remain.
    EXPECT_EQ (selector.getDeleteButton().getBounds(), juce::Rectangle<int> (174, 0, 4, 24)); // what is left
}
