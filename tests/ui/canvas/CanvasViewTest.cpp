/*
 * Checks how a view, made of a zoom and an offset in pixels, maps world positions to canvas pixels
 * as world x zoom + offset. The first tests, and the one on least panning, work on plain
 * CanvasView values and need no component. The others drive a whole canvas through a CanvasRig and
 * read its view back after a refused change, a group visit or a resize. Each rig is local to one
 * test or case, so no view or selection carries over.
 */
#include "ui/canvas/CanvasView.h"
#include "ui/look/KalvoTheme.h"
#include "CanvasTestSupport.h"

#include <gtest/gtest.h>

using namespace kalvo;

TEST (CanvasView, CanvasAndWorldCoordinatesConvertBothWays)
{
    struct Case
    {
        float zoom;
        juce::Point<float> offset, world, pixel;
    };

    // Third row: -800 x 0.25 + 400 = 200 and 400 x 0.25 + 300 = 400. These values are exact as
    // floats, so both directions are compared without a tolerance.
    const Case cases[] = {
        { 1.0f, { 0.0f, 0.0f }, { 100.0f, 50.0f }, { 100.0f, 50.0f } },
        { 2.0f, { 10.0f, -20.0f }, { 100.0f, 50.0f }, { 210.0f, 80.0f } },
        { 0.25f, { 400.0f, 300.0f }, { -800.0f, 400.0f }, { 200.0f, 400.0f } },
        { 4.0f, { -1000.0f, 0.0f }, { 250.0f, 12.5f }, { 0.0f, 50.0f } },
    };

    for (const auto& c : cases)
    {
        const CanvasView view { c.zoom, c.offset };
        EXPECT_EQ (view.worldToCanvas (c.world), c.pixel) << c.zoom;
        EXPECT_EQ (view.canvasToWorld (c.pixel), c.world) << c.zoom;
    }

    // The world point under the middle pixel (400, 300): (400 - 100) / 2 = 150 and (300 - 100) / 2
    // = 100.
    const CanvasView centred { 2.0f, { 100.0f, 100.0f } };
    EXPECT_EQ (centred.viewCentre (800.0f, 600.0f), juce::Point<float> (150.0f, 100.0f));
}

TEST (CanvasView, AnchoredZoomKeepsThePointUnderTheMouse)
{
    struct Case
    {
        float from, requested, expected;
        juce::Point<float> offset, anchor;
    };

    // Zoom is held between 0.25 and 4, so 10 becomes 4 and 0.1 becomes 0.25. The offset must
    // follow from the held zoom: worked out from the request, it would let the anchor point slide
    // in these two rows.
    const Case cases[] = {
        { 1.0f, 2.0f, 2.0f, { 0.0f, 0.0f }, { 400.0f, 300.0f } },
        { 1.0f, 10.0f, 4.0f, { 37.0f, -12.0f }, { 123.0f, 456.0f } },
        { 0.5f, 0.1f, 0.25f, { -300.0f, 80.0f }, { 0.0f, 999.0f } },
        { 1.3f, 1.7f, 1.7f, { 5.5f, 6.5f }, { 640.0f, 10.0f } },
    };

    for (const auto& c : cases)
    {
        CanvasView view { c.from, c.offset };
        const auto before = view.canvasToWorld (c.anchor);
        ASSERT_TRUE (view.zoomAbout (c.requested, c.anchor));
        EXPECT_FLOAT_EQ (view.zoom, c.expected);
        const auto after = view.canvasToWorld (c.anchor);
        EXPECT_NEAR (after.x, before.x, 1e-3f);
        EXPECT_NEAR (after.y, before.y, 1e-3f);
    }

    // A step of 0.0005 is too small to count: the answer is false and the offset stays as well as
    // the zoom.
    CanvasView unchanged;
    EXPECT_FALSE (unchanged.zoomAbout (1.0005f, { 50.0f, 50.0f }));
    EXPECT_EQ (unchanged, CanvasView());
}

TEST (CanvasView, FitCentresTheNodesWithoutMagnifying)
{
    EXPECT_EQ (CanvasView::fit (std::nullopt, 800.0f, 600.0f), CanvasView());
    EXPECT_EQ (CanvasView::fit (juce::Rectangle<float> (10.0f, 10.0f, 0.5f, 100.0f), 800.0f, 600.0f), CanvasView());

    // 0.8 x min (480 / 100, 680 / 200) = 2.72, held at 1.
    const auto one = CanvasView::fit (juce::Rectangle<float> (0.0f, 0.0f, 200.0f, 100.0f), 800.0f, 600.0f);
    EXPECT_FLOAT_EQ (one.zoom, 1.0f);
    EXPECT_EQ (one.offset, juce::Point<float> (300.0f, 250.0f));

    // Here the width decides: 1480 / 4000 = 0.37 is less than 880 / 500 = 1.76, so the zoom is 0.8
    // x 0.37 = 0.296. World x 1000 is the middle of the box and must land on pixel 800.
    const auto wide = CanvasView::fit (juce::Rectangle<float> (-1000.0f, 0.0f, 4000.0f, 500.0f), 1600.0f, 1000.0f);
    EXPECT_FLOAT_EQ (wide.zoom, 0.8f * 1480.0f / 4000.0f);
    EXPECT_NEAR (wide.worldToCanvas ({ 1000.0f, 250.0f }).x, 800.0f, 1e-3f);

    const auto huge = CanvasView::fit (juce::Rectangle<float> (0.0f, 0.0f, 100000.0f, 100.0f), 1600.0f, 1000.0f);
    EXPECT_FLOAT_EQ (huge.zoom, 0.25f);
}

TEST (CanvasView, CanvasWithoutSizeRefusesViewChanges)
{
    test::CanvasRig rig;
    rig.canvas.setSize (0, 600);
    EXPECT_FALSE (rig.canvas.setView ({ 5.0f, 5.0f }, 2.0f));
    EXPECT_FALSE (rig.canvas.centreViewOn ({ 5.0f, 5.0f }, 2.0f));
    EXPECT_FLOAT_EQ (rig.canvas.getZoom(), 1.0f);
    EXPECT_EQ (rig.canvas.getViewOffset(), juce::Point<float>());
}

TEST (CanvasView, ViewsAreReportedOnceAndNeverFromInsideAGroup)
{
    test::CanvasRig rig;
    rig.canvas.setSize (800, 600);
    std::vector<std::pair<juce::Point<float>, float>> reports;
    rig.canvas.onViewChanged = [&reports] (juce::Point<float> centre, float zoom) {
        reports.push_back ({ centre, zoom });
    };

    // The call takes an offset, but the report carries the world point at the canvas centre: (400
    // + 100) / 2 = 250 and 300 / 2 = 150. The second call differs by 0.005 pixel, too little for
    // another report.
    rig.canvas.setView ({ -100.0f, 0.0f }, 2.0f);
    rig.canvas.setView ({ -100.005f, 0.0f }, 2.0f);
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].first, juce::Point<float> (250.0f, 150.0f));
    EXPECT_FLOAT_EQ (reports[0].second, 2.0f);

    auto& group = rig.add (std::make_unique<test::GenericNode> (NodeType::group), 0.0f, 0.0f);
    // Entering the group and zooming inside it must both leave the count of reports at one.
    rig.canvas.enterGroupView (group.idString);
    rig.canvas.setZoom (3.0f, { 10.0f, 10.0f });
    EXPECT_EQ (reports.size(), 1u);
}

TEST (CanvasView, LeavingAGroupRestoresTheOuterView)
{
    test::CanvasRig rig;
    rig.canvas.setSize (800, 600);
    auto& group = rig.add (std::make_unique<test::GenericNode> (NodeType::group), 0.0f, 0.0f);
    auto& inside = rig.add (std::make_unique<test::GenericNode> (NodeType::pattern), 2000.0f, 2000.0f);
    inside.groupId = group.idString;
    rig.canvas.refreshGroupVisibility();

    // Values unlike the default view, so that a plain reset on leaving the group can't pass for a
    // restore.
    rig.canvas.setView ({ 33.0f, -44.0f }, 1.5f);
    rig.canvas.enterGroupView (group.idString);
    EXPECT_FALSE (rig.card (group).isVisible());
    EXPECT_TRUE (rig.card (inside).isVisible());
    EXPECT_NE (rig.canvas.getViewOffset(), juce::Point<float> (33.0f, -44.0f));

    rig.canvas.exitGroupView();
    EXPECT_EQ (rig.canvas.getViewOffset(), juce::Point<float> (33.0f, -44.0f));
    EXPECT_FLOAT_EQ (rig.canvas.getZoom(), 1.5f);
    EXPECT_EQ (rig.canvas.getZoomPill().getButton (NodeCanvas::ZoomPill::percentButton).getButtonText(), "150%");
    EXPECT_TRUE (rig.card (group).isVisible());
    EXPECT_FALSE (rig.card (inside).isVisible());
}

TEST (CanvasView, TheHintStaysWhileACableIsDraggedAndGoesAfterItsTime)
{
    test::CanvasRig rig;
    auto& pattern = rig.add (std::make_unique<test::GenericNode> (NodeType::pattern), 0.0f, 0.0f);

    rig.canvas.showHint ("Hello", true);
    rig.canvas.tickFrame (1.0);
    EXPECT_TRUE (rig.canvas.getHintLabel().isVisible());

    rig.canvas.portDragStarted (&rig.card (pattern), 0);
    // The wait outlasts the hint's time by 100 ms, so only the drag can explain a label that still
    // shows after the next tick.
    juce::Thread::sleep ((int) NodeCanvas::hintDurationMs + 100);
    rig.canvas.tickFrame (2.0);
    EXPECT_TRUE (rig.canvas.getHintLabel().isVisible()) << "the drag keeps it";

    // The drag has to end first, or it would keep the second hint up as well.
    rig.canvas.cancelCableDrag();
    rig.canvas.showHint ("Again", false);
    EXPECT_EQ (rig.canvas.getHintLabel().findColour (juce::Label::textColourId), KalvoTheme::accent());
    juce::Thread::sleep ((int) NodeCanvas::hintDurationMs + 100);
    rig.canvas.tickFrame (3.0);
    EXPECT_FALSE (rig.canvas.getHintLabel().isVisible());
}

TEST (CanvasView, TheLeastPanShowsABoxInsideAnArea)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<float> box;
        juce::Point<float> expectedOffset;
    };

    // Area (12, 12) to (788, 500); the view's offset starts at (100, 50).
    const juce::Rectangle<float> area (12.0f, 12.0f, 776.0f, 488.0f);
    // Each axis moves on its own, by the least amount. Left and above: the left edge goes from -50
    // to 12, so 100 + 62 = 162, and the top from 0 to 12, so 50 + 12 = 62. A box too tall to fit
    // is lined up at its top: 300 to 12 is -288, so 50 - 288 = -238.
    const Case cases[] = {
        { "inside", { 100.0f, 100.0f, 200.0f, 150.0f }, { 100.0f, 50.0f } },
        { "below", { 100.0f, 450.0f, 200.0f, 150.0f }, { 100.0f, -50.0f } },
        { "left and above", { -50.0f, 0.0f, 200.0f, 150.0f }, { 162.0f, 62.0f } },
        { "right", { 700.0f, 100.0f, 200.0f, 150.0f }, { -12.0f, 50.0f } },
        { "taller than the area", { 100.0f, 300.0f, 200.0f, 900.0f }, { 100.0f, -238.0f } },
    };

    const CanvasView view { 1.0f, { 100.0f, 50.0f } };
    for (const auto& c : cases)
        EXPECT_EQ (view.offsetShowing (c.box, area), c.expectedOffset) << c.what;
}

// The editor panel or the modulation panel takes room from the canvas: a selected card in view stays in view.
TEST (CanvasView, ASelectedCardInViewStaysInViewWhenTheCanvasShrinks)
{
    struct Case
    {
        const char* what;
        bool select;
        juce::Point<float> cardAt;
        bool moves;
    };

    // The canvas shrinks from 1200 x 800 to 700 x 420. Cards at y 560 or x 850 were in view and
    // would end up outside, so the view must move. The card at y 1400 was outside already and must
    // not pull the view to it.
    const Case cases[] = {
        { "selected, in view", true, { 500.0f, 560.0f }, true },
        { "selected, right edge", true, { 850.0f, 100.0f }, true },
        { "selected, panned out of view", true, { 500.0f, 1400.0f }, false },
        { "nothing selected", false, { 500.0f, 560.0f }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::CanvasRig rig;
        rig.canvas.setSize (1200, 800);
        auto& pattern = rig.add (std::make_unique<test::GenericNode> (NodeType::pattern), c.cardAt.x, c.cardAt.y);
        auto& card = rig.card (pattern);
        if (c.select)
            rig.canvas.selectOnly (&card);
        // Read after the selection, so that only a pan caused by the resize counts as a move.
        const auto before = rig.canvas.getViewOffset();

        rig.canvas.setSize (700, 420);

        const auto moved = rig.canvas.getViewOffset() != before;
        EXPECT_EQ (moved, c.moves);
        EXPECT_FLOAT_EQ (rig.canvas.getZoom(), 1.0f);
        if (c.moves)
        {
            const auto shown = card.getBoundsInParent();
            EXPECT_TRUE (rig.canvas.getLocalBounds().contains (shown)) << shown.toString();
            EXPECT_FALSE (shown.intersects (rig.canvas.getZoomPill().getBounds())) << "under the zoom pill";
        }
    }
}
