/*
 * Drives a toolbar through its layout calculation, its overflow menu and its button sizing,
 * without opening a window. The pure calculation is asked for rows, bounds and separators at given
 * sizes, while other tests resize a real toolbar and read which items it hid. Items are numbered
 * in the order they were added, separators included, and the overflow menu builds its ids from
 * those numbers. Choosing a menu id must end in the same click callback as the button itself, so
 * the fixture counts clicks.
 */
#include "ui/widgets/EditorToolbar.h"

#include "support/MessageLoopWaits.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
/** Three buttons 100 px wide with a separator between the first two, each counting its clicks. */
struct ThreeButtons
{
    EditorToolbar toolbar;
    // Indexed by button, not by toolbar item: the separator takes item 1, so Two is item 2 but
    // counts in clicks[1], and Three is item 3 but counts in clicks[2].
    int clicks[3] {};

    ThreeButtons()
    {
        toolbar.addButton (
            "One", "first", [this] { ++clicks[0]; }, 100);
        toolbar.addSeparator();
        toolbar.addButton (
            "Two", "second", [this] { ++clicks[1]; }, 100);
        toolbar.addButton (
            "Three", "third", [this] { ++clicks[2]; }, 100);
    }
};

// Runs the pending messages, so that a click delivered through the message queue has been counted
// before a test reads the counters.
void waitForClicks() { test::flushMessages(); }
} // namespace

TEST (EditorToolbar, ButtonsWrapOnlyWhenTheHeightLeavesRoomForAnotherRow)
{
    ThreeButtons t;

    struct Case
    {
        int width, height, rows;
        bool thirdShown, overflows;
    };

    // In one row the items end at 100, 217 and 321 px, so 400 holds all three and 300 pushes Three
    // out. A second row needs 28 + 6 + 28 = 62 px of height: 62 wraps, 61 falls back to one row
    // with overflow. A height of -1 sets no limit.
    const Case cases[] = {
        { 400, 40, 1, true, false }, { 300, 40, 1, false, true }, { 300, -1, 2, true, false },
        { 300, 62, 2, true, false }, { 300, 61, 1, false, true },
    };

    for (const auto& c : cases)
    {
        const auto layout = t.toolbar.computeLayout (c.width, c.height);
        EXPECT_EQ (layout.rows, c.rows) << c.width << "x" << c.height;
        // Item 3 is Three, since the separator counts as an item. The cast gives the macro a plain
        // bool to compare and print.
        EXPECT_EQ ((bool) layout.visible[3], c.thirdShown) << c.width << "x" << c.height;
        EXPECT_EQ (layout.overflows, c.overflows) << c.width << "x" << c.height;
    }

    const auto wrapped = t.toolbar.computeLayout (300, -1);
    EXPECT_EQ (wrapped.bounds[0], juce::Rectangle<int> (0, 0, 100, 28));
    EXPECT_EQ (wrapped.bounds[2], juce::Rectangle<int> (117, 0, 100, 28)); // after the 13 px separator and 4 px gap
    EXPECT_EQ (wrapped.bounds[3], juce::Rectangle<int> (0, 34, 100, 28));
    // The 1 px line sits 6 px into the separator's 13 px slot, which starts at 104, and is inset 6
    // px at top and bottom of the 28 px row.
    EXPECT_EQ (wrapped.separators, (std::vector<juce::Rectangle<int>> { { 110, 6, 1, 16 } }));

    EXPECT_EQ (t.toolbar.getHeightForWidth (400), 28);
    EXPECT_EQ (t.toolbar.getHeightForWidth (300), 62);
    EXPECT_EQ (t.toolbar.getHeightForWidth (10), 28); // at 80 px no button fits, and none starts a row
}

TEST (EditorToolbar, SeparatorsAtTheStartOfARowOrTouchingTheEdgeAreLeftOut)
{
    EditorToolbar toolbar;
    toolbar.addSeparator();
    toolbar.addButton ("A", {}, {}, 100);
    toolbar.addSeparator(); // 104 + 13 = 117, not below 117
    toolbar.addButton ("B", {}, {}, 100);

    const auto layout = toolbar.computeLayout (117, -1);
    EXPECT_TRUE (layout.separators.empty());
    EXPECT_EQ (layout.rows, 2);
    // One pixel more lets the second separator stay, because 117 is below 118. The count is 1 and
    // not 2 as the leading separator is still dropped, and B still wraps to the next row.
    EXPECT_EQ (toolbar.computeLayout (118, -1).separators.size(), 1u);
}

TEST (EditorToolbar, AButtonWiderThanTheToolbarGoesToTheOverflowMenu)
{
    ThreeButtons t;
    t.toolbar.setSize (80, 40);
    // No 100 px button fits into 80 px, so all three are hidden. Item 1 is absent from the list
    // because it is a separator.
    EXPECT_EQ (t.toolbar.getHiddenIndices(), (std::vector<int> { 0, 2, 3 }));
    EXPECT_TRUE (t.toolbar.getOverflowButton().isVisible());
    EXPECT_EQ (t.toolbar.getOverflowButton().getBounds(), juce::Rectangle<int> (52, 0, 28, 28));
    EXPECT_EQ (KalvoLookAndFeel::getButtonRole (t.toolbar.getOverflowButton()), (int) KalvoLookAndFeel::ghost);
    EXPECT_EQ (t.toolbar.getOverflowButton().getTooltip(), "More editor actions");

    const auto menu = t.toolbar.buildOverflowMenu();
    juce::StringArray texts;
    juce::Array<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        texts.add (it.getItem().text);
        ids.add (it.getItem().itemID);
    }
    EXPECT_EQ (texts, juce::StringArray ("One", "Two", "Three"));
    // A menu id is the item number plus one, which keeps 0 free for JUCE's result when a menu is
    // dismissed without a choice.
    EXPECT_EQ (ids, juce::Array<int> ({ 1, 3, 4 }));

    // Id 3 stands for item 2, which is Two. Id 0 (nothing chosen) and id 99 (past the last item)
    // must click nothing, so the totals below show one click on Two and none elsewhere.
    t.toolbar.applyOverflowChoice (3);
    t.toolbar.applyOverflowChoice (0);
    t.toolbar.applyOverflowChoice (99);
    waitForClicks();
    EXPECT_EQ (t.clicks[1], 1);
    EXPECT_EQ (t.clicks[0] + t.clicks[2], 0);

    // Room again: everything shows and the overflow button goes.
    t.toolbar.setSize (400, 40);
    EXPECT_TRUE (t.toolbar.getHiddenIndices().empty());
    EXPECT_FALSE (t.toolbar.getOverflowButton().isVisible());
}

TEST (EditorToolbar, TheOverflowMenuShowsDisabledAndToggledButtons)
{
    ThreeButtons t;
    t.toolbar.setSize (260, 28); // room for One and Two beside the overflow button
    ASSERT_EQ (t.toolbar.getHiddenIndices(), (std::vector<int> { 3 }));

    auto& third = *dynamic_cast<juce::TextButton*> (t.toolbar.getChildComponent (3));
    // Confirms that child 3 really is Three before its state is changed, since child order and
    // item order are separate numberings.
    ASSERT_EQ (third.getButtonText(), "Three");
    third.setEnabled (false);
    // Sets the state without notifying, so the tick in the menu comes from reading the button when
    // the menu is built.
    third.setToggleState (true, juce::dontSendNotification);

    const auto menu = t.toolbar.buildOverflowMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_FALSE (it.getItem().isEnabled);
    EXPECT_TRUE (it.getItem().isTicked);
}

TEST (EditorToolbar, ButtonsTakeTheirTextsWidthAndAtLeast28Pixels)
{
    EditorToolbar toolbar;
    auto& shortOne = toolbar.addButton ("x", "tip", {});
    auto& randomize = toolbar.addRandomizeButton ({}, "Randomize everything");
    toolbar.setSize (600, 28);

    const auto font = KalvoLookAndFeel::getUiFont (12.0f, 2);
    // The width is the text width rounded up plus 16, but at least 28: a text 8 px wide would give
    // 24 and be raised to 28.
    EXPECT_EQ (shortOne.getWidth(), std::max (28, (int) std::ceil (font.getStringWidthFloat ("x")) + 16));
    EXPECT_EQ (randomize.getWidth(), (int) std::ceil (font.getStringWidthFloat ("Randomize")) + 16);
    EXPECT_EQ (randomize.getButtonText(), "Randomize");
    EXPECT_EQ (randomize.getTooltip(), "Randomize everything");
    EXPECT_EQ (randomize.getTitle(), "Randomize");
}
