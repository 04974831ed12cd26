/*
 * Strikes real keys through the X test extension at a focused window and compares each delivered
 * KeyPress with the one test::x11Key builds for the same key and modifiers. KeyRecorder collects
 * what arrives, and describe turns both sides into text, so a mismatch shows code, character and
 * modifiers. The window must be shown and hold keyboard focus before the first strike. Without a
 * display or the extension the test is skipped, not failed.
 */
#include "UiTestHelpers.h"

#include "support/KeyEvents.h"
#include "support/XTestKeyboard.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{

/** A window that keeps every key press it is handed. */
struct KeyRecorder : juce::Component
{
    KeyRecorder() { setWantsKeyboardFocus (true); }
    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.push_back (key);
        // Marks the key as used. An unused Tab would make JUCE move the keyboard focus on, away
        // from the window that the later cases need.
        return true;
    }
    std::vector<juce::KeyPress> keys;
};

juce::String describe (const juce::KeyPress& k)
{
    // Comparing these strings is stricter than KeyPress's own ==, which accepts a missing text
    // character and ignores the case of letter codes.
    return "code 0x" + juce::String::toHexString (k.getKeyCode()) + " text 0x"
           + juce::String::toHexString ((int) k.getTextCharacter()) + " mods 0x"
           + juce::String::toHexString (k.getModifiers().getRawFlags());
}

} // namespace

// The test keys of the window tests are what the X server and JUCE's peer make of real key strokes.
TEST (X11KeyDelivery, TheTestKeyHelperGivesWhatThePeerDeliversForRealKeyStrokes)
{
    if (! test::haveDisplay())
        GTEST_SKIP() << "needs a display (xvfb-run)";
    test::XTestKeyboard keyboard;
    if (! keyboard.isAvailable())
        GTEST_SKIP() << "needs the X test extension";
    test::ignoreXErrorsAsTheApplicationDoes();

    KeyRecorder window;
    window.setBounds (40, 40, 300, 200);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    test::waitUntilShown (window);
    keyboard.movePointerTo (window.getScreenBounds().getCentre());
    window.grabKeyboardFocus();
    ASSERT_TRUE (test::pumpUntil ([&] { return window.hasKeyboardFocus (false); }));

    const auto ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;
    struct Case
    {
        const char* what;
        unsigned long keysym;
        // keysym is what gets struck; key and mods are what x11Key is given. They differ for named
        // keys: Return strikes 0xff0d but is built from KeyPress::returnKey.
        int key, mods;
    };
    const Case cases[] = {
        { "Ctrl+A", 'a', 'a', ctrl },
        { "Ctrl+C", 'c', 'c', ctrl },
        { "Ctrl+Shift+V", 'v', 'v', ctrl | shift },
        { "Ctrl+L", 'l', 'l', ctrl },
        { "L", 'l', 'l', 0 },
        { "Shift+L", 'l', 'l', shift },
        { "Ctrl+Z", 'z', 'z', ctrl },
        { "Ctrl+=", '=', '=', ctrl },
        { "Ctrl+2", '2', '2', ctrl },
        { "Ctrl+3", '3', '3', ctrl },
        { "Ctrl+8", '8', '8', ctrl },
        { "Ctrl+Shift+1", '1', '1', ctrl | shift },
        { "Space", ' ', ' ', 0 },
        { "Ctrl+Space", ' ', ' ', ctrl },
        { "Return", 0xff0d, juce::KeyPress::returnKey, 0 },
        { "Escape", 0xff1b, juce::KeyPress::escapeKey, 0 },
        { "BackSpace", 0xff08, juce::KeyPress::backspaceKey, 0 },
        { "Delete", 0xffff, juce::KeyPress::deleteKey, 0 },
        { "Tab", 0xff09, juce::KeyPress::tabKey, 0 },
        { "Shift+Tab", 0xff09, juce::KeyPress::tabKey, shift },
        { "Left", 0xff51, juce::KeyPress::leftKey, 0 },
        { "Ctrl+Right", 0xff53, juce::KeyPress::rightKey, ctrl },
        { "F10", 0xffc7, juce::KeyPress::F10Key, 0 },
    };

    for (const auto& c : cases)
    {
        window.keys.clear();
        ASSERT_TRUE (keyboard.strike (c.keysym, (c.mods & ctrl) != 0, (c.mods & shift) != 0)) << c.what;
        ASSERT_TRUE (test::pumpUntil ([&] { return ! window.keys.empty(); })) << c.what << ": no key arrived";
        // Handles whatever is still queued, so that a second press from the same stroke is counted
        // by the size check below.
        test::flushMessages();
        ASSERT_EQ (window.keys.size(), 1u) << c.what;
        const auto delivered = window.keys.front();
        const auto built = test::x11Key (c.key, juce::ModifierKeys (c.mods));
        EXPECT_EQ (describe (built), describe (delivered)) << c.what;
    }
}
