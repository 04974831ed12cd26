#include "UiTestHelpers.h"

#include "support/KeyEvents.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace kalvo;

namespace
{

/** Real key strokes into the X server, through its test extension, as a keyboard makes them. */
class XTestKeyboard
{
public:
    XTestKeyboard()
    {
        x11 = ::dlopen ("libX11.so.6", RTLD_LAZY);
        xtst = ::dlopen ("libXtst.so.6", RTLD_LAZY);
        if (x11 == nullptr || xtst == nullptr)
            return;
        openDisplay = reinterpret_cast<void* (*) (const char*)> (::dlsym (x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<int (*) (void*)> (::dlsym (x11, "XCloseDisplay"));
        sync = reinterpret_cast<int (*) (void*, int)> (::dlsym (x11, "XSync"));
        keysymToKeycode =
            reinterpret_cast<unsigned char (*) (void*, unsigned long)> (::dlsym (x11, "XKeysymToKeycode"));
        fakeKey = reinterpret_cast<int (*) (void*, unsigned, int, unsigned long)> (::dlsym (xtst, "XTestFakeKeyEvent"));
        fakeMotion =
            reinterpret_cast<int (*) (void*, int, int, int, unsigned long)> (::dlsym (xtst, "XTestFakeMotionEvent"));
        if (openDisplay != nullptr && closeDisplay != nullptr && sync != nullptr && keysymToKeycode != nullptr
            && fakeKey != nullptr && fakeMotion != nullptr)
            display = openDisplay (nullptr);
    }

    ~XTestKeyboard()
    {
        if (display != nullptr)
            closeDisplay (display);
        for (auto* lib : { xtst, x11 })
            if (lib != nullptr)
                ::dlclose (lib);
    }

    bool isAvailable() const noexcept { return display != nullptr; }

    void movePointerTo (juce::Point<int> screen)
    {
        fakeMotion (display, -1, screen.x, screen.y, 0);
        sync (display, 0);
    }

    /** Holds the modifier keys, strikes the key, lets go of all, in that order. */
    bool strike (unsigned long keysym, bool ctrl, bool shift)
    {
        const auto code = keysymToKeycode (display, keysym);
        if (code == 0)
            return false;
        const auto ctrlCode = keysymToKeycode (display, controlL), shiftCode = keysymToKeycode (display, shiftL);
        if (ctrl)
            fakeKey (display, ctrlCode, 1, 0);
        if (shift)
            fakeKey (display, shiftCode, 1, 0);
        fakeKey (display, code, 1, 0);
        fakeKey (display, code, 0, 0);
        if (shift)
            fakeKey (display, shiftCode, 0, 0);
        if (ctrl)
            fakeKey (display, ctrlCode, 0, 0);
        sync (display, 0);
        return true;
    }

    static constexpr unsigned long controlL = 0xffe3, shiftL = 0xffe1;

private:
    void *x11 = nullptr, *xtst = nullptr, *display = nullptr;
    void* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    int (*sync) (void*, int) = nullptr;
    unsigned char (*keysymToKeycode) (void*, unsigned long) = nullptr;
    int (*fakeKey) (void*, unsigned, int, unsigned long) = nullptr;
    int (*fakeMotion) (void*, int, int, int, unsigned long) = nullptr;
};

/** A window that keeps every key press it is handed. */
struct KeyRecorder : juce::Component
{
    KeyRecorder() { setWantsKeyboardFocus (true); }
    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.push_back (key);
        return true;
    }
    std::vector<juce::KeyPress> keys;
};

juce::String describe (const juce::KeyPress& k)
{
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
    XTestKeyboard keyboard;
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
        test::flushMessages();
        ASSERT_EQ (window.keys.size(), 1u) << c.what;
        const auto delivered = window.keys.front();
        const auto built = test::x11Key (c.key, juce::ModifierKeys (c.mods));
        EXPECT_EQ (describe (built), describe (delivered)) << c.what;
    }
}
