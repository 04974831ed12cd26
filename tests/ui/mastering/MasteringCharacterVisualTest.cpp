/*
 * Drives the character visual with simulated mouse gestures and checks the mastering state that
 * results. The fixture sizes the component and records its reports; tests choose a module, ask for
 * a handle's position, drag from there and read the state back. Each report carries a flag that
 * tells a finished edit from one still in progress. Other tests check the layout, number
 * formatting, and how state set from outside behaves during a drag.
 */
#include "VisualTestSupport.h"

#include "ui/mastering/MasteringCharacterVisual.h"
#include "ui/mastering/VisualDrawing.h"

#include <gtest/gtest.h>

using namespace kalvo::mastering;
using namespace kalvo::mastering::test;

namespace
{
// The member order matters: JUCE is initialised before the component is made, and the mouse refers
// to the component.
struct CharacterVisualTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    MasteringCharacterVisual visual { 0 };
    Reports reports;
    Mouse mouse { visual };

    CharacterVisualTest()
    {
        visual.setSize (900, 360);
        visual.onStateChanged = reports.sink();
    }

    // Clears earlier reports first, so that a test sees those of its last drag only. The start is
    // read from the current state, because handles move with the values they show.
    void drag (int handle, juce::Point<float> to)
    {
        reports.calls.clear();
        mouse.dragFromTo (visual.handlePosition (handle), to);
    }
};
} // namespace

TEST_F (CharacterVisualTest, TheGraphsStandSideBySideByModeAndStackWhenNarrow)
{
    struct Case
    {
        int mode, width;
        juce::Rectangle<float> main, secondary;
    };
    // Side by side, 900 - 2 * 34 = 832 pixels are shared. In mode 0 the main graph gets 832 * 0.68
    // = 565.76 and the other the rest after a gap of 42, 224.24. Modes 1 and 2 give the main graph
    // 0.62 and 0.54. Stacked, the height of 274 is split instead: 274 * 0.56 = 153.44, a gap of
    // 24, then 96.56.
    for (const auto& c : { Case { 0, 900, { 34, 44, 565.76f, 274 }, { 641.76f, 44, 224.24f, 274 } },
                           Case { 1, 900, { 34, 44, 515.84f, 274 }, { 591.84f, 44, 274.16f, 274 } },
                           Case { 2, 900, { 34, 44, 449.28f, 274 }, { 525.28f, 44, 340.72f, 274 } },
                           Case { 1, 400, { 34, 44, 332, 153.44f }, { 34, 221.44f, 332, 96.56f } } })
    {
        visual.setMode (c.mode);
        visual.setSize (c.width, 360);
        const auto l = visual.layout();
        for (const auto& [got, want] : { std::pair { l.main, c.main }, std::pair { l.secondary, c.secondary } })
        {
            EXPECT_NEAR (got.getX(), want.getX(), 0.01f) << c.mode << " " << c.width;
            EXPECT_NEAR (got.getY(), want.getY(), 0.01f);
            EXPECT_NEAR (got.getWidth(), want.getWidth(), 0.01f);
            EXPECT_NEAR (got.getHeight(), want.getHeight(), 0.01f);
        }
        EXPECT_EQ (l.footer, juce::Rectangle<float> (12, 326, (float) c.width - 24, 22));
    }
}

TEST_F (CharacterVisualTest, TheModuleChoosesTheMode)
{
    for (const auto& [module, mode] : { std::pair { 0, 0 }, std::pair { 1, 0 }, std::pair { 2, 1 }, std::pair { 3, 0 },
                                        std::pair { 4, 2 }, std::pair { 5, 0 }, std::pair { 6, 0 } })
    {
        visual.setModule (module);
        EXPECT_EQ (visual.getMode(), mode) << module;
    }
}

TEST_F (CharacterVisualTest, ResonanceHandlesFollowThePointerWithinTheirLimits)
{
    const auto l = visual.layout();
    // The pointer goes past the right edge, so a limit and not the pointer decides: 9600 is 0.8 of
    // the default 12000 Hz of the high handle.
    drag (1, { l.main.getRight() + 40, 0 });
    EXPECT_NEAR (visual.getState().cleanLowHz, 9600.0f, 0.5f) << "L stops below H";
    visual.setState (initDefaultState());
    drag (3, { l.main.getCentreX(), l.main.getY() });
    EXPECT_FLOAT_EQ (visual.getState().cleanMaxCutDb, 0.0f) << "above the 0 dB line: no cut";
    // The cut grows downwards, and a pointer below the graph still gives the 12 dB of its lower
    // edge.
    drag (3, { l.main.getCentreX(), l.main.getBottom() + 20 });
    EXPECT_FLOAT_EQ (visual.getState().cleanMaxCutDb, 12.0f);
    drag (4, { l.secondary.getRight(), l.secondary.getCentreY() });
    EXPECT_FLOAT_EQ (visual.getState().cleanAmount, 1.0f) << "sanitised from (30 - 5) / 12";
    // One unfinished report for the movement and a complete one for the release.
    EXPECT_EQ (reports.finals(), (std::vector<bool> { false, true }));
}

TEST_F (CharacterVisualTest, LowEndAndColorHandlesFollowTheirRules)
{
    visual.setModule (bassModule);
    const auto l = visual.layout();
    drag (5, { 100, l.main.getY() - 30 });
    EXPECT_FLOAT_EQ (visual.getState().bassWeightDb, 6.0f);
    drag (6, { l.secondary.getRight(), l.secondary.getY() - 50 });
    EXPECT_FLOAT_EQ (visual.getState().bassPunch, 1.0f);

    visual.setModule (colorModule);
    const auto at = visual.handlePosition (9);
    // The drag is relative: 50 pixels add 6 dB, or 0.12 dB a pixel.
    drag (9, at.translated (0, 50));
    EXPECT_NEAR (visual.getState().colorDriveDb, 9.0f, 1e-4f) << "50 px down from 3 dB";
    visual.setState (initDefaultState());
    // The same way up would give 3 - 6 = -3 dB, which is held at 0.
    drag (9, visual.handlePosition (9).translated (0, -50));
    EXPECT_FLOAT_EQ (visual.getState().colorDriveDb, 0.0f);

    auto clipping = initDefaultState();
    clipping.clipEnabled = true;
    visual.setState (clipping);
    drag (11, { visual.handlePosition (11).x, visual.layout().main.getCentreY() + 10 });
    EXPECT_FLOAT_EQ (visual.getState().clipDriveDb, 18.0f);
}

TEST_F (CharacterVisualTest, SliderDragsOverATrackOfNoWidthStoreOnlyNumbers)
{
    for (const auto& [module, handle] : { std::pair { (int) bassModule, 8 }, std::pair { (int) colorModule, 10 } })
    {
        visual.setModule (module);
        visual.setSize (50, 200); // a footer of 26 px leaves no slider track
        visual.setState (initDefaultState());
        drag (handle, visual.handlePosition (handle).translated (20, 0));
        // Without a report the drag would have missed its handle, and the checks below would pass
        // on the defaults.
        ASSERT_FALSE (reports.calls.empty()) << handle;
        const auto& s = visual.getState();
        EXPECT_TRUE (allFinite ({ s.bassHarmonics, s.colorMix })) << handle;
        EXPECT_GE (s.bassHarmonics, 0.0f);
        EXPECT_LE (s.colorMix, 1.0f);
    }
}

TEST_F (CharacterVisualTest, GesturesBesideHandlesOrWithOtherButtonsSendNothing)
{
    // This is a copy, so it still holds the old values if a gesture changes the state.
    const auto before = visual.getState();
    mouse.doubleClick ({ 2, 2 });
    mouse.press (visual.handlePosition (1), juce::ModifierKeys::rightButtonModifier);
    mouse.drag ({ 300, 100 });
    mouse.release ({ 300, 100 });
    const auto at = visual.handlePosition (2);
    // A press and release without movement is no edit, even on a handle.
    mouse.press (at);
    mouse.release (at);
    EXPECT_TRUE (reports.calls.empty());
    EXPECT_EQ (visual.getState(), before);

    struct Case
    {
        int module;
        float delta;
        bool reversed;
        float (*read) (const MasteringState&);
        float expected;
    };
    // The cases build on each other: three equal turns give 3, 6 and again 6, the upper limit. A
    // reversed turn of -0.25 counts as +0.25 and lifts the drive from 3 to 4.5. The pointer is at
    // (3, 3), so the wheel needs no handle under it.
    for (const auto& c :
         { Case { bassModule, 1.0f, false, [] (const MasteringState& s) { return s.bassWeightDb; }, 3.0f },
           Case { bassModule, 1.0f, false, [] (const MasteringState& s) { return s.bassWeightDb; }, 6.0f },
           Case { bassModule, 1.0f, false, [] (const MasteringState& s) { return s.bassWeightDb; }, 6.0f },
           Case { colorModule, -0.25f, true, [] (const MasteringState& s) { return s.colorDriveDb; }, 4.5f },
           Case { cleanModule, -1.0f, false, [] (const MasteringState& s) { return s.cleanAmount; }, 0.15f } })
    {
        visual.setModule (c.module);
        mouse.wheel ({ 3, 3 }, c.delta, c.reversed);
        EXPECT_NEAR (c.read (visual.getState()), c.expected, 1e-5f) << c.module;
    }
}

TEST (VisualNumbers, FixedDecimalsNeverShowANegativeZero)
{
    // -0.04 rounds to zero and must lose its sign, while -0.05 rounds away from zero to -0.1 and
    // keeps it.
    for (const auto& [value, decimals, text] :
         { std::tuple { -0.0, 1, "0.0" }, std::tuple { -0.04, 1, "0.0" }, std::tuple { -0.05, 1, "-0.1" },
           std::tuple { 2.34, 1, "2.3" }, std::tuple { -3.0, 0, "-3" } })
        EXPECT_EQ (visualDrawing::fixed (value, decimals), juce::String (text)) << value;
}

TEST_F (CharacterVisualTest, StateFromTheEditorWaitsUntilTheDragEnds)
{
    const auto at = visual.handlePosition (2);
    mouse.press (at);
    mouse.drag (at.translated (-100, 0));
    // The drag has to move the value off its default of 12000, or the ignored reset could not be
    // told from an accepted one.
    const auto dragged = visual.getState().cleanHighHz;
    visual.setState (initDefaultState());
    EXPECT_FLOAT_EQ (visual.getState().cleanHighHz, dragged) << "ignored during a drag";
    mouse.release (at.translated (-100, 0));
    visual.setState (initDefaultState());
    EXPECT_FLOAT_EQ (visual.getState().cleanHighHz, 12000.0f);
}
