#include "support/ChildProcessHelpers.h"
#include "ui/window/HoverTooltips.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
/** A window on the desktop with a button that has a tip. */
struct TipWindow
{
    TipWindow()
    {
        content.setSize (300, 200);
        button.setTooltip ("A tip");
        button.setBounds (20, 20, 100, 40);
        content.addAndMakeVisible (button);
        content.addToDesktop (0);
        content.setVisible (true);
    }

    ~TipWindow() { content.removeFromDesktop(); }

    /** The pointer moves to a point of the window (outside it when the point lies outside). */
    void movePointerTo (juce::Point<float> at)
    {
        content.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {},
                                             juce::MouseInputSource::defaultPressure, 0.0f,
                                             juce::Time::currentTimeMillis());
    }

    juce::Component content;
    juce::TextButton button;
};
} // namespace

// The tooltip window polls the pointer eight times a second for as long as it
// exists: it exists while the pointer moves over our windows or a tip shows.
TEST (HoverTooltips, TheWindowExistsOnlyWhileThePointerMovesOverOurWindowsOrATipShows)
{
    if (! test::haveDisplay())
        GTEST_SKIP() << "needs a display (xvfb-run)";

    TipWindow w;
    int made = 0;
    HoverTooltips tips (
        [&]
        {
            ++made;
            return std::make_unique<juce::TooltipWindow> (&w.content, 500);
        },
        500);

    EXPECT_EQ (tips.getWindow(), nullptr) << "no pointer has come yet";

    w.movePointerTo ({ 200.0f, 150.0f });
    ASSERT_NE (tips.getWindow(), nullptr) << "the pointer over the window makes one";
    EXPECT_EQ (tips.getWindow()->getParentComponent(), &w.content);

    tips.pointerRested();
    EXPECT_EQ (tips.getWindow(), nullptr) << "resting with no tip showing, it goes";

    w.movePointerTo ({ 50.0f, 40.0f });
    ASSERT_NE (tips.getWindow(), nullptr) << "moving again makes a new one";
    EXPECT_EQ (made, 2);

    tips.getWindow()->displayTip (w.content.localPointToGlobal (juce::Point<int> (50, 40)), "A tip");
    tips.pointerRested();
    ASSERT_NE (tips.getWindow(), nullptr) << "a tip that shows keeps its window";

    tips.getWindow()->hideTip();
    tips.pointerRested();
    EXPECT_EQ (tips.getWindow(), nullptr);

    // Leaving the window is no reason to make one.
    w.movePointerTo ({ -100.0f, -100.0f });
    EXPECT_EQ (tips.getWindow(), nullptr);
    EXPECT_EQ (made, 2);
}
