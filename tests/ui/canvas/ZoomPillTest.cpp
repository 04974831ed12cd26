/*
 * Drives the canvas's zoom pill through its buttons and checks the canvas, and also changes the
 * canvas and checks the pill. Each test builds its own rig, so zoom, size and modes don't carry
 * over. Clicks are delivered as messages, so the queue has to be flushed before their effect can
 * be read.
 */
#include "CanvasTestSupport.h"
#include "support/MessageLoopWaits.h"

using namespace kalvo;
using Pill = NodeCanvas::ZoomPill;

TEST (ZoomPill, ShowsTheZoomAndStepsByAQuarter)
{
    test::CanvasRig rig;
    rig.canvas.setSize (800, 600);
    auto& pill = rig.canvas.getZoomPill();

    rig.canvas.setZoom (0.333f, {});
    EXPECT_EQ (pill.getButton (Pill::percentButton).getButtonText(), "33%");

    rig.canvas.setZoom (1.0f, {});
    // Each click multiplies the zoom by 1.25: 1 becomes 1.25, then 1.5625, then 1.953125.
    const float expected[] = { 1.25f, 1.5625f, 1.953125f };

    for (auto z : expected)
    {
        pill.getButton (Pill::zoomInButton).triggerClick();
        // triggerClick only posts the click; without the flush the zoom would still be the old
        // one.
        test::flushMessages();
        EXPECT_NEAR (rig.canvas.getZoom(), z, 1e-5f);
    }

    rig.canvas.setZoom (0.3f, {});
    pill.getButton (Pill::zoomOutButton).triggerClick();
    test::flushMessages();
    // Dividing 0.3 by 1.25 would give 0.24, so a result of 0.25 shows that zooming out stops at a
    // lower limit.
    EXPECT_FLOAT_EQ (rig.canvas.getZoom(), 0.25f);
    EXPECT_EQ (pill.getButton (Pill::percentButton).getButtonText(), "25%");
}

TEST (ZoomPill, LaysItsButtonsInOneRowOrTwo)
{
    test::CanvasRig rig;

    rig.canvas.setSize (1600, 1000);
    auto& pill = rig.canvas.getZoomPill();
    // One row: 466 by 40 px, kept 12 px from the right and bottom edges, which puts its corner at
    // 1122, 948.
    EXPECT_EQ (pill.getBounds(), juce::Rectangle<int> (1600 - 466 - 12, 1000 - 40 - 12, 466, 40));
    EXPECT_EQ (pill.getButton (Pill::fitSelectionButton).getBounds(), juce::Rectangle<int> (384, 6, 76, 28));

    // The 466 px row is wider than this canvas, so the buttons wrap into two rows, with the second
    // starting at y = 46.
    rig.canvas.setSize (400, 600);
    EXPECT_EQ (pill.getBounds().getWidth(), 254);
    EXPECT_EQ (pill.getBounds().getHeight(), 72);
    EXPECT_EQ (pill.getButton (Pill::mapButton).getY(), 6);
    EXPECT_EQ (pill.getButton (Pill::zoomOutButton).getBounds(), juce::Rectangle<int> (6, 46, 26, 26));
    EXPECT_EQ (pill.getButton (Pill::fitSelectionButton).getBounds(), juce::Rectangle<int> (172, 46, 76, 26));
    // The hint spans the canvas less 12 px on each side, 400 - 24 = 376, and is placed by the
    // pill's two-row height of 72, giving y = 478.
    EXPECT_EQ (rig.canvas.getHintLabel().getBounds(), juce::Rectangle<int> (12, 600 - 72 - 50, 376, 30));
}

TEST (ZoomPill, TheHandToolAndMapButtonsMirrorTheCanvas)
{
    test::CanvasRig rig;
    auto& pill = rig.canvas.getZoomPill();
    // The map button starts switched on, so the click below turns the minimap off, whereas the pan
    // button's click turns its mode on.
    EXPECT_TRUE (pill.getButton (Pill::mapButton).getToggleState());

    pill.getButton (Pill::mapButton).triggerClick();
    pill.getButton (Pill::panButton).triggerClick();
    test::flushMessages();

    EXPECT_FALSE (rig.canvas.isMinimapVisible());
    EXPECT_FALSE (rig.canvas.getMinimap().isVisible());
    EXPECT_FALSE (pill.getButton (Pill::mapButton).getToggleState());
    EXPECT_TRUE (rig.canvas.isPanMode());
    EXPECT_TRUE (pill.getButton (Pill::panButton).getToggleState());
    // The role is stored as a component property, which is why it is read back through a cast to
    // int.
    EXPECT_EQ ((int) pill.getButton (Pill::addButton).getProperties()["kalvoButtonRole"], KalvoLookAndFeel::primary);
    EXPECT_EQ ((int) pill.getButton (Pill::panButton).getProperties()["kalvoButtonRole"], KalvoLookAndFeel::toggle);
    EXPECT_EQ ((int) pill.getButton (Pill::fitAllButton).getProperties()["kalvoButtonRole"], KalvoLookAndFeel::ghost);
}
