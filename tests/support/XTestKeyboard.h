/*
 * Sends key, motion and button events to the X server over a connection of its own. The
 * constructor loads the X libraries at run time and opens the display only if it found every
 * function, so an open display implies that all the pointers are set. The other methods use them
 * unchecked: a test must first see isAvailable() return true. Methods that send events finish with
 * a sync, after which the server has processed them, but the application under test must still run
 * its message loop to receive them.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace kalvo::test
{

/** Real key strokes, pointer moves and button presses into the X server, through its
    test extension, as a keyboard and a mouse make them. */
class XTestKeyboard
{
public:
    XTestKeyboard()
    {
        x11 = ::dlopen ("libX11.so.6", RTLD_LAZY);
        xtst = ::dlopen ("libXtst.so.6", RTLD_LAZY);
        // The display stays null, and the destructor closes whichever library did load.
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
        fakeButton =
            reinterpret_cast<int (*) (void*, unsigned, int, unsigned long)> (::dlsym (xtst, "XTestFakeButtonEvent"));
        // A null name means the display that DISPLAY names; the result is null if it cannot be
        // opened.
        if (openDisplay != nullptr && closeDisplay != nullptr && sync != nullptr && keysymToKeycode != nullptr
            && fakeKey != nullptr && fakeMotion != nullptr && fakeButton != nullptr)
            display = openDisplay (nullptr);
    }

    ~XTestKeyboard()
    {
        // The connection closes first, since closeDisplay itself points into libX11, which must
        // still be loaded.
        if (display != nullptr)
            closeDisplay (display);
        for (auto* lib : { xtst, x11 })
            if (lib != nullptr)
                ::dlclose (lib);
    }

    bool isAvailable() const noexcept { return display != nullptr; }

    void movePointerTo (juce::Point<int> screen)
    {
        // -1 picks the screen the pointer is on; the final 0 is the delay in milliseconds.
        fakeMotion (display, -1, screen.x, screen.y, 0);
        sync (display, 0);
    }

    /** Holds the modifier keys, strikes the key, lets go of all, in that order. */
    bool strike (unsigned long keysym, bool ctrl, bool shift)
    {
        const auto code = keysymToKeycode (display, keysym);
        // No key of the current layout gives this keysym. Returning before the modifiers go down
        // leaves nothing held.
        if (code == 0)
            return false;
        const auto ctrlCode = keysymToKeycode (display, controlL), shiftCode = keysymToKeycode (display, shiftL);
        if (ctrl)
            fakeKey (display, ctrlCode, 1, 0);
        if (shift)
            fakeKey (display, shiftCode, 1, 0);
        fakeKey (display, code, 1, 0);
        fakeKey (display, code, 0, 0);
        // The server remembers held keys, so a modifier not released here would alter later
        // strokes.
        if (shift)
            fakeKey (display, shiftCode, 0, 0);
        if (ctrl)
            fakeKey (display, ctrlCode, 0, 0);
        sync (display, 0);
        return true;
    }

    /** Presses the key and keeps it down, or lets it go. */
    bool setKeyDown (unsigned long keysym, bool down)
    {
        const auto code = keysymToKeycode (display, keysym);
        if (code == 0)
            return false;
        // The key stays down after the return, and the destructor does not release it, so the
        // caller pairs each press with a release.
        fakeKey (display, code, down ? 1 : 0, 0);
        sync (display, 0);
        return true;
    }

    /** Presses a pointer button (1: the left one) and keeps it down, or lets it go. */
    void setButtonDown (unsigned button, bool down)
    {
        fakeButton (display, button, down ? 1 : 0, 0);
        sync (display, 0);
    }

    // These are keysyms, not key codes; strike() and setKeyDown() translate them for the current
    // layout.
    static constexpr unsigned long controlL = 0xffe3, shiftL = 0xffe1, deleteKey = 0xffff;

private:
    void *x11 = nullptr, *xtst = nullptr, *display = nullptr;
    void* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    int (*sync) (void*, int) = nullptr;
    unsigned char (*keysymToKeycode) (void*, unsigned long) = nullptr;
    int (*fakeKey) (void*, unsigned, int, unsigned long) = nullptr;
    int (*fakeMotion) (void*, int, int, int, unsigned long) = nullptr;
    int (*fakeButton) (void*, unsigned, int, unsigned long) = nullptr;
};

} // namespace kalvo::test
