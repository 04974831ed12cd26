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
        frame->setContentNonOwned (main.get(), false);
        frame->addKeyListener (main.get());
        frame->setBounds (20, 20, 1200, 800);
        frame->setVisible (true);
        frame->toFront (true);
    }

    void TearDown() override
    {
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
                const auto a = reference.getPixelAt (x, y), b = now.getPixelAt (x, y);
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
    const auto underneath = main->createComponentSnapshot (below);
    ASSERT_TRUE (pumpUntil ([&] { return pixelsUnlike (underneath, captureScreen (belowOnScreen)) < 50; }))
        << "the window did not paint";

    click (main->getMenuBar());
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; })) << "no menu opened";
    auto* menu = findPopupMenuWindow();
    ASSERT_TRUE (pumpUntil ([&] { return pixelsUnlike (underneath, captureScreen (belowOnScreen)) > 10000; }))
        << "the menu never showed";
    savePng (captureScreen (frame->getScreenBounds()), "menu-open");

    pressX11Key (*menu->getPeer(), juce::KeyPress::escapeKey);
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() == nullptr; }));

    // Nothing else moves on the screen, as when the mouse stays where it was.
    const auto cleared = pumpUntil ([&] { return pixelsUnlike (underneath, captureScreen (belowOnScreen)) < 50; });
    savePng (captureScreen (frame->getScreenBounds()), "menu-closed");
    EXPECT_TRUE (cleared) << "the closed menu stays on the screen";
}
