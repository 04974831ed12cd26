/*
 * Tests the small modulation widgets one by one, without a panel or a window. Pointer input is
 * built with mouseEventOn() and handed directly to the widgets' handlers, and results are read
 * from their getters and callbacks. The scope strip is also painted into an image, where its trace
 * is found by its red colour. The frame ticks and menu results are called by hand, so no timer or
 * open menu is involved.
 */
#include "support/MouseEvents.h"
#include "ui/look/KalvoTheme.h"
#include "ui/modulation/AdsrShapeEditor.h"
#include "ui/modulation/BipolarArc.h"
#include "ui/modulation/CurveGlyph.h"
#include "ui/modulation/GlyphToggle.h"
#include "ui/modulation/LiveScopeStrip.h"

#include <gtest/gtest.h>

using namespace kalvo;
using kalvo::test::mouseEventOn;

namespace
{
// Paints the component and its children off screen, at its own size.
juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

/** The rows of a column whose pixel is clearly red (the trace colour of these tests). */
std::vector<int> redRows (const juce::Image& image, int x)
{
    // The trace is pure enough red (255, 32, 32) that these limits still accept its smoothed edge
    // pixels while skipping a dark or grey background.
    std::vector<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto p = image.getPixelAt (x, y);
        if (p.getRed() > 150 && p.getGreen() < 120 && p.getBlue() < 120)
            rows.push_back (y);
    }
    return rows;
}

const juce::Colour traceRed (0xFFFF2020);
} // namespace

TEST (LiveScopeStrip, ANewStripIsFlatOnTheCentreOrTheBottomAndClampsToTheTop)
{
    struct Case
    {
        bool bipolar;
        float value;
        int ticks;
        int expectedRow; // -1: the centre line
    };
    // The strip is 40 pixels high, so the centre is row 20, and the trace keeps about 2 pixels
    // from the edges: row 2 at the top and 38 at the bottom. An input of 2.0 has to be held to
    // 1.0, and 256 ticks replace the whole ring.
    const Case cases[] = {
        { true, 0.0f, 0, -1 }, { false, 0.0f, 0, 38 }, { true, 2.0f, 256, 2 }, { false, 2.0f, 256, 2 }
    };

    for (const auto& c : cases)
    {
        float value = c.value;
        LiveScopeStrip strip ([&value] { return value; }, traceRed);
        strip.setBipolar (c.bipolar);
        strip.setSize (200, 40);
        for (int i = 0; i < c.ticks; ++i)
            strip.frameTick();

        const auto rows = redRows (render (strip), 100);
        ASSERT_FALSE (rows.empty()) << c.bipolar << " " << c.value;
        const auto expected = c.expectedRow < 0 ? 20 : c.expectedRow;
        EXPECT_LE (std::abs (rows.front() - expected), 2) << c.bipolar << " " << c.value;
        // Index 255 is the newest sample. It stays zero if no tick has run, and holds the limited
        // value, 1.0 and not 2.0, after the ticks.
        EXPECT_FLOAT_EQ (strip.getSample (255), c.ticks > 0 ? 1.0f : 0.0f);
    }
}

TEST (LiveScopeStrip, WithoutAValueSourceTheRingStaysUnchanged)
{
    LiveScopeStrip strip ([] { return 0.5f; }, traceRed);
    strip.frameTick();
    strip.detachValueSource();
    strip.frameTick();
    EXPECT_FLOAT_EQ (strip.getSample (255), 0.5f);
    // A further tick with a source would have moved the 0.5 one place down to index 254. The zero
    // there shows that the ring did not advance.
    EXPECT_FLOAT_EQ (strip.getSample (254), 0.0f);
}

TEST (LiveScopeStrip, AfterAJumpOnlyTheNewValueShowsInViewAndScrolledOutAndBack)
{
    for (const bool scrolledOut : { false, true })
    {
        SCOPED_TRACE (scrolledOut ? "scrolled out and back" : "in view");
        float value = -1.0f;
        LiveScopeStrip strip ([&value] { return value; }, traceRed);
        juce::Component content;
        content.setSize (200, 600);
        content.addAndMakeVisible (strip);
        strip.setBounds (0, 0, 200, 40);
        juce::Viewport viewport;
        // False leaves ownership with the test, since the content is a local variable. It is
        // declared before the viewport, so the viewport is destroyed first.
        viewport.setViewedComponent (&content, false);
        viewport.setSize (200, 100);

        const auto tickAll = [&strip]
        {
            // One tick for each place in the ring, so that no older sample is left afterwards.
            for (int i = 0; i < LiveScopeStrip::numSamples; ++i)
                strip.frameTick();
        };
        tickAll();
        const auto before = redRows (render (viewport), 100);
        ASSERT_FALSE (before.empty());
        EXPECT_GE (before.front(), 30); // -1 lies at the bottom

        // The viewport shows 100 pixels and the strip covers the top 40 of the content, so
        // scrolling to 400 puts it fully out of view while the new values arrive.
        if (scrolledOut)
            viewport.setViewPosition (0, 400);
        value = 1.0f;
        tickAll();
        // Index 0 is the oldest sample, so a 1 here means that the whole ring holds the new value
        // before anything is painted.
        EXPECT_FLOAT_EQ (strip.getSample (0), 1.0f);

        viewport.setViewPosition (0, 0);
        // Columns near both ends and in the middle are checked, so a strip repainted only in part
        // would be noticed.
        for (const int x : { 10, 100, 190 })
        {
            const auto after = redRows (render (viewport), x);
            ASSERT_FALSE (after.empty()) << x;
            EXPECT_LE (after.back(), 10) << x; // +1 lies at the top, nothing left of the old trace
        }
    }
}

TEST (BipolarArc, DraggingMovesEightyPixelsPerUnitAndDoubleClickResets)
{
    struct Case
    {
        float dy;
        float expected;
    };
    // The arc starts at 0.5 and upward movement raises it by 1 per 80 pixels. Up 40 gives 0.5 +
    // 0.5 = 1.0, down 20 gives 0.5 - 0.25 = 0.25, and down 200 would give -2.0, which stops at
    // -1.0.
    const Case cases[] = { { -40.0f, 1.0f }, { 200.0f, -1.0f }, { 20.0f, 0.25f } };

    for (const auto& c : cases)
    {
        BipolarArc arc;
        arc.setSize (32, 32);
        std::vector<float> reported;
        arc.onValueChange = [&] (float v) { reported.push_back (v); };
        arc.mouseDown (mouseEventOn (arc, { 16, 16 }, { 16, 16 }));
        arc.mouseDrag (mouseEventOn (arc, { 16, 16 + c.dy }, { 16, 16 }));
        EXPECT_FLOAT_EQ (arc.getValue(), c.expected) << c.dy;
        // Only the drag reports: the press by itself leaves the value alone and sends nothing.
        ASSERT_EQ (reported.size(), 1u);
        EXPECT_FLOAT_EQ (reported.back(), c.expected);
    }

    BipolarArc arc;
    // Starts at a value outside the arc's range, so a missing callback cannot pass for a reset to
    // 0.
    float reported = 9.0f;
    arc.onValueChange = [&] (float v) { reported = v; };
    arc.mouseDoubleClick (mouseEventOn (arc, { 4, 4 }, { 4, 4 }));
    EXPECT_FLOAT_EQ (arc.getValue(), 0.0f);
    EXPECT_FLOAT_EQ (reported, 0.0f);
}

TEST (BipolarArc, RightClickFlipsTheModeOnceWithoutChangingTheValue)
{
    BipolarArc arc;
    int reports = 0;
    bool reportedMode = true;
    arc.onBipolarChange = [&] (bool b)
    {
        ++reports;
        reportedMode = b;
    };
    arc.onValueChange = [&] (float) { ADD_FAILURE() << "value reported"; };
    arc.mouseDown (mouseEventOn (arc, { 4, 4 }, { 4, 4 }, juce::ModifierKeys::rightButtonModifier));
    // With the left button these 56 pixels would lower the value by 0.7. With the right button
    // neither the value nor the mode may change again.
    arc.mouseDrag (mouseEventOn (arc, { 4, 60 }, { 4, 4 }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (reports, 1);
    EXPECT_FALSE (reportedMode);
    EXPECT_FALSE (arc.isBipolar());
    EXPECT_FLOAT_EQ (arc.getValue(), 0.5f);
}

TEST (BipolarArc, UnipolarSweepsTwiceAsFarFromTheTop)
{
    BipolarArc arc;
    // The full sweep is 306 degrees. In bipolar mode a value of 0.5 covers 153 of them, split
    // evenly around the top as 76.5 to each side.
    arc.setValue (0.5f, false);
    EXPECT_NEAR (juce::radiansToDegrees (arc.getValueAngles().getStart()), -76.5f, 0.01f);
    EXPECT_NEAR (juce::radiansToDegrees (arc.getValueAngles().getEnd()), 76.5f, 0.01f);
    // In unipolar mode the same 153 degrees all lie on one side of the top, and a negative value
    // turns the other way, down to -306 at -1.
    arc.setBipolar (false);
    EXPECT_NEAR (juce::radiansToDegrees (arc.getValueAngles().getStart()), 0.0f, 0.01f);
    EXPECT_NEAR (juce::radiansToDegrees (arc.getValueAngles().getEnd()), 153.0f, 0.01f);
    arc.setValue (-1.0f, false);
    EXPECT_NEAR (juce::radiansToDegrees (arc.getValueAngles().getStart()), -306.0f, 0.01f);
}

TEST (CurveGlyph, ChoosingTheTickedCurveReportsNothing)
{
    CurveGlyph glyph;
    std::vector<CurveType> reported;
    glyph.onCurveChange = [&] (CurveType c) { reported.push_back (c); };
    // The false argument sets the curve silently, which the empty list below depends on.
    glyph.setCurve (CurveType::exponential, false);
    glyph.handleMenuResult (2); // exponential again
    EXPECT_TRUE (reported.empty());
    glyph.handleMenuResult (4);
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported[0], CurveType::sCurve);
    // Zero means the menu was closed without a choice, so the curve stays and nothing is reported.
    glyph.handleMenuResult (0);
    EXPECT_EQ (reported.size(), 1u);
}

TEST (AdsrShapeEditor, HandlesDragWithinTheirLimits)
{
    AdsrShapeEditor editor;
    editor.setSize (400, 80);
    std::vector<std::pair<juce::String, float>> reports;
    editor.onChange = [&] (const juce::String& stage, float v) { reports.emplace_back (stage, v); };

    // Handle 1 is the attack point and handle 2 sets decay and sustain together. Pressing exactly
    // on a computed point makes the pick certain.
    auto p = editor.computeHandlePoints();
    editor.mouseDown (mouseEventOn (editor, p.handle (1), p.handle (1)));
    editor.mouseDrag (mouseEventOn (editor, { 279.0f, 6.0f }, p.handle (1)));
    editor.mouseUp (mouseEventOn (editor, { 279.0f, 6.0f }, p.handle (1)));
    // The single report comes from the drag, so neither the press nor the release sends one.
    // Dragged close to the shape's right end, the attack stops at its limit of 5.
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].first, "attack");
    EXPECT_FLOAT_EQ (editor.getAttack(), 5.0f);

    reports.clear();
    // The longer attack has moved the later handles, so their positions must be computed again
    // before the next press.
    p = editor.computeHandlePoints();
    editor.mouseDown (mouseEventOn (editor, p.handle (2), p.handle (2)));
    editor.mouseDrag (mouseEventOn (editor, { p.decayX + 5.0f, p.top }, p.handle (2)));
    // One drag of this handle sends two reports, decay before sustain. Its end point lies at the
    // top of the shape, which means a sustain of 1.
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_EQ (reports[0].first, "decay");
    EXPECT_EQ (reports[1].first, "sustain");
    EXPECT_FLOAT_EQ (editor.getSustain(), 1.0f);

    // Beyond the shape's 280 pixels a press picks nothing.
    editor.mouseDown (mouseEventOn (editor, { 350.0f, 40.0f }, { 350.0f, 40.0f }));
    EXPECT_EQ (editor.getDraggedHandle(), AdsrShapeEditor::none);
    // With the full width in use the shape spans all 400 pixels, so the same press at 350 now
    // picks the release handle.
    editor.useFullWidth = true;
    editor.mouseDown (mouseEventOn (editor, { 350.0f, 40.0f }, { 350.0f, 40.0f }));
    EXPECT_EQ (editor.getDraggedHandle(), AdsrShapeEditor::releaseHandle);
}

TEST (GlyphToggle, ClicksOnlyOnAReleaseInsideWithoutADrag)
{
    struct Case
    {
        juce::Point<float> up, down;
        bool fires;
    };
    // The toggle is 20 by 20, so x = 20 is already outside while (0, 0) is inside. The last case
    // ends inside but was pressed at another point, which makes it a drag and not a click.
    const Case cases[] = { { { 5, 5 }, { 5, 5 }, true },
                           { { 20, 5 }, { 20, 5 }, false },
                           { { 0, 0 }, { 0, 0 }, true },
                           { { 5, 5 }, { 1, 1 }, false } };
    for (const auto& c : cases)
    {
        GlyphToggle toggle ("S/H");
        toggle.setSize (20, 20);
        int clicks = 0;
        toggle.onClick = [&] { ++clicks; };
        // Only the release is sent, so the toggle has to decide from this one event, which carries
        // the press position too.
        toggle.mouseUp (mouseEventOn (toggle, c.up, c.down));
        EXPECT_EQ (clicks, c.fires ? 1 : 0) << c.up.toString() << " " << c.down.toString();
    }
}
