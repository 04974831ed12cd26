/*
 * Drives a MasteringMaximizerVisual with synthetic mouse input and checks the state it stores, the
 * reports it sends and the pixels it paints. The fixture gives the visual a fixed 800 by 300 size,
 * so expected coordinates can be stated as numbers or taken from geometry(). Mouse calls the
 * visual's handlers directly, and Reports records what comes back through onStateChanged. Tests
 * that loop over cases reset the state each time, because one drag would otherwise move the line
 * or value the next one starts from.
 */
#include "VisualTestSupport.h"

#include "ui/mastering/MasteringMaximizerVisual.h"

#include <gtest/gtest.h>

using namespace kalvo::mastering;
using namespace kalvo::mastering::test;

namespace
{
struct MaximizerVisualTest : ::testing::Test
{
    // Declared first, so JUCE is initialised before the visual is built and shut down only after
    // it is destroyed. The mouse comes after the visual because it binds a reference to it.
    juce::ScopedJuceInitialiser_GUI gui;
    MasteringMaximizerVisual visual;
    Reports reports;
    Mouse mouse { visual };

    MaximizerVisualTest()
    {
        visual.setSize (800, 300);
        visual.onStateChanged = reports.sink();
    }

    // Maps the current ceiling to a y inside the content, on a scale from -48 dB at the bottom to
    // +12 dB at the top. A ceiling of 0 dB lies 48/60, or 0.8, of the height up. It reads the live
    // state, so call it again after the ceiling has changed.
    float ceilingY() const
    {
        const auto g = visual.geometry();
        return g.bottom - (visual.state.ceilingDb + 48.0f) / 60.0f * g.contentHeight;
    }
};
} // namespace

TEST_F (MaximizerVisualTest, TheAreasSplitTheContent)
{
    // 800 by 300 leaves 708 by 224 of content, so 92 pixels of width and 76 of height go to
    // margins. The split is 0.74 of the width (523.92), and the right column takes the remaining
    // 184.08.
    const auto g = visual.geometry();
    EXPECT_FLOAT_EQ (g.contentWidth, 708);
    EXPECT_FLOAT_EQ (g.contentHeight, 224);
    EXPECT_NEAR (g.split, 523.92f, 1e-3f);
    EXPECT_NEAR (g.historyWidth, 501.92f, 1e-3f);
    EXPECT_NEAR (g.rightLeft, 569.92f, 1e-3f);
    EXPECT_NEAR (g.rightWidth, 184.08f, 1e-3f);
    EXPECT_NEAR (g.releaseHeight, 73.92f, 1e-3f);
    EXPECT_NEAR (g.gainTop, 152.24f, 1e-3f);
    EXPECT_NEAR (g.gainHeight, 62.72f, 1e-3f);
    EXPECT_FLOAT_EQ (g.linkY, 254);
}

TEST_F (MaximizerVisualTest, APressPicksItsTargetAndTheDragFollowsThePointer)
{
    const auto g = visual.geometry();
    const auto R = g.rightLeft, V = g.rightWidth;
    // One press and drag: the press point picks the control, the end point sets the value, and the
    // member pointer names the state field that must hold it. End points outside the visual's
    // areas check that the value stops at its limit, such as 2000 ms past the right edge.
    struct Case
    {
        const char* name;
        juce::Point<float> from, to;
        float MasteringState::*field;
        float expected;
    };
    const auto historyX = g.left + 100;
    for (const auto& c :
         { Case { "ceiling above the area",
                  { historyX, ceilingY() + 10 },
                  { historyX, 0 },
                  &MasteringState::ceilingDb,
                  0.0f },
           Case { "ceiling far below",
                  { historyX, ceilingY() - 10 },
                  { historyX, 900 },
                  &MasteringState::ceilingDb,
                  -12.0f },
           Case { "release right edge",
                  { R + 5, g.top + 5 },
                  { R + V + 50, g.top + 5 },
                  &MasteringState::maximizerReleaseMs,
                  2000.0f },
           Case { "release left edge",
                  { R + 5, g.top + 5 },
                  { R - 50, g.top + 5 },
                  &MasteringState::maximizerReleaseMs,
                  10.0f },
           Case { "stereo link half",
                  { R + 5, g.bottom - 2 },
                  { R + V / 2, g.bottom - 2 },
                  &MasteringState::stereoLink,
                  0.5f },
           // Input -12 dB (x at half) mapped onto an output of 0 dB (y at 3/4 of the box from the bottom): +12 dB.
           Case { "drive",
                  { R + 5, g.gainTop + 5 },
                  { R + V / 2, g.gainTop + 0.25f * g.gainHeight },
                  &MasteringState::maximizerDriveDb,
                  12.0f } })
    {
        SCOPED_TRACE (c.name);
        // The case table is built once, before the loop, so its ceilingY() values hold only while
        // the ceiling is the one the visual started with. Resetting the state puts the line back
        // under them.
        visual.state = initDefaultState();
        reports.calls.clear();
        mouse.dragFromTo (c.from, c.to);
        EXPECT_NEAR (visual.state.*c.field, c.expected, 1e-3f);
        // At least two calls are needed for the checks below: a first one from the press, not
        // final, and a last one that is final.
        ASSERT_GE (reports.calls.size(), 2u);
        EXPECT_TRUE (reports.calls.back().second);
        EXPECT_FALSE (reports.calls.front().second) << "the press already sets the value, as a step";
    }
}

TEST_F (MaximizerVisualTest, TheCeilingIsGrabbedOnlyCloseToItsLine)
{
    // The state stays untouched between the two presses, so both distances are measured from the
    // same line: 14 pixels away misses it, 10 pixels away takes it.
    const auto x = visual.geometry().left + 50;
    mouse.press ({ x, ceilingY() + 14.0f });
    EXPECT_EQ (visual.dragTarget, 0);
    mouse.release ({ x, ceilingY() + 14.0f });
    EXPECT_TRUE (reports.calls.empty()) << "no target, nothing sent";
    mouse.press ({ x, ceilingY() + 10.0f });
    EXPECT_EQ (visual.dragTarget, 1);
}

TEST_F (MaximizerVisualTest, ADoubleClickAnywhereRestoresTheNaturalSettings)
{
    visual.state.maximizerDriveDb = 6;
    visual.state.ceilingDb = -4;
    visual.state.maximizerReleaseMs = 900;
    visual.state.stereoLink = 0.2f;
    // The point (1, 1) lies in the margin, outside the content, which shows that the reset does
    // not depend on what is under the pointer.
    mouse.doubleClick ({ 1, 1 });
    EXPECT_EQ (visual.state.maximizerDriveDb, 0.0f);
    EXPECT_EQ (visual.state.ceilingDb, -1.0f);
    EXPECT_EQ (visual.state.maximizerReleaseMs, 150.0f);
    EXPECT_EQ (visual.state.stereoLink, 1.0f);
    // Four fields change, but they go out as a single report that is already final.
    EXPECT_EQ (reports.finals(), (std::vector<bool> { true }));
}

TEST_F (MaximizerVisualTest, DragsOverAnAreaOfNoSizeStoreOnlyNumbers)
{
    for (const auto target : { 1, 2, 3, 4 })
    {
        // 92 by 76 is exactly what the margins take, so the content is 0 by 0 and a position
        // turned into a fraction of it would divide by zero.
        visual.setSize (92, 76);
        visual.state = initDefaultState();
        // Set by hand, because no press can hit a control in an area without size. Target 1 is the
        // ceiling, as the test above shows.
        visual.dragTarget = target;
        mouse.drag ({ 40, 40 });
        const auto& s = visual.state;
        EXPECT_TRUE (allFinite ({ s.ceilingDb, s.maximizerReleaseMs, s.maximizerDriveDb, s.stereoLink })) << target;
    }
}

TEST_F (MaximizerVisualTest, TheOutputHistoryIsDrawnAtItsLevel)
{
    // The history holds linear gain, so -12 dB is stored as about 0.251. On the 60 dB scale it
    // lies at (-12 + 48) / 60 = 0.6 of the height.
    visual.snapshot.outputPeakHistory.fill (std::pow (10.0f, -12.0f / 20.0f)); // -12 dB: 3/5 of the height up
    juce::Image image (juce::Image::ARGB, 800, 300, true);
    {
        // The inner block ends the Graphics before pixels are read, so that all drawing has
        // reached the image.
        juce::Graphics g (image);
        visual.paint (g);
    }
    const auto g = visual.geometry();
    const auto y = juce::roundToInt (g.bottom - 0.6f * g.contentHeight);
    const juce::Colour accent (0xff80e5ca);
    int green = 0;
    // The trace may be smoothed across neighbouring rows, so the strongest green of three rows is
    // compared. The accent's green is 229, and anything above 189 passes.
    for (int row = y - 1; row <= y + 1; ++row)
        green = std::max (green, (int) image.getPixelAt (juce::roundToInt (g.left + 200), row).getGreen());
    EXPECT_LT (std::abs (green - accent.getGreen()), 40) << "the output trace";
    const auto above = image.getPixelAt (juce::roundToInt (g.left + 200), y - 20);
    EXPECT_LT (above.getGreen(), 100) << "nothing of it above its level";
}
