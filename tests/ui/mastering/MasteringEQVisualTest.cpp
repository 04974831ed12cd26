/*
 * Drives the EQ view with synthetic mouse gestures and compares handle positions, filter response,
 * stored bands and painted pixels with values worked out by hand. The fixture gives the view a
 * fixed 900 by 400 size, which the literal coordinates depend on, and hooks its state callback to
 * a recorder. A gesture therefore shows up twice: in visual.state, and as a list of reports whose
 * flag tells an unfinished step from the final one. Tests that run several gestures clear that
 * list in between.
 */
#include "VisualTestSupport.h"

#include "ui/mastering/MasteringEQVisual.h"

#include <gtest/gtest.h>

using namespace kalvo::mastering;
using namespace kalvo::mastering::test;

namespace
{
struct EQVisualTest : ::testing::Test
{
    // Declared first so that JUCE is initialised before the view is constructed and shut down only
    // after the view is destroyed. The mouse follows the view because it is built from a reference
    // to it.
    juce::ScopedJuceInitialiser_GUI gui;
    MasteringEQVisual visual;
    Reports reports;
    Mouse mouse { visual };

    EQVisualTest()
    {
        visual.setSize (900, 400);
        visual.onStateChanged = reports.sink();
    }

    EQBand& band (int i) { return visual.state.eq[(size_t) i]; }
};
} // namespace

TEST_F (EQVisualTest, ThePlotHandlesAndSidePanelFollowTheWidth)
{
    EXPECT_EQ (visual.selectedBand, 2);
    EXPECT_EQ (visual.plotArea(), juce::Rectangle<float> (46, 40, 608, 320));
    band (0) = EQBand { 1000.0f, 0.0f };
    // The frequency axis is logarithmic with three decades from 20 Hz to 20 kHz. 1000 Hz is 50
    // times 20 Hz, so it lies log10(50) / 3 = 0.566 of the way across 608 px.
    EXPECT_NEAR (visual.handlePosition (0).x, 46 + 608.0f * std::log10 (50.0f) / 3.0f, 0.01f);
    EXPECT_NEAR (visual.handlePosition (0).x, 390.3f, 0.1f);
    EXPECT_FLOAT_EQ (visual.handlePosition (0).y, 200.0f);

    struct Case
    {
        int width;
        float plotWidth;
    };
    // Below 820 px only the 92 px of margins come off: 819 - 92 = 727. From 820 px the side panel
    // takes another 200: 820 - 292 = 528. At 92 px and less the width stops at 0 and never turns
    // negative.
    for (const auto& c : { Case { 819, 727 }, Case { 820, 528 }, Case { 92, 0 }, Case { 40, 0 } })
    {
        visual.setSize (c.width, 400);
        EXPECT_FLOAT_EQ (visual.plotArea().getWidth(), c.plotWidth) << c.width;
    }
}

TEST_F (EQVisualTest, BandResponseIsTheEnginesFilterWithTheDynamicGainOnTop)
{
    EQBand bell { 1000.0f, 6.0f, 1.0f, EQBand::bell, EQBand::stereo, true };
    EXPECT_NEAR (MasteringEQVisual::bandResponseDb (bell, 48000, 1000, 0), 6.0f, 0.05f);
    // The dynamic gain adds (g - 1) times the band pass: 2 - 0.5 at the centre.
    EXPECT_NEAR (MasteringEQVisual::bandResponseDb (bell, 48000, 1000, -6), 20 * std::log10 (1.5f), 0.05f);
    bell.gainDb = 0.0f;
    // With no static gain the sum is 1 + (0.5 - 1) = 0.5, which is -6 dB. The case above gives
    // about 3.5 dB, not the 0 dB that adding the two decibel values would give.
    EXPECT_NEAR (MasteringEQVisual::bandResponseDb (bell, 48000, 1000, -6), -6.0f, 0.05f)
        << "a dip of the dynamic gain";
    EXPECT_NEAR (MasteringEQVisual::bandResponseDb (bell, 48000, 20, 0), 0.0f, 0.1f);

    EQBand highPass { 200.0f, 12.0f, 0.71f, EQBand::highPass };
    EXPECT_LT (MasteringEQVisual::bandResponseDb (highPass, 48000, 20, 0), -30.0f) << "high pass ignores the gain";
    EXPECT_NEAR (MasteringEQVisual::bandResponseDb (highPass, 48000, 5000, 0), 0.0f, 0.1f);

    EQBand shelf { 8000.0f, 6.0f, 0.71f, EQBand::lowShelf };
    // 30 kHz lies above the 24 kHz Nyquist limit of a 48 kHz rate, so both calls must end up at
    // 23952 Hz.
    EXPECT_FLOAT_EQ (MasteringEQVisual::bandResponseDb (shelf, 48000, 30000, 0),
                     MasteringEQVisual::bandResponseDb (shelf, 48000, 0.499 * 48000, 0))
        << "above 0.499 of the rate it is evaluated there";
}

TEST_F (EQVisualTest, DraggingAHandleSetsFrequencyAndGainAbsolutelyAndSwitchesTheBandOn)
{
    const auto plot = visual.plotArea();
    struct Case
    {
        int type;
        juce::Point<float> to;
        float frequency, gain;
    };
    // Targets outside the plot clamp to its edges, 20 Hz to 20 kHz and +18 to -18 dB. The 36 dB
    // span fills the height, so a sixth of it above the centre is 6 dB, and half the width is 20 *
    // sqrt(1000), about 632 Hz. The high pass takes the frequency but keeps its 9 dB although it
    // is dragged to the top.
    for (const auto& c : { Case { EQBand::bell, { plot.getX() - 50, plot.getY() - 50 }, 20.0f, 18.0f },
                           Case { EQBand::bell, { plot.getRight() + 50, plot.getBottom() + 50 }, 20000.0f, -18.0f },
                           Case { EQBand::bell,
                                  { plot.getCentreX(), plot.getCentreY() - plot.getHeight() / 6 },
                                  20.0f * std::pow (1000.0f, 0.5f),
                                  6.0f },
                           Case { EQBand::highPass, { plot.getRight(), plot.getY() }, 20000.0f, 9.0f } })
    {
        visual.state = initDefaultState();
        band (5) = EQBand { 3000.0f, 9.0f, 1.0f, c.type, EQBand::stereo, false };
        reports.calls.clear();
        mouse.dragFromTo (visual.handlePosition (5), c.to);
        EXPECT_NEAR (band (5).frequency, c.frequency, c.frequency * 1e-4f);
        EXPECT_NEAR (band (5).gainDb, c.gain, 1e-3f);
        EXPECT_TRUE (band (5).enabled);
        EXPECT_EQ (visual.selectedBand, 5);
        // The single move is reported as unfinished and the release as final.
        EXPECT_EQ (reports.finals(), (std::vector<bool> { false, true }));
    }
    EXPECT_FLOAT_EQ (visual.handlePosition (5).y, plot.getCentreY()) << "a high pass sits on the 0 dB line";
}

TEST_F (EQVisualTest, APressWithoutMovementSendsOnlyTheFinalStepAndAPressBesideChangesNothing)
{
    band (4).enabled = false;
    const auto at = visual.handlePosition (4);
    mouse.press (at);
    mouse.release (at);
    EXPECT_EQ (reports.finals(), (std::vector<bool> { true }));
    // The band was off before the press, so a click alone must not switch it on; only movement
    // does.
    EXPECT_FALSE (reports.calls[0].first.eq[4].enabled);

    reports.calls.clear();
    const auto before = visual.state;
    // The press decides what a drag takes hold of. This one starts outside the plot, so crossing
    // the plot later picks up nothing.
    mouse.dragFromTo ({ 5, 5 }, { 300, 200 });
    EXPECT_EQ (visual.state, before);
    EXPECT_TRUE (reports.calls.empty());
}

TEST_F (EQVisualTest, TheNearestHandleWinsAndTiesGoToTheLowerBand)
{
    band (1) = EQBand { 500.0f, 0.0f };
    band (6) = EQBand { 500.0f, 0.0f };
    const auto at = visual.handlePosition (1);
    EXPECT_EQ (visual.bandHandleAt (at), 1);
    // The reach is just under 24 px: 23.9 still hits and exactly 24.0 does not. The second check
    // only rules out band 1, since another band's handle may lie near that point.
    EXPECT_EQ (visual.bandHandleAt (at.translated (23.9f, 0)), 1);
    EXPECT_NE (visual.bandHandleAt (at.translated (0, 24.0f)), 1);
}

TEST_F (EQVisualTest, WheelChangesQOfTheBandUnderThePointerOrTheSelectedOne)
{
    std::vector<int> selected;
    visual.onBandSelected = [&] (int b) { selected.push_back (b); };
    band (6) = EQBand { 4000.0f, 0.0f, 1.0f };
    mouse.wheel (visual.handlePosition (6), 0.5f);
    EXPECT_FLOAT_EQ (band (6).q, 2.0f);
    mouse.wheel ({ 2, 2 }, 10.0f);
    EXPECT_FLOAT_EQ (band (6).q, 18.0f) << "away from every handle: the selected band, clamped";
    EXPECT_EQ (selected, (std::vector<int> { 6, 6 }));
    mouse.doubleClick (visual.handlePosition (6));
    // The band was built with the default enabled flag, so one double-click must leave the
    // opposite of that default.
    EXPECT_EQ (band (6).enabled, ! EQBand {}.enabled);
    EXPECT_EQ (reports.finals(), (std::vector<bool> { true, true, true }));
}

TEST_F (EQVisualTest, ADragOverAPlotOfNoSizeStoresOnlyNumbers)
{
    // 60 px is less than the margins in both directions (92 across, 80 down), so the plot has
    // neither width nor height. Turning a pointer position into a frequency or gain by dividing by
    // that size would give infinity or NaN.
    visual.setSize (60, 60);
    ASSERT_TRUE (visual.plotArea().isEmpty());
    const auto at = visual.handlePosition (2);
    mouse.dragFromTo (at, at.translated (10, -10));
    ASSERT_FALSE (reports.calls.empty());
    const auto& b = visual.state.eq[2];
    EXPECT_TRUE (allFinite ({ b.frequency, b.gainDb }));
    juce::Image image (juce::Image::ARGB, 60, 60, true);
    juce::Graphics g (image);
    visual.paint (g);
    EXPECT_EQ (image.getPixelAt (30, 30).getAlpha(), 0) << "too small: nothing is painted";
}

TEST_F (EQVisualTest, ABoostedBandLiftsTheDrawnTotalAroundItsFrequency)
{
    const auto render = [this] (float gain)
    {
        band (2) = EQBand { 1000.0f, gain, 1.0f, EQBand::bell, EQBand::stereo, true };
        juce::Image image (juce::Image::ARGB, 900, 400, true);
        juce::Graphics g (image);
        visual.paint (g);
        return image;
    };
    const auto flat = render (0.0f);
    const auto boosted = render (12.0f);
    // The plot's centre is x 350, so this is column 390, where 1000 Hz lies (390.3). At 12 dB the
    // curve passes y 200 - 12 / 36 * 320, about 93.
    const auto x = juce::roundToInt (visual.plotArea().getCentreX()) + 40;
    int top = -1;
    for (int y = 40; y < 360 && top < 0; ++y)
        if (flat.getPixelAt (x, y) != boosted.getPixelAt (x, y))
            top = y;
    // Also fails when the two images never differ in this column, because top is then still -1.
    ASSERT_GT (top, 40);
    EXPECT_LT (top, 200 - 40) << "the curves rise well above the 0 dB line beside the boosted band";
}
