#include "KalvoProcessTest.h"
#include "support/TestChildProcess.h"

#include <juce_graphics/juce_graphics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace kalvo::test;

namespace
{
/** The size of the display's screen, as the window system has it. */
juce::Rectangle<int> screenArea()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    const juce::Rectangle<int> area (0, 0, DisplayWidth (display, DefaultScreen (display)),
                                     DisplayHeight (display, DefaultScreen (display)));
    XCloseDisplay (display);
    return area;
}

/** Where the largest shown top-level window of the process is, as the window
    system places it (a window says whose it is by _NET_WM_PID); empty for none. */
juce::Rectangle<int> windowOf (pid_t pid)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    juce::Rectangle<int> largest;
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", True);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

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

            const juce::Rectangle<int> bounds (attributes.x, attributes.y, attributes.width, attributes.height);
            if ((juce::int64) bounds.getWidth() * bounds.getHeight()
                > (juce::int64) largest.getWidth() * largest.getHeight())
                largest = bounds;
        }

        XFree (children);
    }

    XCloseDisplay (display);
    return largest;
}

juce::String boundsAttributes (juce::Rectangle<int> r)
{
    return "windowX=\"" + juce::String (r.getX()) + "\" windowY=\"" + juce::String (r.getY()) + "\" windowW=\""
           + juce::String (r.getWidth()) + "\" windowH=\"" + juce::String (r.getHeight()) + "\"";
}
} // namespace

TEST_F (KalvoProcessTest, TheWindowComesBackWhereItWasLeftFittedToTheDisplay)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    const auto screen = screenArea();
    ASSERT_GT (screen.getWidth(), 1000);
    ASSERT_GT (screen.getHeight(), 700);

    struct Case
    {
        const char* what;
        juce::Rectangle<int> saved, expected;
    };

    const Case cases[] = {
        { "as it was left", { 60, 50, 1000, 700 }, { 60, 50, 1000, 700 } },
        { "larger than the display", { 0, 0, 20000, 20000 }, screen },
        { "huge and on no display", { -100000, -100000, 100000, 100000 }, screen },
    };

    const auto preferences = home.getChildFile (".config/Kalvo/preferences.xml");
    ASSERT_TRUE (preferences.getParentDirectory().createDirectory());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        logs.deleteRecursively();
        ASSERT_TRUE (
            preferences.replaceWithText ("<KalvoPreferences welcomeShown=\"1\" " + boundsAttributes (c.saved) + "/>"));

        TestChildProcess app;
        ASSERT_TRUE (app.start (kalvo()));
        ASSERT_TRUE (logContains ("Main window created")) << log();
        EXPECT_TRUE (waitUntil ([&] { return windowOf (app.getProcessId()) == c.expected; }, conditionWaitMs))
            << windowOf (app.getProcessId()).toString() << "\n"
            << log();

        // Quitting keeps those bounds for the next start.
        ASSERT_TRUE (app.signal (SIGTERM));
        ASSERT_TRUE (app.waitForExit (childProcessWaitMs));
        EXPECT_EQ (app.getExitCode(), 0);
        const auto saved = juce::parseXML (preferences);
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (juce::Rectangle<int> (saved->getIntAttribute ("windowX"), saved->getIntAttribute ("windowY"),
                                         saved->getIntAttribute ("windowW"), saved->getIntAttribute ("windowH")),
                   c.expected);
    }
}
