#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "ui/editors/pattern/PatternEditorPanel.h"
#include "ui/editors/rhythm/RhythmEditorPanel.h"
#include "ui/look/KalvoTheme.h"

#include <optional>
#include <sstream>

using namespace kalvo;
using namespace kalvo::test;

/** A musician writing a pattern in its editor, with the mouse and keys the window receives. */
class MainWindowPatternEditorTest : public MainWindowTest
{
public:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "needs a display (xvfb-run)";

        MainWindowTest::SetUp();
        ignoreXErrorsAsTheApplicationDoes();
        look.emplace();
        main->setBounds (0, 0, 1400, 900);
        main->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
        main->setVisible (true);
        peer = main->getPeer();
        ASSERT_NE (peer, nullptr);
        waitUntilShown (*main);
    }

    /** Past the panel's slow (2 Hz) refresh phase, as its timer would run it. */
    static void runSlowRefresh (NodeEditorPanel& panel)
    {
        for (int i = 0; i <= NodeEditorPanel::slowPhaseTicks; ++i)
            panel.refreshTick();
        flushMessages();
    }

    void TearDown() override
    {
        if (peer != nullptr)
        {
            juce::ModifierKeys::currentModifiers = {};
            main->removeFromDesktop();
        }
        main.reset();
        look.reset();
    }

    void mouse (juce::Point<float> at, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        time += 20;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        time += 1000; // no double click with the press before
        mouse (from, {});
        mouse (from, juce::ModifierKeys::leftButtonModifier);
        for (int i = 1; i <= 6; ++i)
            mouse (from + (to - from) * ((float) i / 6.0f), juce::ModifierKeys::leftButtonModifier);
        mouse (to, {});
        flushMessages();
    }

    void doubleClick (juce::Point<float> at)
    {
        time += 1000;
        mouse (at, {});
        for (int i = 0; i < 2; ++i)
        {
            mouse (at, juce::ModifierKeys::leftButtonModifier);
            mouse (at, {});
        }
        flushMessages();
    }

    /** Where a beat and pitch of the grid are in the window. */
    juce::Point<float> gridPoint (double beat, int pitch)
    {
        auto& grid = panel->getGrid();
        const auto geo = grid.getGeometry();
        const juce::Point<float> local (geo.xOf (beat), geo.rowTop (pitch) + geo.rowHeight / 2.0f);
        return main->getLocalPoint (&grid, local);
    }

    Pattern* pattern() { return dynamic_cast<Pattern*> (project().findNode (id)); }

    juce::String describe()
    {
        auto* p = pattern();
        if (p == nullptr)
            return "gone";

        std::ostringstream text;
        for (const auto& n : p->copyNotes())
            text << n.start << "+" << n.duration << "@" << n.pitch << "v" << juce::roundToInt (n.velocity * 100) << " ";
        return text.str();
    }

    juce::String tree() { return pattern() != nullptr ? pattern()->saveState().toXmlString() : juce::String(); }
    int steps() { return main->getUndo().getHistory().getNumSnapshots(); }

    std::optional<ScopedApplicationLook> look;
    juce::ComponentPeer* peer = nullptr;
    juce::int64 time = 1000;
    PatternEditorPanel* panel = nullptr;
    juce::Uuid id;
};

TEST_F (MainWindowPatternEditorTest, NotesDrawnMovedResizedDeletedAndVelocitiesSetAreTheNodesAndUndoStepByStep)
{
    auto* node = add (NodeCatalogue::pattern);
    ASSERT_NE (node, nullptr);
    id = node->getId();
    pattern()->clearNotes(); // a new Pattern comes with a phrase; this one starts empty
    main->getUndo().pushUndoSnapshot();
    const auto before = steps();
    const auto treeBefore = tree();

    canvas().clearSelection(); // the new node's panel opened before its notes were cleared
    canvas().selectOnly (canvas().findNodeComponent (node));
    panel = dynamic_cast<PatternEditorPanel*> (main->getEditorPanelHost().getPanel());
    ASSERT_NE (panel, nullptr);
    runSlowRefresh (*panel); // opening the panel changes nothing
    EXPECT_EQ (steps(), before);
    EXPECT_EQ (tree(), treeBefore);

    // The grid is in view, under the canvas.
    auto& grid = panel->getGrid();
    const auto gridInWindow = main->getLocalArea (&grid, grid.getLocalBounds());
    const auto viewport = main->getLocalArea (&main->getEditorPanelHost().getViewport(),
                                              main->getEditorPanelHost().getViewport().getLocalBounds());
    ASSERT_TRUE (viewport.contains (gridInWindow)) << gridInWindow.toString() << " in " << viewport.toString();
    ASSERT_EQ (grid.getLowestPitch(), 48);

    juce::StringArray trees { tree() };
    const auto expectStep = [&] (const char* what)
    {
        EXPECT_EQ (steps(), before + trees.size()) << what;
        trees.add (tree());
    };

    // Four notes, each a double-click: a one-beat note on the quarter beat under the pointer.
    const std::pair<double, int> drawn[] = { { 0.1, 48 }, { 1.1, 52 }, { 2.1, 55 }, { 3.1, 59 } };
    for (const auto& [beat, pitch] : drawn)
    {
        doubleClick (gridPoint (beat, pitch));
        expectStep ("draw");
    }
    EXPECT_EQ (describe(), "0+1@48v80 1+1@52v80 2+1@55v80 3+1@59v80 ");

    drag (gridPoint (2.5, 55), gridPoint (3.0, 57)); // move: half a beat later, two semitones up
    expectStep ("move");
    drag (gridPoint (0.99, 48), gridPoint (1.5, 48)); // resize at the end
    expectStep ("resize");
    EXPECT_EQ (describe(), "0+1.5@48v80 1+1@52v80 2.5+1@57v80 3+1@59v80 ");

    // A click selects without an edit; Delete removes the note.
    drag (gridPoint (1.5, 52), gridPoint (1.5, 52));
    EXPECT_EQ (steps(), before + trees.size() - 1);
    ASSERT_EQ (grid.getSelection(), (std::set<int> { 1 }));
    ASSERT_TRUE (pumpUntil ([&grid] { return grid.hasKeyboardFocus (false); }, 5000));
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::deleteKey));
    flushMessages();
    expectStep ("delete");
    EXPECT_EQ (describe(), "0+1.5@48v80 2.5+1@57v80 3+1@59v80 ");

    // A press in the velocity lane halfway up sets the note under it.
    auto& lane = panel->getVelocityLane();
    const auto plot = lane.getPlotArea();
    const auto stem = main->getLocalPoint (&lane, juce::Point<float> (lane.beatToX (3.0), plot.getCentreY()));
    drag (stem, stem);
    expectStep ("velocity");
    EXPECT_EQ (describe(), "0+1.5@48v80 2.5+1@57v80 3+1@59v50 ");
    EXPECT_EQ (main->getStatus(), "Ready");

    // As a person sees it: the notes in the accent colour, the empty rows not; a stem per note in the lane.
    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    savePng (image, "pattern-editor-panel");
    const auto accent = KalvoTheme::accent();
    const auto pixelAt = [&] (juce::Component& c, juce::Point<float> p) {
        return image.getPixelAt (panel->getLocalPoint (&c, p).roundToInt().x,
                                 panel->getLocalPoint (&c, p).roundToInt().y);
    };
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                   + std::abs (a.getBlue() - b.getBlue())
               < 40;
    };
    const auto geo = grid.getGeometry();
    const auto inGrid = [&] (double beat, int pitch)
    { return juce::Point<float> (geo.xOf (beat), geo.rowTop (pitch) + geo.rowHeight / 2.0f); };

    for (const auto& [beat, pitch] : { std::pair { 0.75, 48 }, std::pair { 3.0, 57 }, std::pair { 3.5, 59 } })
        EXPECT_TRUE (near (pixelAt (grid, inGrid (beat, pitch)), accent)) << beat << " " << pitch;
    for (const auto& [beat, pitch] : { std::pair { 1.5, 52 }, std::pair { 2.0, 55 }, std::pair { 0.5, 50 } })
        EXPECT_FALSE (near (pixelAt (grid, inGrid (beat, pitch)), accent)) << beat << " " << pitch;
    const auto stemColour = KalvoTheme::background().darker (0.15f).interpolatedWith (accent, 0.7f);
    const auto stemAt = [&] (double beat)
    {
        // The 2 px stem covers at least one whole pixel of the three around its x.
        for (const auto dx : { -1.0f, 0.0f, 1.0f })
            if (near (pixelAt (lane, { lane.beatToX (beat) + dx, plot.getBottom() - 3.0f }), stemColour))
                return true;
        return false;
    };
    for (const auto beat : { 0.0, 2.5, 3.0 })
        EXPECT_TRUE (stemAt (beat)) << beat;
    EXPECT_FALSE (stemAt (1.0));

    // Undo walks back through every step to the empty pattern, and redo forward again.
    for (int i = trees.size() - 1; --i >= 0;)
    {
        main->getUndo().undo();
        EXPECT_EQ (tree(), trees[i]) << "undo to step " << i;
    }
    EXPECT_EQ (describe(), "");
    for (int i = 1; i < trees.size(); ++i)
        main->getUndo().redo();
    EXPECT_EQ (tree(), trees[trees.size() - 1]);

    // The nodes an undo makes anew take the editor with them; opened again, its Record
    // button arms the pattern for note recording, and disarms it again.
    EXPECT_EQ (main->getEditorPanelHost().getPanel(), nullptr);
    canvas().selectOnly (canvas().findNodeComponent (pattern()));
    panel = dynamic_cast<PatternEditorPanel*> (main->getEditorPanelHost().getPanel());
    ASSERT_NE (panel, nullptr);
    panel->getRecordButton().triggerClick();
    flushMessages();
    EXPECT_TRUE (main->getLiveInput().isNoteRecordArmed());
    panel->getRecordButton().triggerClick();
    flushMessages();
    EXPECT_FALSE (main->getLiveInput().isNoteRecordArmed());

    // Saved and opened again, the notes are as they were.
    const auto notes = describe();
    juce::TemporaryFile saved (".klv");
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (saved.getFile()));
    ASSERT_TRUE (main->getProjectFiles().loadProject (saved.getFile()));
    EXPECT_EQ (describe(), notes);
}

TEST_F (MainWindowPatternEditorTest, DrumStepsClickedInTheRhythmPanelAreTheNodesHitsOneUndoStepEach)
{
    auto* node = add (NodeCatalogue::rhythm);
    ASSERT_NE (node, nullptr);
    const auto rhythmId = node->getId();
    const auto rhythm = [&] { return dynamic_cast<Rhythm*> (project().findNode (rhythmId)); };
    rhythm()->clearHits();
    main->getUndo().pushUndoSnapshot();
    const auto before = steps();
    const auto rhythmTree = [&] { return rhythm() != nullptr ? rhythm()->saveState().toXmlString() : juce::String(); };
    const auto treeBefore = rhythmTree();

    canvas().selectOnly (canvas().findNodeComponent (node));
    auto* rhythmPanel = dynamic_cast<RhythmEditorPanel*> (main->getEditorPanelHost().getPanel());
    ASSERT_NE (rhythmPanel, nullptr);
    runSlowRefresh (*rhythmPanel); // opening the panel changes nothing
    EXPECT_EQ (steps(), before);
    EXPECT_EQ (rhythmTree(), treeBefore);

    auto& grid = rhythmPanel->getGrid();
    const auto viewport = main->getLocalArea (&main->getEditorPanelHost().getViewport(),
                                              main->getEditorPanelHost().getViewport().getLocalBounds());
    ASSERT_TRUE (viewport.contains (main->getLocalArea (&grid, grid.getLocalBounds())));

    // A double-click on a cell sets a hit there: kick, snare and hat on three lanes.
    juce::StringArray trees { rhythmTree() };
    const std::pair<int, int> cells[] = { { 0, 0 }, { 1, 4 }, { 2, 10 } }; // lane, quarter step
    for (const auto& [lane, step] : cells)
    {
        doubleClick (main->getLocalPoint (&grid, grid.getCellCentre (lane, step)));
        EXPECT_EQ (steps(), before + trees.size()) << lane;
        trees.add (rhythmTree());
    }

    const auto hitsOf = [&] (int lane)
    {
        std::vector<double> starts;
        const auto state = rhythm()->copyActiveState();
        for (const auto& hit : state.lanes[(size_t) lane].hits)
            starts.push_back (hit.start);
        return starts;
    };
    EXPECT_EQ (hitsOf (0), std::vector<double> { 0.0 });
    EXPECT_EQ (hitsOf (1), std::vector<double> { 1.0 });
    EXPECT_EQ (hitsOf (2), std::vector<double> { 2.5 });
    EXPECT_TRUE (hitsOf (3).empty());

    // As a person sees it: the three cells in the lane colour, their neighbours not.
    const auto image = rhythmPanel->createComponentSnapshot (rhythmPanel->getLocalBounds());
    savePng (image, "rhythm-editor-window");
    const auto laneColour = KalvoTheme::nodeTypeColour (NodeType::rhythm);
    const auto shows = [&] (int lane, int step)
    {
        const auto p = rhythmPanel->getLocalPoint (&grid, grid.getCellCentre (lane, step)).roundToInt();
        const auto c = image.getPixelAt (p.x, p.y);
        return std::abs (c.getRed() - laneColour.getRed()) + std::abs (c.getGreen() - laneColour.getGreen())
                   + std::abs (c.getBlue() - laneColour.getBlue())
               < 48;
    };
    for (const auto& [lane, step] : cells)
    {
        EXPECT_TRUE (shows (lane, step)) << lane;
        EXPECT_FALSE (shows (lane, step + 1)) << lane;
    }

    // Undo walks back hit by hit to the empty rhythm.
    for (int i = trees.size() - 1; --i >= 0;)
    {
        main->getUndo().undo();
        EXPECT_EQ (rhythmTree(), trees[i]) << "undo to step " << i;
    }
}
