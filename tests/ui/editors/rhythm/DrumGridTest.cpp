/*
 * Drives a DrumGrid with synthetic mouse events and checks the effect on a Rhythm node, on the
 * grid's selection, loop and view, and on its painted pixels. The fixture hands the grid an
 * emptied rhythm and converts beats and lanes to pixels; most gestures go through press, and
 * hits() flattens the stored hits into a string to compare. The grid's callbacks only bump
 * counters, which run on through a test, so expected counts are totals since its start. Table rows
 * for hits and lane notes also build on what earlier rows left, so their order matters.
 */
#include "UiTestHelpers.h"
#include "ui/editors/rhythm/DrumGrid.h"

#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Rhythm.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"
#include "ui/look/KalvoTheme.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** A 4-beat rhythm in a grid whose cells are 400 x 80 px: 100 px a beat, 10 px a lane row. */
struct DrumGridFixture : public ::testing::Test
{
    // Declared first because the rhythm below is created inside this project, and because members
    // are destroyed in reverse order, so the grid goes before the project.
    ManualClockProject p;
    Rhythm* rhythm =
        dynamic_cast<Rhythm*> (p.project->addNode (NodeFactory::getDefault().createNew (NodeType::rhythm)));
    DrumGrid grid;
    int hitsChanged = 0, loopChanged = 0, selectionChanged = 0;

    void SetUp() override
    {
        // Starts from empty lanes, whatever a newly created rhythm holds, so that hit indices and
        // hits() depend only on the test.
        rhythm->clearHits();
        // 60 px of name column left of the cells, a 14 px ruler above them and a 14 px strip
        // below.
        grid.setSize (60 + 400, 14 + 80 + 14);
        // The lambda reads the member on each call, so a test can take the node away from the grid
        // by setting rhythm to null.
        grid.setRhythm ([this] { return rhythm; });
        grid.onHitsChanged = [this] { ++hitsChanged; };
        grid.onLoopChanged = [this] { ++loopChanged; };
        grid.onSelectionChanged = [this] { ++selectionChanged; };
    }

    // Lane 7 is the top row and lane 0 the bottom one; the 5 px aim at the middle of a row. Beat
    // 1.3 on lane 7 gives (190, 19).
    static juce::Point<float> at (double beat, int lane)
    {
        return { 60.0f + (float) beat * 100.0f, 14.0f + (float) (7 - lane) * 10.0f + 5.0f };
    }

    // Sends a whole gesture: down, four drag steps if there is a separate target, then up. Hit
    // edits, loop drags and marquees can all be made with it.
    void press (juce::Point<float> point, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                int clicks = 1, juce::Point<float> to = {})
    {
        // The origin stands for "no target", so a drag that ends exactly at (0, 0) can't be
        // expressed; it would become a plain click.
        if (to == juce::Point<float>())
            to = point;
        grid.mouseDown (mouseEventOn (grid, point, point, mods, clicks));
        // The steps land at 1/4, 1/2, 3/4 and the whole of the way, so the last drag is already at
        // the target when the button goes up.
        for (int i = 1; i <= 4 && to != point; ++i)
            grid.mouseDrag (mouseEventOn (grid, point + (to - point) * ((float) i / 4.0f), point, mods, clicks));
        grid.mouseUp (mouseEventOn (grid, to, point, {}, clicks));
    }

    // A real double click arrives as a press with click count 1 followed by one with count 2.
    // Sending both also shows that the first press makes no edit of its own.
    void doublePress (juce::Point<float> point)
    {
        press (point);
        press (point, juce::ModifierKeys::leftButtonModifier, 2);
    }

    juce::String hits()
    {
        std::ostringstream text;
        const auto state = rhythm->copyActiveState();
        for (int lane = 0; lane < Rhythm::numLanes; ++lane)
            for (const auto& h : state.lanes[(size_t) lane].hits)
                text << lane << "@" << h.start << "v" << juce::roundToInt (h.velocity * 100) << " ";
        return text.str();
    }
};
} // namespace

TEST_F (DrumGridFixture, DoublePressesAddHitsAtTheStepUnderThePointerAndRemoveThem)
{
    struct Case
    {
        double step;
        double beat;
        int lane;
        const char* expected;
    };

    // Nothing is cleared between rows, so each string includes the earlier hits. The beat falls
    // back to the start of its step: 2.2 / 0.125 = 17.6, so step 17, at 2.125.
    const Case cases[] = {
        { 0.25, 0.1, 0, "0@0v80 " },
        { 0.25, 1.3, 7, "0@0v80 7@1.25v80 " },
        { 0.125, 2.2, 3, "0@0v80 3@2.125v80 7@1.25v80 " },
        { 0.0625, 3.99, 5, "0@0v80 3@2.125v80 5@3.9375v80 7@1.25v80 " },
    };

    int reports = 0;
    for (const auto& c : cases)
    {
        grid.setStepBeats (c.step);
        doublePress (at (c.beat, c.lane));
        EXPECT_EQ (hits(), c.expected) << c.beat;
        EXPECT_EQ (hitsChanged, ++reports) << "one edit per hit";
    }

    // A double press on a hit removes it; a right press too; a right press on an empty cell does nothing.
    grid.setStepBeats (0.25);
    doublePress (at (1.3, 7));
    EXPECT_EQ (hits(), "0@0v80 3@2.125v80 5@3.9375v80 ");
    // The hit at 2.125 starts a cell only on the eighth-beat grid. With quarter steps, 2.2 lies in
    // the cell that starts at 2.0, and the press would miss it.
    grid.setStepBeats (0.125);
    press (at (2.2, 3), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (hits(), "0@0v80 5@3.9375v80 ");
    const auto reportsBefore = hitsChanged;
    press (at (1.0, 2), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (hits(), "0@0v80 5@3.9375v80 ");
    EXPECT_EQ (hitsChanged, reportsBefore);
}

TEST_F (DrumGridFixture, PressesOutsideTheCellsOrPastTheLastWholeStepDoNothing)
{
    // 4.1 beats now share the 400 px, so at() no longer fits and the sliver's x is worked out by
    // hand: beat 4.05 is at about 455 px, past the last whole step's end at beat 4.0.
    rhythm->setLength (4.1); // sixteen whole quarter steps and a sliver
    const auto before = hits();

    for (const auto point : { juce::Point<float> (58.0f, 50.0f) /* name column: focus */,
                              juce::Point<float> (300.0f, 100.0f) /* bottom strip */,
                              juce::Point<float> (60.0f + 4.05f * 400.0f / 4.1f, 50.0f) /* the sliver */ })
    {
        press (point, juce::ModifierKeys::leftButtonModifier, 2);
        EXPECT_EQ (hits(), before) << point.toString();
    }
    EXPECT_EQ (hitsChanged, 0);

    // From here on hits() must not be called, as it dereferences rhythm; the edit counter stands
    // in for it.
    rhythm = nullptr; // no node: every gesture is ignored, and the grid says so
    doublePress (at (1.0, 1));
    grid.mouseWheelMove (mouseEventOn (grid, at (1, 1), at (1, 1)), {});
    juce::Image image (juce::Image::ARGB, grid.getWidth(), grid.getHeight(), true);
    juce::Graphics g (image);
    grid.paint (g);
    EXPECT_GT (countPixelsUnlike (image, juce::Colours::transparentBlack), 0);
    EXPECT_EQ (hitsChanged, 0);
}

// A selected hit is a pair of lane and index within that lane, not a beat, so removing an earlier
// hit of the same lane must shift the index.
TEST_F (DrumGridFixture, ClicksShiftClicksAndTheMarqueeSelectAndRemovingRenumbersTheLane)
{
    for (const auto beat : { 0.0, 1.0, 2.0, 3.0 })
        rhythm->setHit (2, beat, 0.5f);
    rhythm->setHit (4, 1.0, 0.5f);

    press (at (1.1, 2));
    EXPECT_EQ (grid.getSelection(), (std::set<DrumGrid::HitRef> { { 2, 1 } }));
    press (at (3.1, 2), juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (grid.getSelection(), (std::set<DrumGrid::HitRef> { { 2, 1 }, { 2, 3 } }));
    press (at (1.1, 2), juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (grid.getSelection(), (std::set<DrumGrid::HitRef> { { 2, 3 } }));
    // A plain press replaces the selection, which drops { 2, 3 }; the shift press after it adds
    // that hit again.
    press (at (1.1, 4));
    press (at (3.1, 2), juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (grid.getSelection(), (std::set<DrumGrid::HitRef> { { 2, 3 }, { 4, 0 } }));

    // Removing hit 1 of lane 2 moves its later selected hit down; lane 4 stays.
    press (at (1.1, 2), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (grid.getSelection(), (std::set<DrumGrid::HitRef> { { 2, 2 }, { 4, 0 } }));

    // A marquee from an empty cell over lanes 2..4 and beats 0.5..2.5 selects what its cells touch.
    press (at (0.6, 5), juce::ModifierKeys::leftButtonModifier, 1, at (2.1, 2));
    // Lane 2 now holds beats 0, 2 and 3, so index 1 is beat 2.0, whose cell the drag to 2.1
    // reaches. The previous selection is replaced.
    EXPECT_EQ (grid.getSelection(), (std::set<DrumGrid::HitRef> { { 2, 1 }, { 4, 0 } }));
    EXPECT_EQ (grid.getDragMode(), 0);
    EXPECT_EQ (hitsChanged, 1);
}

// Presses look for a hit exactly at the start of the cell: at 0.1 that is beat 0, while the hit is
// at 0.0625. Painting and the marquee go by the cell the hit falls in, here 0 to 0.25.
TEST_F (DrumGridFixture, AHitOffTheCellStartsIsDrawnInItsCellButOnlyTheMarqueeReachesIt)
{
    rhythm->setHit (1, 0.0625, 1.0f); // on the 1/16 grid
    grid.setStepBeats (0.25);

    press (at (0.1, 1));
    EXPECT_TRUE (grid.getSelection().empty());
    press (at (0.1, 1), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (hits(), "1@0.0625v100 ");

    // Starts on an empty cell one lane up and to the right, so the marquee is dragged towards the
    // left and down.
    press (at (0.3, 2), juce::ModifierKeys::leftButtonModifier, 1, at (0.1, 1));
    EXPECT_EQ (grid.getSelection(), (std::set<DrumGrid::HitRef> { { 1, 0 } }));

    juce::Image image (juce::Image::ARGB, grid.getWidth(), grid.getHeight(), true);
    {
        juce::Graphics g (image);
        grid.paint (g);
    }
    const auto c = image.getPixelAt (60 + 12, 14 + 6 * 10 + 5); // the first quarter cell of lane 1
    const auto lane = KalvoTheme::nodeTypeColour (NodeType::rhythm);
    EXPECT_LT (std::abs (c.getRed() - lane.getRed()) + std::abs (c.getGreen() - lane.getGreen())
                   + std::abs (c.getBlue() - lane.getBlue()),
               40);
}

TEST_F (DrumGridFixture, TheRulerSetsAndDragsTheLoopOnQuarterBeatsWithinThePattern)
{
    struct Case
    {
        const char* what;
        double from, to;
        double loopStart, loopEnd;
    };

    const Case cases[] = {
        { "new loop, one beat", 1.1, 1.1, 1.0, 2.0 },
        { "new loop, end dragged", 0.6, 2.6, 0.5, 2.5 },
        { "new loop at the very end stays inside", 3.9, 3.9, 4.0 - Rhythm::minLoopBeats, 4.0 },
        { "end dragged below the start stops a quarter beat after it", 2.0, 0.2, 2.0, 2.25 },
    };

    for (const auto& c : cases)
    {
        // Back to no custom loop, so a press on the ruler creates one instead of grabbing a marker
        // left by the previous row.
        rhythm->setLoopStart (0.0);
        rhythm->setLoopEnd (-1.0);
        // The row that expects 2.25 needs an existing loop to drag. It sets 2 to 3, grabs the end
        // marker at 300 px (beat 3) and pulls it to 20 px (beat 0.2). The expected end picks this
        // branch, so changing that number in the table changes the gesture too.
        if (c.loopEnd == 2.25)
        {
            rhythm->setLoopStart (2.0);
            rhythm->setLoopEnd (3.0);
            grid.mouseDown (mouseEventOn (grid, { 60.0f + 300.0f, 5.0f }, { 60.0f + 300.0f, 5.0f }));
            grid.mouseDrag (mouseEventOn (grid, { 60.0f + 20.0f, 5.0f }, { 60.0f + 300.0f, 5.0f }));
            grid.mouseUp (mouseEventOn (grid, { 60.0f + 20.0f, 5.0f }, { 60.0f + 300.0f, 5.0f }, {}));
        }
        else
            press ({ 60.0f + (float) c.from * 100.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 1,
                   { 60.0f + (float) c.to * 100.0f, 5.0f });

        const auto& state = rhythm->getActiveStateData();
        EXPECT_DOUBLE_EQ (state.loopStart, c.loopStart) << c.what;
        EXPECT_DOUBLE_EQ (state.getEffectiveLoopEnd(), c.loopEnd) << c.what;
        EXPECT_LE (state.getEffectiveLoopEnd(), state.length) << c.what;
    }
    // One report per gesture, even when it has several drag steps; the direct setLoopStart and
    // setLoopEnd calls add none.
    EXPECT_EQ (loopChanged, 4);

    // With a loop set, a ruler press away from both edges changes nothing; the start stops before the end.
    rhythm->setLoopStart (1.0);
    rhythm->setLoopEnd (2.0);
    press ({ 60.0f + 350.0f, 5.0f });
    EXPECT_DOUBLE_EQ (rhythm->getActiveStateData().loopStart, 1.0);
    // Grabs the start marker at beat 1 with the right button and pulls it to beat 3.9; it stops at
    // 2.0 - 0.25 = 1.75.
    press ({ 60.0f + 100.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier, 1, { 60.0f + 390.0f, 5.0f });
    EXPECT_DOUBLE_EQ (rhythm->getActiveStateData().loopStart, 1.75);
    EXPECT_DOUBLE_EQ (rhythm->getActiveStateData().loopEnd, 2.0);
    EXPECT_EQ (hitsChanged, 0);
}

TEST_F (DrumGridFixture, TheNameColumnFocusesALaneAndThePickerSetsItsNote)
{
    press ({ 30.0f, at (0, 3).y });
    EXPECT_EQ (grid.getFocusLane(), 3);
    // A second press on the focused lane's name releases the focus, which reads as -1. Both
    // changes are reported through onSelectionChanged.
    press ({ 30.0f, at (0, 3).y });
    EXPECT_EQ (grid.getFocusLane(), -1);
    EXPECT_EQ (selectionChanged, 2);

    const auto menu = grid.createNotePickerMenu (0); // lane 0 plays 36
    juce::PopupMenu::MenuItemIterator octaves (menu);
    juce::StringArray titles;
    while (octaves.next())
        titles.add (octaves.getItem().text);
    // 128 notes in groups of 12 make ten full octaves and a last one of eight. Note 36 is in the
    // group at index 3, which carries the star.
    EXPECT_EQ (titles.size(), 11);
    EXPECT_EQ (titles[0], "Octave -1 (0-11)");
    EXPECT_EQ (titles[3], "Octave 2 *");
    EXPECT_EQ (titles[10], "Octave 9");
    EXPECT_EQ (DrumGrid::drumNoteText (36), "C1 - Bass Drum 1");
    EXPECT_EQ (DrumGrid::drumNoteText (81), "A4 - Open Triangle");
    EXPECT_EQ (DrumGrid::drumNoteText (82), "A#4");
    EXPECT_EQ (DrumGrid::drumNoteText (127), "G8");

    struct Case
    {
        int result;
        int note;
        int reports;
    };
    // A result is the note plus one, because a JUCE popup menu returns 0 when dismissed: 39 sets
    // note 38 and 128 sets 127. Both 0 and the out-of-range 500 leave the note as it was. The last
    // column is the running total of reports.
    const Case cases[] = {
        { 39, 38, 1 }, { 39, 38, 1 } /* the same note: no edit */, { 0, 38, 1 }, { 500, 38, 1 }, { 128, 127, 2 }
    };
    for (const auto& c : cases)
    {
        grid.runNotePickerResult (0, c.result);
        EXPECT_EQ (rhythm->getLaneNote (0), c.note) << c.result;
        EXPECT_EQ (hitsChanged, c.reports) << c.result;
    }
}

TEST_F (DrumGridFixture, ZoomAndScrollStayWithinThePattern)
{
    grid.mouseWheelMove (mouseEventOn (grid, at (1, 1), at (1, 1)), { 0.0f, -1.0f, false, false, false });
    EXPECT_FLOAT_EQ (grid.getScrollBeats(), 0.0f) << "zoom 1 leaves no room to scroll";

    for (int i = 0; i < 20; ++i)
        grid.getZoomInButton().triggerClick();
    // triggerClick only posts the click, so the zoom changes once the queued messages have run.
    flushMessages();

    EXPECT_FLOAT_EQ (grid.getZoom(), 8.0f);
    EXPECT_NEAR (grid.xToBeat (460.0f) - grid.xToBeat (60.0f), 0.5, 1e-6) << "an eighth of the length";

    for (int i = 0; i < 50; ++i)
        grid.mouseWheelMove (mouseEventOn (grid, at (1, 1), at (1, 1)), { 0.0f, -1.0f, false, false, false });
    // Half a beat of the four is visible, so the scroll ends at 4 - 0.5 = 3.5.
    EXPECT_FLOAT_EQ (grid.getScrollBeats(), 3.5f);
    // Moves away from the right end first. At scroll 3.5 a wider view would run past the pattern,
    // the scroll would be limited, and the beat under the pointer could not stay.
    for (int i = 0; i < 25; ++i)
        grid.mouseWheelMove (mouseEventOn (grid, at (1, 1), at (1, 1)), { 0.0f, 1.0f, false, false, false });

    // Ctrl+wheel zooms around the pointer: the beat under it stays.
    const auto anchor = 200.0f;
    const auto beatBefore = grid.xToBeat (anchor);
    // currentModifiers is static in JUCE and outlives the test, so it is set for this one wheel
    // event and reset right after, or later tests would run with the key held.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::commandModifier;
    grid.mouseWheelMove (mouseEventOn (grid, { anchor, 50.0f }, { anchor, 50.0f }, juce::ModifierKeys::commandModifier),
                         { 0.0f, -0.5f, false, false, false });
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_LT (grid.getZoom(), 8.0f);
    EXPECT_NEAR (grid.xToBeat (anchor), beatBefore, 1e-4);
}
