/*
 * Starts the real application once per case with hand-written window bounds in its preferences,
 * then compares the window on the X display with the expected place. It then ends the application
 * with SIGTERM and reads the preferences back, so both loading and saving are covered. The display
 * size is measured first, because two of the cases expect the window to fill exactly that area.
 */
#include "KalvoProcessTest.h"
#include "ProcessWindows.h"
#include "support/TestChildProcess.h"

#include <X11/Xlib.h>

using namespace kalvo::test;

namespace
{
/** The size of the display's screen, as the window system has it. */
juce::Rectangle<int> screenArea()
{
    auto* display = XOpenDisplay (nullptr);
    // Without a display the area is empty, and the size checks at the start of the test fail on
    // it.
    if (display == nullptr)
        return {};

    const juce::Rectangle<int> area (0, 0, DisplayWidth (display, DefaultScreen (display)),
                                     DisplayHeight (display, DefaultScreen (display)));
    XCloseDisplay (display);
    return area;
}

/** Where the largest shown top-level window of the process is, as the window system places it; empty for none. */
juce::Rectangle<int> windowOf (pid_t pid)
{
    // Starting from an empty rectangle, a window with no area is never chosen, and of two equally
    // large ones the first stays. The areas are 64-bit because 100000 x 100000 is 10,000,000,000,
    // too much for an int.
    juce::Rectangle<int> largest;
    for (const auto& window : shownWindowsOf (pid))
        if ((juce::int64) window.bounds.getWidth() * window.bounds.getHeight()
            > (juce::int64) largest.getWidth() * largest.getHeight())
            largest = window.bounds;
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

    // The third case ends at -100000 + 100000 = 0 on both axes, so it only touches the screen's
    // corner and overlaps nothing.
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
        // Logs of the previous case go first, so that its "Main window created" cannot satisfy the
        // wait for this start.
        logs.deleteRecursively();
        ASSERT_TRUE (
            preferences.replaceWithText ("<KalvoPreferences welcomeShown=\"1\" " + boundsAttributes (c.saved) + "/>"));

        TestChildProcess app;
        ASSERT_TRUE (app.start (kalvo()));
        ASSERT_TRUE (logContains ("Main window created")) << log();
        // Polled, since the log line does not tell whether the window already has its final place.
        EXPECT_TRUE (waitUntil ([&] { return windowOf (app.getProcessId()) == c.expected; }, conditionWaitMs))
            << windowOf (app.getProcessId()).toString() << "\n"
            << log();

        // Quitting keeps those bounds for the next start.
        ASSERT_TRUE (app.signal (SIGTERM));
        ASSERT_TRUE (app.waitForExit (childProcessWaitMs));
        EXPECT_EQ (app.getExitCode(), 0);
        const auto saved = juce::parseXML (preferences);
        ASSERT_NE (saved, nullptr);
        // Compared with the fitted bounds, not the ones written above: after the 20000 x 20000
        // case the file must hold the screen's size. A missing width or height reads as 0 and
        // fails.
        EXPECT_EQ (juce::Rectangle<int> (saved->getIntAttribute ("windowX"), saved->getIntAttribute ("windowY"),
                                         saved->getIntAttribute ("windowW"), saved->getIntAttribute ("windowH")),
                   c.expected);
    }
}
