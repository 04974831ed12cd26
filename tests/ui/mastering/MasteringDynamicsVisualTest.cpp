/*
 * Checks the dynamics visual, where thresholds, ratios and crossovers are edited with the mouse on
 * a curve area and on strips below it. The fixture sets three crossovers that make four bands, and
 * records state reports and band selections. Tests find pixel positions through the component's
 * own geometry methods, send a gesture and read the state back. The last test paints into an image
 * instead and works out line opacity from its pixels.
 */
#include "VisualTestSupport.h"
#include "UiTestHelpers.h"

#include "ui/mastering/MasteringDynamicsVisual.h"

#include <gtest/gtest.h>

using namespace kalvo::mastering;
using namespace kalvo::mastering::test;

namespace
{
struct DynamicsVisualTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    MasteringDynamicsVisual visual;
    Reports reports;
    Mouse mouse { visual };
    std::vector<int> selected;

    DynamicsVisualTest()
    {
        // The state is set before the callbacks are attached, so the records start empty.
        visual.setSize (900, 500);
        auto s = initDefaultState();
        s.multiband = true;
        s.dynamicsCrossoverHz = { 100.0f, 1000.0f, 4000.0f };
        visual.setState (s);
        visual.onStateChanged = reports.sink();
        visual.onBandSelected = [this] (int b) { selected.push_back (b); };
    }

    // A point in the middle of a band's strip, measured up from its lower edge. The height chooses
    // the zone: 10 edits the ratio and 60 the threshold.
    juce::Point<float> strip (int i, float fromBottom)
    {
        const auto r = visual.ratioStrip (i);
        return { r.getCentreX(), r.getBottom() - fromBottom };
    }
};
} // namespace

TEST_F (DynamicsVisualTest, TheAreaColumnsAndStripsFollowTheCrossovers)
{
    EXPECT_EQ (visual.curveArea(), juce::Rectangle<float> (12, 29, 876, 336));
    // The axis is logarithmic and matches a range of 20 Hz to 20 kHz: log10(100 / 20) / 3 = 0.233,
    // and 12 + 0.233 * 876 = 216.1.
    EXPECT_NEAR (visual.frequencyToX (100), 216.1f, 0.1f);
    EXPECT_NEAR (visual.frequencyToX (1000), 508.1f, 0.1f);
    EXPECT_NEAR (visual.frequencyToX (4000), 683.9f, 0.1f);
    // Strips have equal widths wherever the crossovers are: 876 / 4 = 219 for each, less 3 at both
    // sides, is 213.
    EXPECT_EQ (visual.ratioStrip (0), juce::Rectangle<float> (15, 389, 213, 103));
    EXPECT_FLOAT_EQ (visual.ratioStrip (1).getX(), 15 + 219);
    EXPECT_EQ (visual.bandColumnAt (300), 1);
    // A divider is caught within 8 pixels, so these two points lie just inside and just outside.
    EXPECT_EQ (visual.crossoverAt (216.1f + 7.9f), 0);
    EXPECT_EQ (visual.crossoverAt (216.1f + 8.1f), -1);

    auto broadband = visual.getState();
    broadband.multiband = false;
    visual.setState (broadband);
    EXPECT_EQ (visual.bandColumn (0), visual.curveArea());
    // A single band has the whole width, 876 - 6 = 870, and there is no divider left to catch.
    EXPECT_FLOAT_EQ (visual.ratioStrip (0).getWidth(), 870);
    EXPECT_EQ (visual.crossoverAt (216.1f), -1);
}

TEST_F (DynamicsVisualTest, DragsMoveThresholdsRatiosAndCrossoversWithinTheirBounds)
{
    const auto area = visual.curveArea();
    struct Case
    {
        const char* name;
        juce::Point<float> from, to;
        bool shift;
        float (*read) (const MasteringState&);
        float expected;
    };
    const auto x1 = visual.frequencyToX (1000.0f);
    for (const auto& c :
         {
             // A crossover keeps a factor of 1.1 from its neighbours: 100 * 1.1 = 110 on the left
             // and 4000 / 1.1 = 3636.4 on the right. A threshold dragged up stops at 0 dB. With
             // shift held, the full height is worth 9 dB, so -18 becomes -27.
             Case { "crossover 1 far left",
                    { x1, 100 },
                    { 0, 100 },
                    false,
                    [] (const MasteringState& s) { return s.dynamicsCrossoverHz[1]; },
                    110.0f },
             Case { "crossover 1 far right",
                    { x1, 100 },
                    { 900, 100 },
                    false,
                    [] (const MasteringState& s) { return s.dynamicsCrossoverHz[1]; },
                    4000.0f / 1.1f },
             Case { "threshold up a full area",
                    { 300, 200 },
                    { 300, 200 - area.getHeight() },
                    false,
                    [] (const MasteringState& s) { return s.dynamicsBands[1].thresholdDb; },
                    0.0f },
             Case { "threshold fine",
                    { 300, 200 },
                    { 300, 200 + area.getHeight() },
                    true,
                    [] (const MasteringState& s) { return s.dynamicsBands[1].thresholdDb; },
                    -27.0f },
             Case { "ratio one strip right", strip (0, 10), strip (0, 10).translated (213, 0), false,
                    [] (const MasteringState& s) { return s.dynamicsBands[0].ratio; }, 20.0f },
         })
    {
        SCOPED_TRACE (c.name);
        // Every case starts from the same values; crossover 1 must be back at 1000 Hz, or the
        // press at x1 would miss its divider.
        auto s = visual.getState();
        s.dynamicsCrossoverHz = { 100.0f, 1000.0f, 4000.0f };
        s.dynamicsBands[1].thresholdDb = -18.0f;
        s.dynamicsBands[0].ratio = 1.25f;
        visual.setState (s);
        // Set in both cases, because the modifier stays on the mouse helper until it is replaced.
        mouse.extra = c.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys();
        reports.calls.clear();
        mouse.dragFromTo (c.from, c.to);
        EXPECT_NEAR (c.read (visual.getState()), c.expected, 0.05f);
        EXPECT_EQ (reports.calls.back().second, true);
    }
}

TEST_F (DynamicsVisualTest, DoubleClickAndWheelEditByZone)
{
    auto start = visual.getState();
    start.dynamicsBands[2].ratio = 4.0f;
    visual.setState (start);
    mouse.doubleClick (strip (2, 10));
    EXPECT_FLOAT_EQ (visual.getState().dynamicsBands[2].ratio, 1.25f);
    // Both values are moved off their defaults, so the next double-click shows that it resets the
    // threshold and leaves the ratio.
    auto s = visual.getState();
    s.dynamicsBands[2].thresholdDb = -40.0f;
    s.dynamicsBands[2].ratio = 3.0f;
    visual.setState (s);
    mouse.doubleClick (strip (2, 60));
    EXPECT_FLOAT_EQ (visual.getState().dynamicsBands[2].thresholdDb, -18.0f);
    EXPECT_FLOAT_EQ (visual.getState().dynamicsBands[2].ratio, 3.0f);

    const auto before = visual.getState();
    mouse.doubleClick ({ visual.frequencyToX (1000.0f), 100 });
    EXPECT_EQ (visual.getState(), before) << "a double-click on a divider does nothing";

    mouse.extra = juce::ModifierKeys::shiftModifier;
    // x = 300 lies between the dividers at 216 and 508, so band 1 is changed and selected.
    mouse.wheel ({ 300, 100 }, 1.0f);
    EXPECT_FLOAT_EQ (visual.getState().dynamicsBands[1].thresholdDb, before.dynamicsBands[1].thresholdDb + 1.0f);
    EXPECT_EQ (selected.back(), 1);
    // Two resets and one wheel turn, each complete at once. Neither the double-click on the
    // divider nor the setState calls add a report.
    EXPECT_EQ (reports.finals(), (std::vector<bool> { true, true, true }));
}

TEST_F (DynamicsVisualTest, ADegenerateSizeNeverStoresANonNumber)
{
    // At full size the curve area starts 29 pixels down, more than this whole height, so scaling
    // by the area's size could divide by zero or less.
    visual.setSize (30, 20);
    for (const auto& at : { juce::Point<float> (15, 10), juce::Point<float> (15, 19) })
    {
        mouse.dragFromTo (at, at.translated (5, -5));
        const auto& s = visual.getState();
        for (const auto& b : s.dynamicsBands)
            EXPECT_TRUE (allFinite ({ b.thresholdDb, b.ratio }));
        EXPECT_TRUE (allFinite ({ s.dynamicsCrossoverHz[0], s.dynamicsCrossoverHz[1], s.dynamicsCrossoverHz[2] }));
    }
}

// The transfer box's outline (half a pixel, inside the box) and its unity line (one pixel) are the dim
// text colour at alpha 0.24 over the strip.
TEST_F (DynamicsVisualTest, TheTransferBoxAndItsUnityLineAreDimAtAlphaPointTwoFour)
{
    auto s = visual.getState();
    // The box shows 72 dB in 69 pixels, so 12 dB lifts the curve 11.5 pixels, clear of the rows
    // that are summed below.
    s.dynamicsBands[0] = { 0.0f, 1.0f, 30.0f, 180.0f, 0.0f, 12.0f, 12.0f }; // the curve 12 dB above the unity line
    visual.setState (s);
    juce::Image image (juce::Image::ARGB, 900, 500, true);
    {
        // The Graphics object ends with this block, so drawing is finished before pixels are read.
        juce::Graphics g (image);
        visual.paint (g);
    }
    kalvo::test::savePng (image, "MasteringDynamicsVisual-transferBoxes");

    // The first strip's box is (22, 394, 127.36, 69); a row above it shows the strip alone.
    const auto text = visual.findColour (juce::Label::textColourId);
    const auto under = image.getPixelAt (60, 391);
    // Gives how far a colour has moved from the strip towards the text colour. Blending moves all
    // channels by the same fraction, so the ratio of the summed differences is the effective
    // alpha.
    const auto towardText = [&] (juce::Colour c)
    {
        const auto d = [] (juce::Colour a, juce::Colour b)
        {
            return (a.getFloatRed() - b.getFloatRed()) + (a.getFloatGreen() - b.getFloatGreen())
                   + (a.getFloatBlue() - b.getFloatBlue());
        };
        return d (c, under) / d (text, under);
    };
    // The ratio divides by this difference; if it were near zero, rounding in the pixels would
    // swamp the result.
    ASSERT_GT (std::abs ((text.getFloatRed() + text.getFloatGreen() + text.getFloatBlue())
                         - (under.getFloatRed() + under.getFloatGreen() + under.getFloatBlue())),
               1.0f);

    struct Edge
    {
        const char* what;
        int x, y;
    };
    // The outline covers half of its pixel, which halves the alpha to 0.12. The bottom pixel is
    // 394 + 69 - 1 = 462.
    for (const auto& e : { Edge { "top", 60, 394 }, Edge { "left", 22, 430 }, Edge { "bottom", 60, 462 } })
        EXPECT_NEAR (towardText (image.getPixelAt (e.x, e.y)), 0.24 * 0.5, 0.02) << e.what << " edge";

    // Down one column the unity line covers 1 / cos of its angle (it climbs 60 of the box's 72 dB).
    const auto slope = (69.0 * 60.0 / 72.0) / 127.36;
    double line = 0.0;
    // Smoothing spreads the line over several rows, so their shares are added up instead of
    // reading a single pixel.
    for (int y = 440; y <= 452; ++y)
        line += towardText (image.getPixelAt (60, y));
    EXPECT_NEAR (line, 0.24 * std::sqrt (1.0 + slope * slope), 0.03);
}
