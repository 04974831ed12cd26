#include "TestWindowManager.h"

#include "support/ChildProcessHelpers.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>

namespace kalvo::test
{

namespace
{
/** A window manager that runs says so on the root window (EWMH). */
bool aWindowManagerRuns()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW, &type,
                                           &format, &items, &left, &data)
                           == Success
                       && data != nullptr && items == 1;
    if (data != nullptr)
        XFree (data);
    XCloseDisplay (display);
    return found;
}
} // namespace

TestWindowManager::TestWindowManager()
{
    // No session manager, no start-up programs: only the window manager, on this test's display.
    managing = process.start ({ "openbox", "--sm-disable" })
               && waitUntil ([this] { return aWindowManagerRuns() || ! process.isRunning(); }, childProcessWaitMs)
               && process.isRunning();
}

TestWindowManager::~TestWindowManager()
{
    if (process.signal (SIGTERM))
        process.waitForExit (childProcessWaitMs);
}

} // namespace kalvo::test
