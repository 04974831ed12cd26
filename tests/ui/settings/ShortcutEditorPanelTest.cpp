/*
 * Sends synthetic mouse clicks and key presses to the shortcut list and checks both the panel's
 * state and the bindings behind it. A click on a command's row starts a wait for a key, and the
 * next key press ends that wait by binding, clearing, cancelling or asking about a conflict. The
 * fixture gives each test its own bindings and its own panel over them, so a change made through
 * one can be read from the other. Key presses go straight to the panel's handler, while alerts and
 * menus open later and need the message loop to run. The tests that open them are skipped without
 * a display.
 */
#include "UiTestHelpers.h"

#include "support/KeyEvents.h"
#include "support/MouseEvents.h"
#include "ui/commands/KeyboardShortcuts.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/settings/ShortcutEditorPanel.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{

// On Linux and Windows this is the same flag as the Ctrl modifier; on macOS it is the Command key.
const auto ctrl = juce::ModifierKeys::commandModifier;
const auto shift = juce::ModifierKeys::shiftModifier;

struct ShortcutPanelFixture : public ::testing::Test
{
    ShortcutPanelFixture()
    {
        panel.setLookAndFeel (&lookAndFeel);
        panel.setSize (ShortcutEditorPanel::panelWidth, ShortcutEditorPanel::panelHeight);
    }

    ~ShortcutPanelFixture() override
    {
        // A test that stops at a failed ASSERT can leave its alert open. The alert is a window of
        // its own, not a child of the panel, so it would otherwise still be found by the next
        // test.
        if (auto* alert = findAlert ("Shortcut Conflict"))
            delete alert;

        panel.setLookAndFeel (nullptr);
    }

    // Gives -1 for an unknown id, which is also the value the tests expect from getCapturingRow
    // when no row waits.
    int rowOf (const juce::String& commandId) const
    {
        const auto& rows = panel.getRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].commandId == commandId)
                return (int) i;
        return -1;
    }

    /** A click on a row of the list, as a person makes it. */
    void clickRow (int row, bool right = false)
    {
        auto& list = panel.getList();
        // A JUCE list keeps components only for the rows in view, so the row has to be scrolled in
        // before its component can be fetched.
        list.scrollToEnsureRowIsOnscreen (row);
        auto* component = listRowComponent (list, row);
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_NE (component, nullptr);
        const juce::Point<float> at { 40.0f, 10.0f };
        const auto mods = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        // Press and release share one point, so the pair is a click and not a drag.
        component->mouseDown (mouseEventOn (*component, at, at, mods));
        component->mouseUp (mouseEventOn (*component, at, at, mods));
    }

    // Hands the key to the panel with the list as its origin, so no window or keyboard focus is
    // needed. The result tells whether the panel used the key.
    bool press (const juce::KeyPress& key) { return panel.keyPressed (key, &panel.getList()); }

    // Members are destroyed in reverse order, so the panel goes before the bindings it was built
    // on and the look it draws with.
    KalvoLookAndFeel lookAndFeel;
    KeyboardShortcuts shortcuts;
    ShortcutEditorPanel panel { shortcuts };
};

} // namespace

TEST_F (ShortcutPanelFixture, ListsEveryCommandUnderItsGroup)
{
    const auto& rows = panel.getRows();
    const auto groups = shortcuts.getGroupNames();
    EXPECT_EQ (groups, juce::StringArray ({ "File", "Edit", "Transport", "View", "Canvas", "Scenes" }));
    // One header for each group plus one row for each command. This must be an ASSERT, since the
    // loop below indexes the rows without a check of its own.
    ASSERT_EQ (rows.size(), (size_t) groups.size() + shortcuts.getCommands().size());

    size_t next = 0;
    for (const auto& group : groups)
    {
        ASSERT_TRUE (rows[next].isHeader);
        EXPECT_EQ (rows[next++].groupName, group);

        for (const auto& command : shortcuts.getCommandsInGroup (group))
        {
            EXPECT_FALSE (rows[next].isHeader);
            EXPECT_EQ (rows[next].commandId, command.id);
            EXPECT_EQ (rows[next++].commandName, command.name);
        }
    }
}

TEST_F (ShortcutPanelFixture, AKeyPressedAfterAClickBindsTheCommandAtOnce)
{
    const auto row = rowOf ("panic");
    clickRow (row);
    EXPECT_EQ (panel.getCapturingRow(), row);

    const auto newKey = x11Key ('y', ctrl | shift);
    EXPECT_TRUE (press (newKey));
    EXPECT_EQ (panel.getCapturingRow(), -1);
    EXPECT_EQ (shortcuts.getCommandForKeyPress (newKey), "panic") << "the new key means the command now";
    EXPECT_EQ (shortcuts.getCommandForKeyPress (juce::KeyPress (juce::KeyPress::endKey)), "");

    // A click on the waiting row, or Escape, ends the wait without a change.
    clickRow (row);
    clickRow (row);
    EXPECT_EQ (panel.getCapturingRow(), -1);
    clickRow (row);
    // Escape ends the wait even with Ctrl held; it is not taken as the new key Ctrl+Escape.
    EXPECT_TRUE (press (x11Key (juce::KeyPress::escapeKey, ctrl)));
    EXPECT_EQ (panel.getCapturingRow(), -1);
    EXPECT_TRUE (KeyboardShortcuts::keysMatch (shortcuts.getKeyForCommand ("panic"), newKey));

    // Without a wait, keys are not the panel's: they pass on to the window.
    EXPECT_FALSE (press (x11Key ('q')));
    EXPECT_FALSE (press (x11Key (juce::KeyPress::escapeKey)));
}

TEST_F (ShortcutPanelFixture, BackspaceOrDeleteLeavesTheCommandWithoutAKey)
{
    for (const auto code : { juce::KeyPress::backspaceKey, juce::KeyPress::deleteKey })
    {
        // Gives "copy" its key back before the second round. Without this the Delete round would
        // start with no key and prove nothing.
        shortcuts.resetAllCommands();
        clickRow (rowOf ("copy"));
        EXPECT_TRUE (press (x11Key (code, shift))) << "modifiers change nothing";
        EXPECT_FALSE (shortcuts.getKeyForCommand ("copy").isValid());
        EXPECT_EQ (panel.getCapturingRow(), -1);
    }
}

TEST_F (ShortcutPanelFixture, AKeyOfAnotherCommandIsTakenOnlyAfterReassign)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    ignoreXErrorsAsTheApplicationDoes();
    // A lower-case code with Shift and no text character. The third case presses x11Key ('a',
    // shift), which must count as this same key, while the fourth presses A alone, which must not.
    shortcuts.setKeyForCommand ("cut", juce::KeyPress ('a', shift, 0));

    struct Case
    {
        const char* name;
        const char* capturing;
        juce::KeyPress key;
        const char* other; // null: no conflict
        bool reassign;
    };

    // The cases share one set of bindings and depend on their order. Cancelling the first leaves
    // Ctrl+S with "saveProject", so the second meets the same conflict and takes the key. The
    // third moves Shift+A from "cut" to "paste", and the last shows that a command's own key is no
    // conflict.
    const Case cases[] = {
        { "Ctrl+S, cancelled", "openProject", x11Key ('s', ctrl), "saveProject", false },
        { "Ctrl+S, reassigned", "openProject", x11Key ('s', ctrl), "saveProject", true },
        { "Shift+A against Shift+a", "paste", x11Key ('a', shift), "cut", true },
        { "A without Shift", "undo", x11Key ('a'), nullptr, false },
        { "its own key", "redo", x11Key ('z', ctrl | shift), nullptr, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto otherBefore = c.other != nullptr ? shortcuts.getKeyForCommand (c.other) : juce::KeyPress();
        const auto ownBefore = shortcuts.getKeyForCommand (c.capturing);
        clickRow (rowOf (c.capturing));
        EXPECT_TRUE (press (c.key));
        EXPECT_EQ (panel.getCapturingRow(), -1) << "the wait ends before the alert opens";

        // Without a conflict the key is bound within the key press itself, so nothing has to be
        // waited for.
        if (c.other == nullptr)
        {
            EXPECT_EQ (findAlert ("Shortcut Conflict"), nullptr);
            EXPECT_TRUE (KeyboardShortcuts::keysMatch (shortcuts.getKeyForCommand (c.capturing), c.key));
            continue;
        }

        ASSERT_TRUE (pumpUntil ([] { return findAlert ("Shortcut Conflict") != nullptr; }));
        auto* alert = findAlert ("Shortcut Conflict");
        // The message names the other command by its display name, while the cases hold ids.
        juce::String otherName;
        for (const auto& command : shortcuts.getCommands())
            if (command.id == c.other)
                otherName = command.name;
        const auto message = ShortcutEditorPanel::makeConflictMessage (c.key, otherName);
        EXPECT_TRUE (message.startsWith ("\"" + c.key.getTextDescription() + "\""));
        EXPECT_TRUE (message.contains ("is already assigned to \"" + otherName + "\"."));
        EXPECT_TRUE (message.endsWith ("\n\nReassign it?"));
        EXPECT_EQ (buttonTexts (*alert), juce::StringArray ("Reassign", "Cancel"));
        EXPECT_TRUE (KeyboardShortcuts::keysMatch (shortcuts.getKeyForCommand (c.other), otherBefore))
            << "nothing changes before the answer";

        auto* button = findButton (*alert, c.reassign ? "Reassign" : "Cancel");
        ASSERT_NE (button, nullptr);
        // triggerClick only posts the click, so the answer takes effect while the loop below pumps
        // messages. The alert pointer must not be used after that.
        button->triggerClick();
        ASSERT_TRUE (pumpUntil ([] { return findAlert ("Shortcut Conflict") == nullptr; }));

        if (c.reassign)
        {
            EXPECT_FALSE (shortcuts.getKeyForCommand (c.other).isValid()) << "the other command loses the key";
            EXPECT_EQ (shortcuts.getCommandForKeyPress (c.key), c.capturing);
        }
        else
        {
            EXPECT_TRUE (KeyboardShortcuts::keysMatch (shortcuts.getKeyForCommand (c.other), otherBefore));
            EXPECT_TRUE (KeyboardShortcuts::keysMatch (shortcuts.getKeyForCommand (c.capturing), ownBefore));
        }
    }
}

TEST_F (ShortcutPanelFixture, ResetToDefaultAndResetAllBringTheDefaultKeysBack)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    ignoreXErrorsAsTheApplicationDoes();
    // The window does not own the panel, which belongs to the fixture and outlives this local.
    juce::Component window;
    window.setSize (panel.getWidth(), panel.getHeight());
    window.addAndMakeVisible (panel);
    window.addToDesktop (0);
    window.setVisible (true);

    // Two commands leave their defaults, so that resetting one from the menu can be told from
    // resetting all with the button.
    shortcuts.setKeyForCommand ("zoomIn", juce::KeyPress ('i', ctrl, 0));
    shortcuts.setKeyForCommand ("zoomOut", {});
    window.toFront (true);
    clickRow (rowOf ("zoomIn"), true);
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; }));
    EXPECT_EQ (countPopupMenuItems(), 1) << "\"Reset to Default\" alone";
    ASSERT_TRUE (pickPopupMenuItem (0));
    ASSERT_TRUE (pumpUntil ([this] { return shortcuts.getKeyForCommand ("zoomIn").getKeyCode() == '='; }));
    EXPECT_FALSE (shortcuts.getKeyForCommand ("zoomOut").isValid()) << "only that command is reset";

    panel.getResetAllButton().triggerClick();
    flushMessages();
    EXPECT_FALSE (shortcuts.hasCustomBindings());
    EXPECT_TRUE (shortcuts.getKeyForCommand ("zoomOut").isValid());

    // The list draws each command's key at the right and the waiting row's prompt in the accent.
    clickRow (rowOf ("undo"));
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
    savePng (image, "shortcut-editor");
    auto* undoRow = listRowComponent (panel.getList(), rowOf ("undo"));
    ASSERT_NE (undoRow, nullptr);
    // The snapshot is in the panel's coordinates, so the row's area is converted to them before
    // pixels are read.
    const auto rowArea = panel.getLocalArea (undoRow, undoRow->getLocalBounds());
    // The column starts 152 px before the row's right edge and is 144 px wide, so it ends 8 px
    // short of it: a right edge at 400 gives 248 to 392.
    const auto keyColumn = rowArea.withLeft (rowArea.getRight() - 152).withWidth (144);
    bool accentSeen = false;
    for (int y = keyColumn.getY(); y < keyColumn.getBottom() && ! accentSeen; ++y)
        for (int x = keyColumn.getX(); x < keyColumn.getRight() && ! accentSeen; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            const auto a = KalvoTheme::accent();
            // The three channel differences are added up, so smoothed text edges still count:
            // differences of 20, 15 and 10 make 45, a match. One such pixel ends both loops.
            accentSeen = std::abs (p.getRed() - a.getRed()) + std::abs (p.getGreen() - a.getGreen())
                             + std::abs (p.getBlue() - a.getBlue())
                         < 60;
        }
    EXPECT_TRUE (accentSeen) << "\"Press a key...\" waits in the key column";
    window.removeFromDesktop();
    window.removeChildComponent (&panel);
}
