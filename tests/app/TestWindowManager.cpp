/*
 * Starts openbox as a child process and holds the test until a window manager has announced itself
 * on the root window or the child has died. The constructor settles the outcome once, as a flag
 * plus a reason text, so a failed start throws nothing and has to be asked for. The destructor
 * ends the child again.
 */
#include "TestWindowManager.h"

#include "support/ChildProcessHelpers.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstring>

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
    // The evaluation order matters: data and items are read only after the call has filled them
    // in. A missing property also returns Success, but with no items.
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
    if (! process.start ({ "openbox", "--sm-disable" }))
    {
        why = "openbox could not be started: " + juce::String (std::strerror (errno));
        return;
    }

    // The wait also ends when the child dies, so a true result alone does not prove that the
    // screen is managed.
    const auto answered =
        waitUntil ([this] { return aWindowManagerRuns() || ! process.isRunning(); }, childProcessWaitMs);
    managing = answered && process.isRunning();

    if (! managing)
        why = answered ? "openbox ended at once, exit code " + juce::String (process.getExitCode()) + ", signal "
                             + juce::String (process.getTerminatingSignal())
                       : juce::String ("openbox did not manage the screen in time");
}

TestWindowManager::~TestWindowManager()
{
    if (process.signal (SIGTERM))
        process.waitForExit (childProcessWaitMs);
}

} // namespace kalvo::test
