#include "MainWindowTestSupport.h"

#include "ui/KalvoMenuModel.h"
#include "ui/commands/MenuContents.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;

/** The text the File menu shows beside the item. */
juce::String shortcutShownFor (MainComponent& main, const juce::String& itemText)
{
    const auto menu = main.getMenuModel()->getMenuForIndex (0, "File");
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == itemText)
            return it.getItem().shortcutKeyDescription;
    return "(no such item)";
}
} // namespace

using MainWindowKeysTest = MainWindowOnDesktopTest;

// Ctrl+Q and File > Quit make the same request, which offers to save unsaved changes first.
TEST_F (MainWindowKeysTest, CtrlQAsksToQuitAsTheFileMenuDoes)
{
    int requests = 0;
    main->getCommands().onQuitRequested = [&requests] { ++requests; };

    key ('q', ctrl);
    EXPECT_EQ (requests, 1) << "Ctrl+Q";

    main->getMenuModel()->menuItemSelected (MenuContents::quit, 0);
    EXPECT_EQ (requests, 2) << "File > Quit Kalvo";
    EXPECT_EQ (shortcutShownFor (*main, "Quit Kalvo"), "ctrl + Q");

    // With the computer keyboard playing, Q is a note and Ctrl+Q still quits.
    main->getLiveInput().toggleQwertyKeyboard();
    key ('q');
    EXPECT_EQ (requests, 2);
    key ('q', ctrl);
    EXPECT_EQ (requests, 3);
}
