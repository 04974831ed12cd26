#include "UiTestHelpers.h"

#include "support/ScreenCapture.h"
#include "ui/window/WaitingXEvents.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{

/** An opaque window, as the main window is: the X server keeps nothing of what a popup covered. */
struct PlainWindow : juce::Component
{
    explicit PlainWindow (juce::Colour c) : colour (c) { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    juce::Colour colour;
};

bool screenShows (juce::Rectangle<int> area, juce::Colour colour)
{
    const auto shot = test::captureScreen (area);
    return shot.isValid() && test::countPixelsUnlike (shot, colour) == 0;
}

} // namespace

// JUCE destroys a window with a round trip that reads the exposure of what lay
// under it into Xlib's queue; with nothing more coming from the server, that
// exposure was never handed on and the closed popup stayed on the screen.
TEST (WaitingXEvents, TheAreaUnderAClosedPopupIsRepaintedThoughNothingElseHappens)
{
    if (! test::haveDisplay())
        GTEST_SKIP() << "needs a display (xvfb-run)";
    test::ignoreXErrorsAsTheApplicationDoes();

    PlainWindow window (juce::Colours::darkgreen);
    window.setBounds (40, 40, 400, 300);
    window.addToDesktop (0);
    window.setVisible (true);
    test::waitUntilShown (window);
    WaitingXEvents waiting (window);

    auto popup = std::make_unique<PlainWindow> (juce::Colours::red);
    popup->setBounds (100, 100, 160, 120);
    popup->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    popup->setVisible (true);
    test::waitUntilShown (*popup);
    const auto popupArea = popup->getScreenBounds();
    ASSERT_TRUE (test::pumpUntil ([&] { return screenShows (popupArea, juce::Colours::red); }));

    // Under the popup the window changes, as the canvas does under a menu.
    window.colour = juce::Colours::darkblue;
    window.repaint();
    ASSERT_TRUE (test::pumpUntil (
        [&] { return screenShows (window.getScreenBounds().removeFromBottom (40), juce::Colours::darkblue); }));

    popup.reset();

    const auto repainted = test::pumpUntil ([&] { return screenShows (popupArea, juce::Colours::darkblue); });
    test::savePng (test::captureScreen (window.getScreenBounds()), "closed-popup-area");
    EXPECT_TRUE (repainted) << "the closed popup stays on the screen";
    EXPECT_EQ (WaitingXEvents::countWaiting(), 0);
}
