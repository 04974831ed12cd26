/*
 * Opens a window the size of the default X screen on its own display connection, and closes both
 * on destruction.
 */
#include "CoveringWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kalvo::test
{

CoveringWindow::CoveringWindow()
{
    auto* x = XOpenDisplay (nullptr);
    if (x == nullptr)
        return;

    display = x;
    const auto screen = DefaultScreen (x);
    window =
        XCreateSimpleWindow (x, DefaultRootWindow (x), 0, 0, (unsigned) DisplayWidth (x, screen),
                             (unsigned) DisplayHeight (x, screen), 0, BlackPixel (x, screen), WhitePixel (x, screen));
    XStoreName (x, window, "Covering window");
    XMapRaised (x, window);
    // Returns once the server has processed the requests above, so the window exists before a test
    // goes on.
    XSync (x, False);
}

CoveringWindow::~CoveringWindow()
{
    if (display == nullptr)
        return;

    auto* x = static_cast<Display*> (display);
    XDestroyWindow (x, window);
    XCloseDisplay (x);
}

} // namespace kalvo::test
