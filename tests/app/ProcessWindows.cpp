#include "ProcessWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kalvo::test
{

std::vector<ShownWindow> shownWindowsOf (pid_t pid)
{
    std::vector<ShownWindow> shown;
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return shown;

    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", True);

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    // The root's children come lowest first.
    if (pidAtom != None && XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, left = 0;
            unsigned char* data = nullptr;

            if (XGetWindowProperty (display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                    &left, &data)
                    != Success
                || data == nullptr)
                continue;

            const auto owner = items == 1 && format == 32 ? (pid_t) * reinterpret_cast<unsigned long*> (data) : 0;
            XFree (data);
            XWindowAttributes attributes;

            if (owner != pid || XGetWindowAttributes (display, children[i], &attributes) == 0
                || attributes.map_state != IsViewable)
                continue;

            // The title as JUCE sets it: WM_NAME, as UTF-8 text (which XFetchName does not read).
            juce::String title;
            unsigned char* name = nullptr;
            if (XGetWindowProperty (display, children[i], XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format,
                                    &items, &left, &name)
                    == Success
                && name != nullptr)
            {
                title = juce::String::fromUTF8 (reinterpret_cast<const char*> (name), (int) items);
                XFree (name);
            }

            shown.push_back ({ title, { attributes.x, attributes.y, attributes.width, attributes.height } });
        }

        XFree (children);
    }

    XCloseDisplay (display);
    return shown;
}

} // namespace kalvo::test
