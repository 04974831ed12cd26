/*
 * Looks at the windows of other processes by asking the X server. Each public function opens a
 * display connection of its own and closes it on return, so nothing is kept between calls and an
 * answer is a snapshot that callers may have to poll for. Without a display they return an empty
 * or "none" value, or do nothing. The searches start at the root's children and go down, because a
 * window manager may have put the application's window inside a frame.
 */
#include "ProcessWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <memory>

namespace kalvo::test
{

namespace
{
using DisplayPtr = std::unique_ptr<Display, decltype (&XCloseDisplay)>;

// A null name means the DISPLAY variable. When opening fails the pointer is null, and unique_ptr
// does not call XCloseDisplay for it.
DisplayPtr openDisplay() { return { XOpenDisplay (nullptr), &XCloseDisplay }; }

std::vector<Window> childrenOf (Display* display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;

    // Lowest first.
    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
    {
        // Copied because the array belongs to Xlib and has to be given back with XFree.
        found.assign (children, children + count);
        XFree (children);
    }
    return found;
}

/** The process that says it owns the window by _NET_WM_PID; 0 when it says nothing. */
pid_t ownerOf (Display* display, Window window, Atom pidAtom)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;

    if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &left, &data)
            != Success
        || data == nullptr)
        return 0;

    // Xlib hands over format 32 items as C longs, 8 bytes each on 64-bit Linux, so the data must
    // not be read as a 32-bit integer.
    const auto owner = items == 1 && format == 32 ? (pid_t) * reinterpret_cast<unsigned long*> (data) : 0;
    XFree (data);
    return owner;
}

/** The window itself or, inside a window manager's frame, the first window below it that matches. */
Window findInFrame (Display* display, Window window, const std::function<bool (Window)>& matches, int depth = 0)
{
    if (matches (window))
        return window;

    // Goes at most three levels below the starting window: a call at depth 3 still tests its own
    // window but looks no further.
    if (depth < 3)
        for (auto child : childrenOf (display, window))
            if (auto found = findInFrame (display, child, matches, depth + 1))
                return found;

    return 0;
}
} // namespace

std::vector<ShownWindow> shownWindowsOf (pid_t pid)
{
    std::vector<ShownWindow> shown;
    auto display = openDisplay();
    if (display == nullptr)
        return shown;

    // With True the atom is only looked up. If it does not exist, no window can carry the
    // property, and the result is empty.
    const auto pidAtom = XInternAtom (display.get(), "_NET_WM_PID", True);
    if (pidAtom == None)
        return shown;

    const auto root = DefaultRootWindow (display.get());
    for (auto top : childrenOf (display.get(), root))
    {
        // The pid must be a real one: ownerOf gives 0 for a window without the property, so 0
        // would match such windows.
        const auto window =
            findInFrame (display.get(), top, [&] (Window w) { return ownerOf (display.get(), w, pidAtom) == pid; });
        XWindowAttributes attributes;

        if (window == 0 || XGetWindowAttributes (display.get(), window, &attributes) == 0
            || attributes.map_state != IsViewable)
            continue;

        // The title as JUCE sets it: WM_NAME, as UTF-8 text (which XFetchName does not read).
        juce::String title;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* name = nullptr;
        // The length counts 32-bit units, so at most 1024 * 4 = 4096 bytes of the title are read.
        if (XGetWindowProperty (display.get(), window, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format,
                                &items, &left, &name)
                == Success
            && name != nullptr)
        {
            title = juce::String::fromUTF8 (reinterpret_cast<const char*> (name), (int) items);
            XFree (name);
        }

        // These are relative to the parent. For a child of the root that is the screen already;
        // inside a frame they have to be translated.
        int x = attributes.x, y = attributes.y;
        Window child = 0;
        if (window != top)
            XTranslateCoordinates (display.get(), window, root, 0, 0, &x, &y, &child);

        shown.push_back ({ title, { x, y, attributes.width, attributes.height }, window });
    }

    return shown;
}

int stackingPositionOf (unsigned long window)
{
    auto display = openDisplay();
    if (display == nullptr)
        return -1;

    const auto tops = childrenOf (display.get(), DefaultRootWindow (display.get()));
    // The children come lowest first, so the index is the stacking position.
    for (int i = 0; i < (int) tops.size(); ++i)
        if (findInFrame (display.get(), tops[(size_t) i], [window] (Window w) { return w == window; }) != 0)
            return i;

    return -1;
}

unsigned long transientOwnerOf (unsigned long window)
{
    auto display = openDisplay();
    Window owner = 0;
    if (display == nullptr || XGetTransientForHint (display.get(), window, &owner) == 0)
        return 0;
    return owner;
}

void activateAsATaskbarDoes (unsigned long window)
{
    auto display = openDisplay();
    if (display == nullptr)
        return;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display.get(), "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager or taskbar: the user's own request
    event.xclient.data.l[1] = CurrentTime;

    // Sent to the root with the masks a window manager listens for; without a window manager the
    // request has no effect.
    XSendEvent (display.get(), DefaultRootWindow (display.get()), False,
                SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Waits for the server, not for the window manager, so a caller has to poll for the new
    // stacking order.
    XSync (display.get(), False);
}

} // namespace kalvo::test
