/*
 * Opens popup menus in a window on the desktop and judges them by the pixels on the screen and the
 * peaks at the outputs. The fixture here puts the main component inside a document window; its
 * test compares screen captures with the component's own rendering before, during and after a menu
 * is open. The sound card test picks entries from a node's Output menu by name and follows each
 * pick through the ticks, the node's fields and four output channels. Menus, painting and audio
 * take time to follow an action, so the steps wait for each result before the next one builds on
 * it.
 */
#include "MainWindowTestSupport.h"

#include "support/ScreenCapture.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{

/** The main window as the application shows it: inside an opaque document window,
    whose pixels the X server keeps nowhere once a popup covers them. */
class MainWindowInFrameTest : public MainWindowOnDesktopTest
{
public:
    void showWindow() override
    {
        frame = std::make_unique<juce::DocumentWindow> (
            "Kalvo", juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            juce::DocumentWindow::allButtons);
        frame->setUsingNativeTitleBar (true);
        // The frame only borrows main. The false keeps the frame from taking the content's size,
        // so main is fitted to the 1200 by 800 frame set below.
        frame->setContentNonOwned (main.get(), false);
        // Keys that the focused component leaves unused reach main through the frame. TearDown
        // takes the listener off again.
        frame->addKeyListener (main.get());
        frame->setBounds (20, 20, 1200, 800);
        frame->setVisible (true);
        frame->toFront (true);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even after a failed or skipped SetUp, so the frame may not
        // exist. If it does, it lets go of main as listener and as content before it is destroyed.
        if (frame != nullptr)
        {
            frame->removeKeyListener (main.get());
            frame->clearContentComponent();
        }
        frame.reset();
    }

    /** Pixels of the area that differ clearly from the reference. */
    static int pixelsUnlike (const juce::Image& reference, const juce::Image& now)
    {
        int count = 0;
        for (int y = 0; y < reference.getHeight(); ++y)
            for (int x = 0; x < reference.getWidth(); ++x)
            {
                // The loops run over the reference's size. Where the other image is smaller, JUCE
                // returns transparent black, so missing area counts as different unless the
                // reference is nearly black there.
                const auto a = reference.getPixelAt (x, y), b = now.getPixelAt (x, y);
                // The three channel differences are added and alpha is left out: 10 in each
                // channel makes 30 and is not counted, 11, 10 and 10 makes 31 and is.
                if (std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                        + std::abs (a.getBlue() - b.getBlue())
                    > 30)
                    ++count;
            }
        return count;
    }

    ScopedApplicationLook look;
    std::unique_ptr<juce::DocumentWindow> frame;
};

} // namespace

TEST_F (MainWindowInFrameTest, AClosedMenuLeavesNothingOnTheScreen)
{
    // The window's own rendering of the area below the File title is on the screen.
    const auto below = main->getMenuBar().getBounds().withTop (main->getMenuBar().getBottom()).withHeight (500);
    const auto belowOnScreen = main->localAreaToGlobal (below);
    // Rendered by the component rather than read from the screen, so the reference cannot contain
    // leftovers of another window.
    const auto underneath = main->createComponentSnapshot (below);
    ASSERT_TRUE (pumpUntil ([&] { return pixelsUnlike (underneath, captureScreen (belowOnScreen)) < 50; }))
        << "the window did not paint";

    click (main->getMenuBar());
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; })) << "no menu opened";
    auto* menu = findPopupMenuWindow();
    // The menu has to be seen on the screen first; otherwise the check after closing could pass
    // without anything having been there to clear.
    ASSERT_TRUE (pumpUntil ([&] { return pixelsUnlike (underneath, captureScreen (belowOnScreen)) > 10000; }))
        << "the menu never showed";
    savePng (captureScreen (frame->getScreenBounds()), "menu-open");

    pressX11Key (*menu->getPeer(), juce::KeyPress::escapeKey);
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() == nullptr; }));

    // Nothing else moves on the screen, as when the mouse stays where it was.
    const auto cleared = pumpUntil ([&] { return pixelsUnlike (underneath, captureScreen (belowOnScreen)) < 50; });
    // Saved before the check, so there is a picture of a failure too.
    savePng (captureScreen (frame->getScreenBounds()), "menu-closed");
    EXPECT_TRUE (cleared) << "the closed menu stays on the screen";
}

TEST_F (MainWindowOnSoundCardTest, TheOutputMenuSendsANodeToTheSecondPairAndTicksIt)
{
    ASSERT_NE (card(), nullptr);
    ASSERT_TRUE (project().hasMultipleOutputs());
    auto* synth = addPlayingInstrument();
    ASSERT_NE (synth, nullptr);
    const auto id = synth->getId();
    project().play();
    const auto before = peaksOnceSounding (0, 1);
    ASSERT_TRUE (before.has_value()) << "the instrument plays on the main pair";
    // Elements 0 and 1 are the main pair, 2 and 3 the second. The silent pair's peaks must add up
    // to less than 0.0001, which is 80 dB below full scale.
    EXPECT_LT ((*before)[2] + (*before)[3], 1.0e-4f);

    // A right click on its card; "Output", then the second pair, with the menu's keys.
    const auto openOutputMenu = [this, id]
    {
        // Looked up by id at each call, so the lambda keeps no pointer to a node or its card
        // between menus.
        auto* node = project().findNode (id);
        auto* cardOnCanvas = node != nullptr ? canvas().findNodeComponent (node) : nullptr;
        if (cardOnCanvas == nullptr)
            return false;
        rightClickAt (centreOf (*cardOnCanvas));
        // The order matters: the texts can be read only once a menu window exists, and "Edit" must
        // be among them before "Output" is picked.
        return pumpUntil ([] { return findPopupMenuWindow() != nullptr; }) && popupMenuItemTexts().contains ("Edit")
               && pickPopupMenuItemNamed ("Output", true);
    };
    ASSERT_TRUE (openOutputMenu());
    const auto pairs = popupMenuItemTexts();
    savePng (findPopupMenuWindow()->createComponentSnapshot (findPopupMenuWindow()->getLocalBounds()),
             "node-output-menu");
    ASSERT_EQ (pairs.size(), 3) << pairs.joinIntoString (", ");
    EXPECT_EQ (pairs[0], project().getOutputPairName (0));
    EXPECT_EQ (pairs[1], project().getOutputPairName (1));
    EXPECT_EQ (pairs[2], "Mute FX sends on aux out");
    EXPECT_EQ (popupMenuItemTexts (true), juce::StringArray (pairs[0]));

    ASSERT_TRUE (pickPopupMenuItemNamed (pairs[1]));
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() == nullptr; }));
    // The field counts pairs from zero: 0 is the main pair, 1 the second.
    EXPECT_EQ (synth->outputBus, 1);
    const auto after = peaksOnceSounding (2, 3);
    ASSERT_TRUE (after.has_value()) << "the instrument plays on the second pair";
    EXPECT_LT ((*after)[0] + (*after)[1], 1.0e-4f) << "and on it alone";

    // Its menu says so. What it sends to the first FX bus comes back on the main pair,
    // until "Mute FX sends on aux out".
    ASSERT_TRUE (openOutputMenu());
    EXPECT_EQ (popupMenuItemTexts (true), juce::StringArray (pairs[1]));
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() == nullptr; }));
    // Finds the mixer input that the instrument's cable enters. It stays -1 without a cable, which
    // the assertion stops before it is used as a channel.
    int channel = -1;
    for (const auto& c : mixer().inputConnections)
        if (c.sourceId == id)
            channel = c.targetPort;
    ASSERT_GE (channel, 0);
    mixer().setChannelSendLevel (channel, 0, 1.0f);
    ASSERT_TRUE (peaksOnceSounding (0, 1).has_value()) << "the send returns on the main pair";

    ASSERT_TRUE (openOutputMenu());
    ASSERT_TRUE (pickPopupMenuItemNamed ("Mute FX sends on aux out"));
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() == nullptr; }));
    EXPECT_TRUE (synth->sendsFollowOutput);
    peaksOverAFifthOfASecond(); // what was on its way
    const auto muted = peaksOverAFifthOfASecond();
    ASSERT_TRUE (muted.has_value());
    EXPECT_LT ((*muted)[0] + (*muted)[1], 1.0e-4f) << "the sends are muted";
    // Tells muted sends from an instrument that has stopped, which would also leave the main pair
    // silent.
    EXPECT_GT ((*muted)[2], 0.01f) << "the instrument still plays on its pair";
    ASSERT_TRUE (openOutputMenu());
    EXPECT_EQ (popupMenuItemTexts (true), juce::StringArray (pairs[1], pairs[2]));
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() == nullptr; }));

    // One undo step each: back to the sends, then to the main pair.
    main->getUndo().undo();
    // Looked up again after each undo rather than through synth, since an undo can replace the
    // node objects while the id stays.
    ASSERT_NE (project().findNode (id), nullptr);
    EXPECT_FALSE (project().findNode (id)->sendsFollowOutput);
    main->getUndo().undo();
    ASSERT_NE (project().findNode (id), nullptr);
    EXPECT_EQ (project().findNode (id)->outputBus, 0);
}
