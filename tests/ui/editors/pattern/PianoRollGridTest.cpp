#include "UiTestHelpers.h"
#include "ui/editors/pattern/PianoRollGrid.h"

#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "support/KeyEvents.h"
#include "support/MouseEvents.h"
#include "support/PatternPassHelpers.h"
#include "support/ProjectTestHelpers.h"
#include "ui/editors/pattern/PatternNoteOperations.h"
#include "ui/editors/pattern/PatternVelocityDataSource.h"
#include "ui/look/KalvoTheme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <sstream>
#include <thread>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** A 4-beat pattern in a grid whose note area is 400 x 120 px: 100 px a beat, 10 px a row from pitch 48. */
struct GridFixture : public ::testing::Test
{
    ManualClockProject p;
    Pattern* pattern =
        dynamic_cast<Pattern*> (p.project->addNode (NodeFactory::getDefault().createNew (NodeType::pattern)));
    PianoRollGrid grid;
    int notesChanged = 0, selectionChanged = 0;

    void SetUp() override
    {
        grid.setSize (32 + 400 + 14, 30 + 120 + 14);
        grid.setPattern ([this] { return pattern; });
        grid.onNotesChanged = [this] { ++notesChanged; };
        grid.onSelectionChanged = [this] { ++selectionChanged; };
    }

    static juce::Point<float> at (double beat, int pitch)
    {
        return { 32.0f + (float) beat * 100.0f, 150.0f - (float) (pitch - 48) * 10.0f - 5.0f };
    }

    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        const auto down = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        grid.mouseDown (mouseEventOn (grid, from, from, down, clicks));
        for (int i = 1; i <= 4 && to != from; ++i)
            grid.mouseDrag (mouseEventOn (grid, from + (to - from) * ((float) i / 4.0f), from, down, clicks));
        grid.mouseUp (mouseEventOn (grid, to, from, mods, clicks));
    }

    void click (juce::Point<float> point, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        drag (point, point, mods, clicks);
    }

    const std::vector<Note>& notes() { return pattern->getActiveStateData().notes; }

    juce::String describe()
    {
        juce::StringArray parts;
        for (const auto& n : notes())
        {
            std::ostringstream text;
            text << n.start << "+" << n.duration << "@" << n.pitch;
            parts.add (text.str());
        }
        return parts.joinIntoString (" ");
    }
};
} // namespace

TEST_F (GridFixture, ADoublePressAddsANoteOnTheQuarterBeatAndDraggingOnSetsItsLength)
{
    struct Case
    {
        juce::Point<float> press, release;
        const char* expected;
    };

    const Case cases[] = {
        { at (1.1, 56), at (1.1, 56), "1+1@56" }, // one beat, the quarter beat under the pointer
        { at (1.1, 56), at (1.8, 56), "1+0.75@56" }, // the drag snaps the length
        { at (0.3, 52), at (0.31, 52), "0.25+0.25@52" }, // at least a quarter beat
        { at (3.9, 55), at (3.9, 55), "3.75+1@55" }, // the last quarter beat reaches past the end
        { at (3.9, 55), at (4.1, 55), "3.75+0.25@55" }, // a drag keeps it within the pattern
        { { 32.0f - 1.0f, 100.0f }, { 20.0f, 100.0f }, "" }, // the key column adds nothing
    };

    for (const auto& c : cases)
    {
        pattern->clearNotes();
        notesChanged = 0;
        drag (c.press, c.release, {}, 2);
        EXPECT_EQ (describe(), c.expected) << c.expected;
        EXPECT_EQ (notesChanged, juce::String (c.expected).isEmpty() ? 0 : 1) << c.expected;
        EXPECT_EQ (grid.getDragMode(), PianoRollGrid::none);
    }

    click (at (2.0, 49), {}, 2);
    ASSERT_EQ (notes().size(), 1u);
    EXPECT_FLOAT_EQ (notes()[0].velocity, 0.8f);
    EXPECT_EQ (notes()[0].channel, 1);
}

TEST_F (GridFixture, MovingAGroupKeepsItsShapeAndEachNoteStopsAtTheEdges)
{
    pattern->addNotes ({ { 0.0, 1.0, 50 }, { 1.0, 1.0, 52 }, { 3.5, 0.5, 54 } });

    // Shift-click gathers two notes; dragging one moves both.
    click (at (0.5, 50));
    click (at (1.5, 52), juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (grid.getSelection(), (std::set<int> { 0, 1 }));
    EXPECT_EQ (notesChanged, 0); // clicks are no edits

    drag (at (1.5, 52), at (2.6, 53));
    EXPECT_EQ (describe(), "1+1@51 2+1@53 3.5+0.5@54");
    EXPECT_EQ (grid.getSelection(), (std::set<int> { 0, 1 }));
    EXPECT_EQ (notesChanged, 1);

    // Past the end: each note stops at length - duration, so the group compresses; pitches clamp.
    drag (at (2.5, 53), at (3.9, 49));
    EXPECT_EQ (describe(), "2.5+1@47 3+1@49 3.5+0.5@54");

    // A drag shorter than 3 px moves nothing and is a click on the note.
    drag (at (3.5, 49), at (3.52, 49));
    EXPECT_EQ (describe(), "2.5+1@47 3+1@49 3.5+0.5@54");
    EXPECT_EQ (grid.getSelection().size(), 1u);
    EXPECT_EQ (notesChanged, 2);
}

TEST_F (GridFixture, ResizingSnapsToQuarterBeatsWithinThePattern)
{
    pattern->addNote ({ 2.0, 1.0, 55 });
    drag (at (2.98, 55), at (3.4, 55)); // near the end: resize
    EXPECT_EQ (describe(), "2+1.5@55");
    drag (at (3.5, 55), at (5.0, 55));
    EXPECT_EQ (describe(), "2+2@55");
    drag (at (4.0, 55), at (0.5, 55));
    EXPECT_EQ (describe(), "2+0.25@55");
    EXPECT_EQ (notesChanged, 3);
}

TEST_F (GridFixture, EveryEditorWriteIsHeardOnTheNextPass)
{
    struct Case
    {
        const char* writer;
        void (*edit) (GridFixture&);
    };

    const Case cases[] = {
        { "move", [] (GridFixture& f) { f.drag (at (0.5, 50), at (3.1, 52)); } },
        { "resize", [] (GridFixture& f) { f.drag (at (2.08, 52), at (2.6, 52)); } },
        { "add", [] (GridFixture& f) { f.click (at (0.1, 58), {}, 2); } },
        { "remove", [] (GridFixture& f) { f.click (at (1.5, 52), juce::ModifierKeys::rightButtonModifier); } },
        { "velocity lane", [] (GridFixture& f) { PatternVelocityDataSource (f.grid).setVelocity (1, 0.25f); } },
        { "reverse", [] (GridFixture& f) { PatternNoteOperations::reverse (*f.pattern); } },
        { "stretch", [] (GridFixture& f) { PatternNoteOperations::stretch (*f.pattern); } },
        { "quantize", [] (GridFixture& f) { PatternNoteOperations::quantize (*f.pattern); } },
        { "random melody",
          [] (GridFixture& f)
          {
              std::mt19937_64 random { 3 };
              PatternNoteOperations::randomMelody (*f.pattern, random, { "Dorian", 2 });
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.writer);
        pattern->clearNotes();
        pattern->addNotes ({ { 0.0, 1.0, 50 }, { 1.1, 1.0, 52 }, { 3.5, 0.5, 54 } });
        ASSERT_EQ (test::playPatternPass (*pattern), test::expectedPatternPass (*pattern));
        const auto before = pattern->copyNotes();

        c.edit (*this);
        EXPECT_NE (pattern->copyNotes(), before);
        EXPECT_EQ (test::playPatternPass (*pattern), test::expectedPatternPass (*pattern));
    }
}

TEST_F (GridFixture, RightOrDoublePressOnANoteAndTheDeleteKeyRemoveNotes)
{
    pattern->addNotes ({ { 0.0, 1.0, 50 }, { 1.0, 1.0, 52 }, { 2.0, 1.0, 54 }, { 3.0, 1.0, 55 } });
    click (at (0.5, 50), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (describe(), "1+1@52 2+1@54 3+1@55");
    click (at (1.5, 52), {}, 2);
    EXPECT_EQ (describe(), "2+1@54 3+1@55");
    EXPECT_EQ (notesChanged, 2);

    // Ctrl+A then Delete empties the state; on an empty state both do nothing but are consumed.
    const auto selectAll = test::x11Key ('a', juce::ModifierKeys::commandModifier);
    EXPECT_TRUE (grid.keyPressed (selectAll));
    EXPECT_EQ (grid.getSelection(), (std::set<int> { 0, 1 }));
    EXPECT_TRUE (grid.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_TRUE (notes().empty());
    EXPECT_EQ (notesChanged, 3);
    EXPECT_TRUE (grid.keyPressed (selectAll));
    EXPECT_TRUE (grid.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_TRUE (grid.getSelection().empty());
    EXPECT_EQ (notesChanged, 3);
    EXPECT_FALSE (grid.keyPressed (test::x11Key ('x')));
}

TEST_F (GridFixture, DeleteRemovesTheSelectedNotesAsSelectedWhateverTheClockDroppedOrAddedSince)
{
    pattern->addNotes ({ { 0.0, 1.0, 50 }, { 1.0, 1.0, 52 }, { 2.0, 1.0, 54 }, { 3.0, 1.0, 56 } });
    click (at (2.5, 54));
    ASSERT_EQ (grid.getSelection(), (std::set<int> { 2 }));

    // The clock's mutation drops the first note: the selected one still goes, and only it.
    pattern->removeNote (0);
    EXPECT_TRUE (grid.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (describe(), "1+1@52 3+1@56");
    EXPECT_TRUE (grid.getSelection().empty());

    // All selected; then the clock drops one of them and adds another: the new one stays.
    EXPECT_TRUE (grid.keyPressed (test::x11Key ('a', juce::ModifierKeys::commandModifier)));
    pattern->removeNote (0);
    pattern->addNote ({ 0.0, 0.5, 60 });
    EXPECT_TRUE (grid.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (describe(), "0+0.5@60");

    // A velocity edited since the selection keeps it the note selected.
    pattern->addNote ({ 2.0, 1.0, 55 });
    click (at (2.5, 55));
    ASSERT_EQ (grid.getSelection(), (std::set<int> { 1 }));
    {
        const CompositionNode::ScopedGraphLock sl (*pattern);
        pattern->getActiveStateData().notes.edit()[1].velocity = 0.3f;
    }
    EXPECT_TRUE (grid.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (describe(), "0+0.5@60");
}

TEST_F (GridFixture, ARightPressDeletesTheNoteUnderThePointerWhileTheClockDropsAnother)
{
    // The clock's mutation drops the first note and brings it back under the graph lock
    // while the pointer deletes the third: never does another note go in its place.
    const Note first { 0.0, 1.0, 50 }, target { 2.0, 1.0, 54 };
    pattern->addNotes ({ first, { 1.0, 1.0, 52 }, target, { 3.0, 1.0, 56 } });

    std::atomic<bool> stop { false };
    std::atomic<int> flips { 0 };
    std::thread clock (
        [&]
        {
            while (! stop.load())
            {
                pattern->removeNote (0);
                pattern->addNote (first);
                ++flips;
            }
        });

    auto wrong = 0;
    for (int i = 0; i < 2000 || flips.load() < 1000; ++i)
    {
        click (at (2.5, 54), juce::ModifierKeys::rightButtonModifier);
        const auto now = pattern->copyNotes();
        const auto has = [&now] (int pitch)
        { return std::any_of (now.begin(), now.end(), [pitch] (const Note& n) { return n.pitch == pitch; }); };
        if (has (54) || ! has (52) || ! has (56))
            ++wrong;
        if (! has (54))
            pattern->addNote (target);
    }

    stop = true;
    clock.join();
    EXPECT_EQ (wrong, 0) << "a press deleted another note than the one under it";
    EXPECT_EQ (describe(), "0+1@50 1+1@52 2+1@54 3+1@56");
}

TEST_F (GridFixture, AMarqueeSelectsTheNotesItTouches)
{
    pattern->addNotes ({ { 0.0, 1.0, 55 }, { 1.0, 1.0, 57 }, { 3.0, 1.0, 50 } });
    drag (at (0.5, 58), at (1.2, 55));
    EXPECT_EQ (grid.getSelection(), (std::set<int> { 0, 1 }));
    EXPECT_EQ (notesChanged, 0);
    EXPECT_EQ (grid.getDragMode(), PianoRollGrid::none);

    // A press off notes empties the selection.
    click (at (2.5, 53));
    EXPECT_TRUE (grid.getSelection().empty());
}

TEST_F (GridFixture, PressingTheHeaderMakesALoopAndItsMarkersDragWithinThePattern)
{
    const auto header = [] (double beat) { return juce::Point<float> (32.0f + (float) beat * 100.0f, 20.0f); };
    const auto& state = pattern->getActiveStateData();

    drag (header (1.1), header (1.1));
    EXPECT_DOUBLE_EQ (state.loopStart, 1.0);
    EXPECT_DOUBLE_EQ (state.loopEnd, 2.0);
    EXPECT_EQ (notesChanged, 1);

    drag (header (2.0), header (3.4)); // the end marker
    EXPECT_DOUBLE_EQ (state.loopEnd, 3.5);
    drag (header (1.0), header (3.6)); // the start stays a quarter beat before the end
    EXPECT_DOUBLE_EQ (state.loopStart, 3.25);
    drag (header (3.5), header (9.0));
    EXPECT_DOUBLE_EQ (state.loopEnd, 4.0);
    EXPECT_EQ (notesChanged, 4);

    // Pressing a marker without moving it is no edit.
    click (header (4.0));
    EXPECT_EQ (notesChanged, 4);

    // Without a custom loop, a press at the end still makes a loop inside the pattern.
    pattern->setLoopStart (0.0);
    pattern->setLoopEnd (-1.0);
    drag (header (3.9), header (3.9));
    EXPECT_DOUBLE_EQ (state.loopEnd, 4.0);
    EXPECT_LT (state.loopStart, state.loopEnd);
}

TEST_F (GridFixture, TheViewZoomsAndScrollsWithinItsLimits)
{
    pattern->addNotes ({ { 0.0, 1.0, 40 }, { 1.0, 1.0, 72 } });
    grid.fitToNotes();
    EXPECT_EQ (grid.getVisibleRows(), 33 + 2 * 8);
    EXPECT_EQ (grid.getLowestPitch(), 32);

    // The pitch buttons keep the centre and stop at 12 and 96 rows.
    grid.zoomPitch (4);
    EXPECT_EQ (grid.getVisibleRows(), 53);
    EXPECT_EQ (grid.getLowestPitch(), 30);
    for (int i = 0; i < 30; ++i)
        grid.zoomPitch (-4);
    EXPECT_EQ (grid.getVisibleRows(), 12);

    for (int i = 0; i < 20; ++i)
        grid.zoomTime (1.25f);
    EXPECT_FLOAT_EQ (grid.getZoom(), 8.0f);
    EXPECT_NEAR (grid.getScrollBeats(), 1.75f, 1e-4f); // around the centre: beats 1.75..2.25

    // Shift+wheel scrolls, but never past the end.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -50.0f;
    grid.mouseWheelMove (mouseEventOn (grid, at (2, 60), at (2, 60), juce::ModifierKeys::shiftModifier), wheel);
    EXPECT_FLOAT_EQ (grid.getScrollBeats(), 3.5f);

    // Ctrl+wheel zooms out around the mouse, down to 0.5, where the time scroll stays at 0.
    for (int i = 0; i < 20; ++i)
    {
        wheel.deltaY = -1.0f;
        grid.mouseWheelMove (mouseEventOn (grid, at (1, 60), at (1, 60), juce::ModifierKeys::commandModifier), wheel);
    }
    EXPECT_FLOAT_EQ (grid.getZoom(), 0.5f);
    EXPECT_FLOAT_EQ (grid.getScrollBeats(), 0.0f);

    // An empty state: 12 rows from pitch 48.
    pattern->clearNotes();
    grid.fitToNotes();
    EXPECT_EQ (grid.getVisibleRows(), 12);
    EXPECT_EQ (grid.getLowestPitch(), 48);
}

TEST_F (GridFixture, NoteNamesAndAGoneNodeDoNothing)
{
    EXPECT_EQ (PianoRollGrid::noteName (60), "C3");
    EXPECT_EQ (PianoRollGrid::noteName (36), "C1");
    EXPECT_EQ (PianoRollGrid::noteName (0), "C-2");
    EXPECT_EQ (PianoRollGrid::noteName (61), "C#3");

    grid.setPattern ([] { return nullptr; });
    click (at (1.0, 60), {}, 2);
    EXPECT_TRUE (notes().empty());
    EXPECT_EQ (notesChanged, 0);
    EXPECT_TRUE (grid.keyPressed (test::x11Key ('a', juce::ModifierKeys::commandModifier)));
}

TEST_F (GridFixture, EachEnabledLaneShowsItsPlayheadInItsColour)
{
    const double positions[] = { 0.5, 1.5, 2.5, 3.5 };
    for (size_t i = 0; i < 4; ++i)
    {
        pattern->lanes[i].settings.enabled = i != 2; // lane 2 is off
        pattern->lanes[i].position = positions[i];
    }
    grid.frameTick();

    juce::Image image (juce::Image::RGB, grid.getWidth(), grid.getHeight(), true);
    {
        juce::Graphics g (image);
        grid.paintEntireComponent (g, true);
    }
    test::savePng (image, "piano-roll-playheads");

    for (size_t i = 0; i < 4; ++i)
    {
        const auto pixel = image.getPixelAt (juce::roundToInt (at (positions[i], 50).x), 100);
        const auto lane = PianoRollGrid::laneColours[i];

        if (i == 2)
        {
            EXPECT_LT (pixel.getBrightness(), 0.5f) << "a lane that is off shows no playhead";
            continue;
        }

        // Drawn at 0.85 over the dark grid: each channel close to the lane's own.
        EXPECT_NEAR (pixel.getRed(), lane.getRed(), 60) << i;
        EXPECT_NEAR (pixel.getGreen(), lane.getGreen(), 60) << i;
        EXPECT_NEAR (pixel.getBlue(), lane.getBlue(), 60) << i;
    }
}

TEST_F (GridFixture, PointingAtNotesWhileTheClockDropsThemReadsOnlyTheNotesItSearched)
{
    // The clock's mutation drops and restores notes under the graph lock while the pointer
    // moves and presses over them: a hit found in one copy of the notes must not be looked
    // up in a later, shorter one (an empty copy has no storage at all).
    const std::vector<Note> full { { 0.0, 1.0, 50 }, { 1.0, 1.0, 52 }, { 2.0, 1.0, 54 }, { 3.0, 1.0, 56 } };
    pattern->addNotes (full);

    std::atomic<bool> stop { false };
    std::atomic<int> flips { 0 };
    std::thread clock (
        [&]
        {
            while (! stop.load())
            {
                pattern->clearNotes();
                pattern->addNotes (full);
                ++flips;
            }
        });

    const juce::Point<float> onNotes[] = { at (0.5, 50), at (1.9, 52), at (2.5, 54), at (3.99, 56) };
    for (int i = 0; i < 20000 || flips.load() < 1000; ++i)
    {
        const auto point = onNotes[i % 4];
        grid.mouseMove (mouseEventOn (grid, point, point, {}));
        grid.mouseDown (mouseEventOn (grid, point, point));
        grid.mouseUp (mouseEventOn (grid, point, point, {}));
    }

    stop = true;
    clock.join();
    EXPECT_EQ (grid.getDragMode(), PianoRollGrid::none);
    EXPECT_EQ (describe(), "0+1@50 1+1@52 2+1@54 3+1@56") << "pointing edits nothing";
}

TEST_F (GridFixture, AMillionBeatPatternDrawsItsVisibleBeatsOnlyAndKeepsItsNotes)
{
    // A stretched pattern: the view shows an eighth of it at the largest zoom, 125,000 beats
    // over 400 px. The lines and labels it draws are as many as fit the width.
    pattern->getActiveStateData().length = 1.0e6;
    pattern->addNotes ({ { 0.0, 250000.0, 50 }, { 600000.0, 50000.0, 55 } });
    grid.refreshView();
    grid.zoomTime (8.0f, grid.getGeometry().gridX); // around the left edge: the view starts at beat 0
    ASSERT_FLOAT_EQ (grid.getZoom(), 8.0f);
    ASSERT_FLOAT_EQ (grid.getScrollBeats(), 0.0f);

    juce::Image image (juce::Image::RGB, grid.getWidth(), grid.getHeight(), true);
    {
        juce::Graphics g (image);
        grid.paintEntireComponent (g, true);
    }
    test::savePng (image, "piano-roll-million-beats");

    // The first note runs from the left edge over most of the view; beat lines stay apart.
    const auto geo = grid.getGeometry();
    const auto noteRow = juce::roundToInt (geo.rowTop (50) + geo.rowHeight / 2.0f);
    const auto accent = KalvoTheme::accent();
    const auto inNote = image.getPixelAt (juce::roundToInt (geo.xOf (100000.0)), noteRow);
    EXPECT_NEAR (inNote.getRed(), accent.getRed(), 30);
    EXPECT_NEAR (inNote.getGreen(), accent.getGreen(), 30);
    EXPECT_NEAR (inNote.getBlue(), accent.getBlue(), 30);

    // An empty row: beat lines are at least 3 px apart, so no two neighbouring columns are both lines.
    const auto emptyRow = juce::roundToInt (geo.rowTop (58) + geo.rowHeight / 2.0f);
    std::map<juce::uint32, int> colours;
    for (int x = (int) geo.gridX + 1; x < (int) (geo.gridX + geo.gridW); ++x)
        ++colours[image.getPixelAt (x, emptyRow).getARGB()];
    const auto rowColour = std::max_element (colours.begin(), colours.end(),
                                             [] (const auto& a, const auto& b) { return a.second < b.second; })
                               ->first;
    int neighbouringLines = 0, lines = 0;
    bool previousWasLine = false;
    for (int x = (int) geo.gridX + 1; x < (int) (geo.gridX + geo.gridW); ++x)
    {
        const bool line = image.getPixelAt (x, emptyRow).getARGB() != rowColour;
        lines += line ? 1 : 0;
        neighbouringLines += line && previousWasLine ? 1 : 0;
        previousWasLine = line;
    }
    EXPECT_GT (lines, 10) << "the grid still shows its beats";
    EXPECT_EQ (neighbouringLines, 0) << "lines closer than the width allows are left out";
}
