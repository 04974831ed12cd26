/*
 * Checks the stereo width view: its layout, the gestures that set band widths and crossovers, and
 * the drawing of the scope and correlation bar. Each gesture test loads a fresh state through
 * setState, finds its target from the current crossovers and reads the outcome back with getState.
 * The drawing test renders the view before and after feeding it a signal and compares single
 * pixels, so its coordinates hold only for the fixture's 900 by 400 size.
 */
#include "VisualTestSupport.h"

#include "ui/mastering/MasteringImagerVisual.h"

#include <gtest/gtest.h>

using namespace kalvo::mastering;
using namespace kalvo::mastering::test;

namespace
{
struct ImagerVisualTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    MasteringImagerVisual visual;
    Reports reports;
    Mouse mouse { visual };

    ImagerVisualTest()
    {
        visual.setSize (900, 400);
        visual.onStateChanged = reports.sink();
    }

    // Returns the middle of one of the four bands. The outer bands end at the plot's edges, the
    // inner ones at their crossovers: with 200 and 1500 Hz, band 1 runs from x 223 to 407.6 and
    // its middle is 315.3. Being far from both dividers, a press there takes hold of the band.
    juce::Point<float> inBand (int band) const
    {
        const auto& xo = visual.getState().imagerCrossoverHz;
        const auto p = visual.plotArea();
        const auto l = band == 0 ? p.getX() : visual.frequencyToX (xo[(size_t) band - 1]);
        const auto r = band == 3 ? p.getRight() : visual.frequencyToX (xo[(size_t) band]);
        return { (l + r) / 2, p.getCentreY() };
    }
};
} // namespace

TEST_F (ImagerVisualTest, ThePlotLeavesRoomForTheScopeFromFourHundredFortyPixels)
{
    EXPECT_EQ (visual.plotArea(), juce::Rectangle<float> (12, 29, 633, 311));
    EXPECT_NEAR (visual.frequencyToX (200), 223.0f, 0.1f);
    EXPECT_NEAR (visual.frequencyToX (1500), 407.6f, 0.1f);
    EXPECT_NEAR (visual.frequencyToX (8000), 561.0f, 0.1f);
    // At 439 px only 24 px of margins come off, leaving 415. One pixel more makes room for the
    // scope, which takes 143 px, so the plot drops to 273.
    for (const auto& [width, plotWidth] : { std::pair { 439, 415.0f }, std::pair { 440, 273.0f } })
    {
        visual.setSize (width, 400);
        EXPECT_FLOAT_EQ (visual.plotArea().getWidth(), plotWidth) << width;
    }
}

TEST_F (ImagerVisualTest, BandDragsWheelAndDoubleClickSetTheWidth)
{
    const auto h = visual.plotArea().getHeight();
    struct Case
    {
        const char* name;
        float startWidth;
        std::function<void (Mouse&, juce::Point<float>)> gesture;
        bool shift;
        float expected;
    };
    for (const auto& c :
         {
             // The full plot height is worth 2.0 of width, so half of it adds 1.0. Shift scales
             // that to 0.15.
             Case { "up half the plot", 1.0f,
                    [h] (Mouse&m, juce::Point<float> at) { m.dragFromTo (at, at.translated (0, -h / 2)); }, false,
                    2.0f },
             Case { "up half with shift", 1.0f,
                    [h] (Mouse&m, juce::Point<float> at) { m.dragFromTo (at, at.translated (0, -h / 2)); }, true,
                    1.15f },
             Case { "down far", 1.0f,
                    [h] (Mouse&m, juce::Point<float> at) { m.dragFromTo (at, at.translated (0, 3 * h)); }, false,
                    0.0f },
             Case { "wheel", 1.0f, [] (Mouse&m, juce::Point<float> at) { m.wheel (at, 1.0f); }, false, 1.5f },
             Case { "wheel with shift", 1.0f, [] (Mouse&m, juce::Point<float> at) { m.wheel (at, 1.0f); }, true, 1.1f },
             Case { "wheel stops at 200 %", 1.8f, [] (Mouse&m, juce::Point<float> at) { m.wheel (at, 1.0f); }, false,
                    2.0f },
             Case { "double-click", 0.3f, [] (Mouse&m, juce::Point<float> at) { m.doubleClick (at); }, false, 1.0f },
         })
    {
        SCOPED_TRACE (c.name);
        auto s = initDefaultState();
        s.imagerWidth[1] = c.startWidth;
        visual.setState (s);
        // Set in each case, because the modifier stays on the mouse and would otherwise carry over
        // from a shift case.
        mouse.extra = c.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys();
        reports.calls.clear();
        c.gesture (mouse, inBand (1));
        EXPECT_NEAR (visual.getState().imagerWidth[1], c.expected, 1e-4f);
        EXPECT_FLOAT_EQ (visual.getState().imagerWidth[0], 1.0f) << "other bands stay";
        ASSERT_FALSE (reports.calls.empty());
        EXPECT_TRUE (reports.calls.back().second);
    }
}

TEST_F (ImagerVisualTest, CrossoversStopShortOfTheirNeighboursAndTheEnds)
{
    struct Case
    {
        int crossover;
        float toX;
        float expected;
    };
    // The lowest divider stops at 30 Hz and the highest at 18 kHz. The middle one is dragged to x
    // 600, about 12.2 kHz, but has to stay a factor of 1.1 below its neighbour at 8000 Hz, so it
    // stops near 7273 Hz.
    for (const auto& c : { Case { 0, 0.0f, 30.0f }, Case { 1, 600.0f, 8000.0f / 1.1f }, Case { 2, 900.0f, 18000.0f } })
    {
        visual.setState (initDefaultState());
        const auto x = visual.frequencyToX (visual.getState().imagerCrossoverHz[(size_t) c.crossover]);
        mouse.dragFromTo ({ x, 100 }, { c.toX, 100 });
        EXPECT_NEAR (visual.getState().imagerCrossoverHz[(size_t) c.crossover], c.expected, 0.5f) << c.crossover;
        // The divider also lies inside the plot, where a press could mean a band, so it has to win
        // over the band.
        EXPECT_EQ (visual.getState().imagerWidth, initDefaultState().imagerWidth) << "a divider press is no band drag";
    }
    const auto before = visual.getState();
    // On a band a double-click resets the width; on a divider it leaves the whole state alone.
    mouse.doubleClick ({ visual.frequencyToX (before.imagerCrossoverHz[1]), 100 });
    EXPECT_EQ (visual.getState(), before);
}

TEST_F (ImagerVisualTest, TheScopeAndCorrelationShowTheOutput)
{
    const auto render = [this]
    {
        juce::Image image (juce::Image::ARGB, 900, 400, true);
        juce::Graphics g (image);
        visual.paint (g);
        return image;
    };
    const auto silent = render();
    MasteringVisualSnapshot snapshot;
    snapshot.updated = true;
    for (int k = 0; k < MasteringVisualSnapshot::scopeLength; ++k)
    {
        // Equal channels have no left-right difference, so the trace has no horizontal extent.
        snapshot.scopeLeft[(size_t) k] = 0.5f * std::sin ((float) k * 0.2f); // a mono signal: mid only
        snapshot.scopeRight[(size_t) k] = snapshot.scopeLeft[(size_t) k];
    }
    visual.setVisualSnapshot (snapshot);
    MeterSnapshot meters;
    meters.correlation = -0.5f;
    visual.setMeters (meters);
    const auto playing = render();

    // Scope centre (775.5, 184.5), radius 106.5: a mono signal draws the vertical axis, out to 92 %.
    const auto changed = [&] (int x, int y) { return silent.getPixelAt (x, y) != playing.getPixelAt (x, y); };
    EXPECT_TRUE (changed (775, juce::roundToInt (184.5f - 0.9f * 106.5f)));
    // This point is about 85 px from the centre, inside the scope's circle but off the vertical
    // axis, so a mono signal must leave it alone.
    EXPECT_FALSE (changed (775 + 60, 184 - 60)) << "no side content";
    // Correlation bar from x 107 over 745 px: -0.5 puts the marker at a quarter.
    EXPECT_TRUE (changed (juce::roundToInt (107 + 0.25f * 745), 400 - 10));
    // The range -1 to 1 spans the bar, so zero is at its middle. 0.4 lies between the marker and
    // the middle and changes too, which shows a fill and not just a marker; 0.1 lies beyond the
    // marker and stays as it was.
    EXPECT_TRUE (changed (juce::roundToInt (107 + 0.4f * 745), 400 - 10));
    EXPECT_FALSE (changed (juce::roundToInt (107 + 0.1f * 745), 400 - 10));
}
