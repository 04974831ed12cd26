/*
 * Exercises a rhythm editor panel from its buttons and sliders down to the sound its pattern
 * makes. A fixture binds the panel to a rhythm in a manual-clock project and logs each
 * onNodeChanged report as "commit" or "live", so a test can check both the node's state and how
 * often it was told of a change. Where nothing may change, the node's saved XML is compared before
 * and after. Triggered button clicks arrive through the message queue, so the queue has to be
 * pumped before their results are read. Later tests compare painted pixels, rendered drum onsets
 * and lane names.
 */
#include "UiTestHelpers.h"
#include "ui/editors/rhythm/RhythmEditorPanel.h"

#include "composition/io/MidiExporter.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/FactoryDrumPatterns.h"
#include "composition/patterns/Rhythm.h"
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "audio/dromko/DromkoPlugin.h"
#include "core/host/KalvoEngine.h"
#include "support/AudioFileTestHelpers.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"
#include "ui/look/KalvoTheme.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
struct RhythmPanelFixture : public ::testing::Test
{
    // Declared first: rhythm is created through it, and members are destroyed in reverse order, so
    // the panel is gone before the project and the node it points to.
    ManualClockProject p;
    Rhythm* rhythm =
        dynamic_cast<Rhythm*> (p.project->addNode (NodeFactory::getDefault().createNew (NodeType::rhythm)));
    std::unique_ptr<RhythmEditorPanel> panel;
    juce::StringArray changes;

    void SetUp() override
    {
        // The pattern is emptied first so that each test starts from exactly these two hits,
        // whatever a new node contains. Other tests rely on them: lane 0 at beat 0 with velocity
        // 0.9, lane 1 at beat 1 with velocity 0.6.
        rhythm->clearHits();
        rhythm->setHit (0, 0.0, 0.9f);
        rhythm->setHit (1, 1.0, 0.6f);
        makePanel();
    }

    void makePanel()
    {
        panel = std::make_unique<RhythmEditorPanel> (rhythm);
        panel->project = p.project.get();
        // Installed before setNode, so a report sent while the panel binds to the node would be
        // logged too.
        panel->onNodeChanged = [this] (bool commit) { changes.add (commit ? "commit" : "live"); };
        panel->setNode (rhythm);
        panel->setSize (1000, panel->getPreferredHeight());
    }

    static void pump() { flushMessages(); }
    // The whole saved state as text: comparing two of these catches a change in any saved
    // property, not just the ones a test thinks of.
    juce::String tree() const { return rhythm->saveState().toXmlString(); }
};
} // namespace

TEST_F (RhythmPanelFixture, OpeningAndRebindingReadTheNodeWithoutReportingAnything)
{
    auto& state = rhythm->getActiveStateData();
    // Written straight into the state after SetUp has built its panel, so the values can reach the
    // controls only when a new panel reads them.
    state.length = 12.0;
    state.outputRouting = 1;
    const auto before = tree();

    makePanel();
    // Binds the same node a second time, which must be as silent as the first binding.
    panel->setNode (rhythm);
    pump();
    EXPECT_TRUE (changes.isEmpty());
    EXPECT_EQ (tree(), before);
    EXPECT_DOUBLE_EQ (panel->getLengthSlider().getValue(), 12.0);
    EXPECT_TRUE (panel->getRoutingButton().getToggleState());
    EXPECT_EQ (panel->getRoutingButton().getButtonText(), "Split lanes");
    EXPECT_EQ (panel->getGridButton().getButtonText(), "Grid 1/4");
    ASSERT_NE (panel->findAutomationHook (panel->getLengthSlider()), nullptr);
}

TEST_F (RhythmPanelFixture, EveryControlChangesTheNodeAndReportsOnceOrNotAtAll)
{
    // One step of the test: an action, the reports it should cause, and a condition on the node or
    // panel that must hold afterwards.
    struct Case
    {
        const char* what;
        std::function<void()> act;
        const char* change; // "" for no report
        std::function<bool()> holds;
    };

    const auto& state = rhythm->getActiveStateData();
    const auto hitCount = [&state]
    {
        size_t n = 0;
        for (const auto& lane : state.lanes)
            n += lane.hits.size();
        return n;
    };

    // The cases run in this order on one panel and build on each other. "Routing off" undoes
    // "routing on", the three grid clicks walk from 1/4 through 1/8 and 1/16 back to 1/4, and the
    // cases after "focus then clear" expect a pattern that is already empty.
    const Case cases[] = {
        { "routing on", [this] { panel->getRoutingButton().triggerClick(); }, "commit",
          [&] { return state.outputRouting == 1 && panel->getRoutingButton().getToggleState(); } },
        { "routing off", [this] { panel->getRoutingButton().triggerClick(); }, "commit",
          [&] { return state.outputRouting == 0; } },
        { "length", [this] { panel->getLengthSlider().setValue (6.0, juce::sendNotificationSync); }, "live",
          [&] { return state.length == 6.0; } },
        { "grid 1/8", [this] { panel->getGridButton().triggerClick(); }, "",
          [this] {
              // The label gives the step as a fraction of a beat: "Grid 1/8" goes with 0.125 beats
              // and "Grid 1/4" with 0.25. The grid step belongs to the view, so changing it
              // reports nothing.
              return panel->getGrid().getStepBeats() == 0.125 && panel->getGridButton().getButtonText() == "Grid 1/8";
          } },
        { "grid 1/16", [this] { panel->getGridButton().triggerClick(); }, "",
          [this] { return panel->getGrid().getStepBeats() == 0.0625; } },
        { "grid 1/4 again", [this] { panel->getGridButton().triggerClick(); }, "",
          [this]
          { return panel->getGridButton().getButtonText() == "Grid 1/4" && panel->getGrid().getStepBeats() == 0.25; } },
        { "reset loop without a loop", [this] { panel->getResetLoopButton().triggerClick(); }, "",
          [&] { return state.loopEnd < 0.0; } },
        { "reset loop",
          [this]
          {
              // The loop is set on the node, not through the panel, so the one "commit" expected
              // here comes from the button. A negative loopEnd stands for no loop.
              rhythm->setLoopStart (1.0);
              rhythm->setLoopEnd (3.0);
              panel->getResetLoopButton().triggerClick();
          },
          "commit", [&] { return state.loopStart == 0.0 && state.loopEnd < 0.0; } },
        { "velocity lane",
          [this]
          {
              auto& lane = panel->getVelocityLane();
              const auto plot = lane.getPlotArea();
              // Velocity runs from 1 at the top of the plot to 0 at the bottom, so a point 0.75 of
              // the way down asks for 1 - 0.75 = 0.25. The x position picks the hit at beat 1,
              // which SetUp placed on lane 1.
              const juce::Point<float> stem (lane.beatToX (1.0), plot.getY() + plot.getHeight() * 0.75f);
              lane.mouseDown (mouseEventOn (lane, stem, stem));
              lane.mouseUp (mouseEventOn (lane, stem, stem, {}));
          },
          "commit", [&] { return std::abs (state.lanes[1].hits[0].velocity - 0.25f) < 0.05f; } },
        { "focus then clear",
          [this, &hitCount]
          {
              // Lane 2 has no hits. Clearing while it has the focus must still empty the other
              // lanes, and must put the focus back to -1, which means no lane.
              panel->getGrid().setFocusLane (2);
              panel->getClearButton().triggerClick();
              juce::ignoreUnused (hitCount);
          },
          "commit", [&] { return hitCount() == 0 && panel->getGrid().getFocusLane() == -1; } },
        { "clear again", [this] { panel->getClearButton().triggerClick(); }, "", [&] { return hitCount() == 0; } },
        { "dismissed library menu", [this] { panel->runLibraryItem (0); }, "", [&] { return hitCount() == 0; } },
        { "library result past the list", [this] { panel->runLibraryItem (1 << 20); }, "",
          [&] { return hitCount() == 0; } },
    };

    for (const auto& c : cases)
    {
        // Emptied before each action, so a report is charged to the case that caused it.
        changes.clear();
        c.act();
        pump();
        // The reports are joined with spaces, so one sent twice reads "commit commit" and fails
        // against "commit"; no report at all gives "".
        EXPECT_EQ (changes.joinIntoString (" "), c.change) << c.what;
        EXPECT_TRUE (c.holds()) << c.what;
    }
}

TEST_F (RhythmPanelFixture, HostileValuesAreClamped)
{
    auto& slider = panel->getLengthSlider();
    // Asked and resulting lengths: values are held between 1 and 32 beats and land on whole beats,
    // so 7.4 becomes 7.
    const std::pair<double, double> lengths[] = { { 1000.0, 32.0 }, { -5.0, 1.0 }, { 0.0, 1.0 }, { 7.4, 7.0 } };
    for (const auto& [asked, got] : lengths)
    {
        slider.setValue (asked, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ (rhythm->getActiveStateData().length, got) << asked;
    }

    // A loop past a shortened pattern is dropped rather than left playing silence.
    slider.setValue (8.0, juce::sendNotificationSync);
    // The loop from 5 to 7 lies inside the 8-beat pattern until the next edit cuts the length to
    // 4.
    rhythm->setLoopStart (5.0);
    rhythm->setLoopEnd (7.0);
    slider.setValue (4.0, juce::sendNotificationSync);
    // Checks the end that playback would use. The raw loopEnd is negative when there is no loop,
    // and would pass this comparison without proving anything.
    EXPECT_LE (rhythm->getActiveStateData().getEffectiveLoopEnd(), 4.0);
    EXPECT_LE (rhythm->getActiveStateData().loopStart, 4.0);

    RhythmVelocityDataSource source (panel->getGrid());
    const auto id = RhythmVelocityDataSource::idOf (1, 0);
    // The lower limit is 0.01 and not 0, so dragging a velocity to the bottom leaves the hit with
    // a value above zero.
    const std::pair<float, float> velocities[] = { { 5.0f, 1.0f }, { -1.0f, 0.01f }, { 0.5f, 0.5f } };
    for (const auto& [asked, got] : velocities)
    {
        source.setVelocity (id, asked);
        EXPECT_FLOAT_EQ (rhythm->getActiveStateData().lanes[1].hits[0].velocity, got) << asked;
    }
    const auto before = tree();
    // Two negative ids, a hit index past the single hit of lane 1, and the first hit of lane 3,
    // which is empty. Each must be ignored without touching another hit.
    for (const auto bad : { -1, -8, RhythmVelocityDataSource::idOf (1, 5), RhythmVelocityDataSource::idOf (3, 0) })
        source.setVelocity (bad, 0.3f);
    EXPECT_EQ (tree(), before);
}

// Ids carry both lane and hit index, and must not collide in long lanes. With lane * 1000 + index,
// for example, hit 1000 of lane 0 and hit 0 of lane 1 would both be 1000.
TEST_F (RhythmPanelFixture, VelocityIdsStayApartForLanesOfAThousandHitsAndMore)
{
    // Makes room for the hits below: the last one starts at 1199 * 0.025 = 29.975 beats.
    rhythm->setLength (32.0);
    {
        // The lock is held while the hit lists are rewritten in place, and the inner block
        // releases it before the data source reads them.
        const CompositionNode::ScopedGraphLock sl (*rhythm);
        auto& lanes = rhythm->getActiveStateData().lanes;
        for (auto& lane : lanes)
            lane.hits.clear();
        for (int j = 0; j < 1200; ++j)
            lanes[0].hits.push_back ({ j * 0.025, 0.5f });
        // Shares beat 0 with the first hit of lane 0. The order check below uses a strict "less
        // than", so either of the two may come first.
        lanes[1].hits.push_back ({ 0.0, 0.5f });
    }

    RhythmVelocityDataSource source (panel->getGrid());
    const auto items = source.getItems();
    ASSERT_EQ (items.size(), 1201u);
    std::set<int> ids;
    for (const auto& item : items)
        ids.insert (item.id);
    // A set drops duplicates, so equal sizes mean that no two hits share an id.
    EXPECT_EQ (ids.size(), items.size());
    EXPECT_TRUE (std::is_sorted (items.begin(), items.end(), [] (auto& a, auto& b) { return a.beat < b.beat; }));

    // The 1000th hit of lane 0 and the first of lane 1 are edited apart.
    source.setVelocity (RhythmVelocityDataSource::idOf (0, 1000), 0.9f);
    source.setVelocity (RhythmVelocityDataSource::idOf (1, 0), 0.2f);
    EXPECT_FLOAT_EQ (rhythm->getActiveStateData().lanes[0].hits[1000].velocity, 0.9f);
    // The first hit of lane 0 must keep its 0.5. It would change if index 1000 wrapped round to 0,
    // or if the edit meant for lane 1 landed on lane 0.
    EXPECT_FLOAT_EQ (rhythm->getActiveStateData().lanes[0].hits[0].velocity, 0.5f);
    EXPECT_FLOAT_EQ (rhythm->getActiveStateData().lanes[1].hits[0].velocity, 0.2f);

    // A focus lane shows only its own hits; a selection marks only its own.
    panel->getGrid().setFocusLane (1);
    // The source was created before the focus changed, so it has to ask the grid for the focus
    // lane each time the items are read.
    EXPECT_EQ (source.getItems().size(), 1u);
}

TEST_F (RhythmPanelFixture, TheToolbarWrapsAndTheHeightFollowsTheRows)
{
    struct Case
    {
        int width, rows;
    };
    // toolbarRows takes the content width, 16 less than the panel's. Each row after the first adds
    // 36 to the height, so 8 rows at width 166 need 406 + 36 * 7 = 658.
    const Case cases[] = { { 1000, 1 }, { 600, 2 }, { 166, 8 } /* content 150: library and MIDI share a row */ };

    for (const auto& c : cases)
    {
        panel->setSize (c.width, 700);
        EXPECT_EQ (RhythmEditorPanel::toolbarRows (c.width - 16), c.rows) << c.width;
        EXPECT_EQ (panel->getPreferredHeight(), 406 + 36 * (c.rows - 1)) << c.width;
        EXPECT_EQ (panel->getContentHeight(), 390 + 36 * (c.rows - 1)) << c.width;
    }
    // The panel still has the last width of the table, 166, so these two checks describe the
    // narrowest layout. There the routing button and the length slider together span the full
    // content width of 150.
    EXPECT_EQ (panel->getLibraryButton().getY(), panel->getMidiButton().getY());
    EXPECT_EQ (panel->getLengthSlider().getRight() - panel->getRoutingButton().getX(), 150);
}

TEST_F (RhythmPanelFixture, MidiFilesInAndOutKeepTheHitsAndABadFileChangesNothing)
{
    // Used for its unique path, at which a folder is created.
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto dir = folder.getFile();

    rhythm->setHit (2, 2.5, 1.0f);
    // The longer extension in capitals shows that files are recognised by either spelling and in
    // either case.
    const auto good = dir.getChildFile ("beat.MIDI");
    ASSERT_TRUE (panel->saveMidiFile (dir.getChildFile ("beat.txt")));
    EXPECT_TRUE (dir.getChildFile ("beat.mid").existsAsFile()) << "saving always uses .mid";
    ASSERT_TRUE (dir.getChildFile ("beat.mid").copyFileTo (good));
    // Taken before the hits are cleared, as the reference for what the import must bring back.
    const auto wanted = rhythm->copyActiveState();

    // With the node emptied after saving, hits found later can only have come from the file.
    rhythm->clearHits();
    const auto bad = dir.getChildFile ("broken.mid");
    ASSERT_TRUE (bad.replaceWithText ("not a midi file"));
    const auto emptied = tree();
    EXPECT_FALSE (panel->importMidiFile (bad));
    EXPECT_EQ (tree(), emptied);
    EXPECT_TRUE (changes.isEmpty());

    // One usable file in the list is enough for the drag to be accepted.
    EXPECT_TRUE (
        panel->isInterestedInFileDrag ({ dir.getChildFile ("a.wav").getFullPathName(), good.getFullPathName() }));
    EXPECT_FALSE (panel->isInterestedInFileDrag ({ dir.getChildFile ("a.wav").getFullPathName() }));
    // The WAV is passed over, the good file is imported, and the broken one after it neither
    // undoes the import nor adds a second report.
    panel->filesDropped (
        { dir.getChildFile ("a.wav").getFullPathName(), good.getFullPathName(), bad.getFullPathName() }, 10, 10);
    EXPECT_EQ (changes.joinIntoString (" "), "commit");

    // Lanes are found by pitch: every hit comes back on its drum's lane, at its beat.
    const auto state = rhythm->copyActiveState();
    for (const auto& lane : wanted.lanes)
        for (const auto& hit : lane.hits)
        {
            // A lane is matched by its note, not its index. Starts are compared within 0.001 beats
            // because a MIDI file stores time in whole ticks.
            bool found = false;
            for (const auto& l : state.lanes)
                for (const auto& h : l.hits)
                    found = found || (l.midiNote == lane.midiNote && std::abs (h.start - hit.start) < 1e-3);
            EXPECT_TRUE (found) << lane.midiNote << " at " << hit.start;
        }

    // Contains characters that cannot be used in file names on common platforms, and a slash that
    // would split the path.
    rhythm->setName ("kick/snare: *take* 1?");
    const auto drag = panel->makeDragFile();
    ASSERT_TRUE (drag.existsAsFile());
    EXPECT_EQ (drag.getFileExtension(), ".mid");
    EXPECT_EQ (drag.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));
    EXPECT_FALSE (drag.getFileName().containsAnyOf ("/:*?"));
    // The file lies in the system's temporary folder, not in this test's own, so it is removed
    // here.
    drag.deleteFile();
}

TEST_F (RhythmPanelFixture, TheLibraryAndRandomizeReplaceTheHitsInOneStep)
{
    const auto& patterns = getFactoryDrumPatterns();
    if (patterns.empty())
        GTEST_SKIP() << "no factory drum patterns here";

    const auto menu = panel->createDrumLibraryMenu();
    juce::PopupMenu::MenuItemIterator kits (menu);
    ASSERT_TRUE (kits.next());
    EXPECT_EQ (kits.getItem().text, drumKitName (patterns[0].kitIndex));

    // Menu results count from 1, because 0 is what a dismissed menu returns: 1 stands for
    // patterns[0].
    panel->runLibraryItem (1);
    EXPECT_EQ (changes.joinIntoString (" "), "commit");
    EXPECT_EQ (rhythm->name, patterns[0].displayName);

    changes.clear();
    // A fixed seed gives the panel the same generator sequence on each run.
    std::mt19937 random { 7 };
    panel->randomizePattern (random);
    EXPECT_EQ (changes.joinIntoString (" "), "commit");
    const auto state = rhythm->copyActiveState();
    for (const auto& lane : state.lanes)
    {
        EXPECT_TRUE (
            std::is_sorted (lane.hits.begin(), lane.hits.end(), [] (auto& a, auto& b) { return a.start < b.start; }));
        for (const auto& hit : lane.hits)
        {
            // The small tolerance allows for float rounding at the lower limit of 0.3.
            EXPECT_GE (hit.velocity, 0.3f - 1e-6f);
            EXPECT_LE (hit.velocity, 1.0f);
            EXPECT_LT (hit.start, state.length);
        }
    }
}

TEST_F (RhythmPanelFixture, RandomizeKeepsTheNotesOfTheLanesThePatternDoesNotPlay)
{
    const auto& patterns = getFactoryDrumPatterns();
    if (patterns.empty())
        GTEST_SKIP() << "no factory drum patterns here";

    // Notes of the user's own on every lane, none of them a drum a factory pattern plays.
    std::array<int, Rhythm::numLanes> ownNotes {};
    for (int i = 0; i < Rhythm::numLanes; ++i)
    {
        // A different note per lane, from 100 up, so a note found after the click can be traced to
        // the lane it was set on.
        ownNotes[(size_t) i] = 100 + i;
        rhythm->setLaneNote (i, ownNotes[(size_t) i]);
    }

    panel->getRandomizeButton().triggerClick();
    pump();
    ASSERT_EQ (changes.joinIntoString (" "), "commit");

    // The pattern picked, loaded into the lanes as they were: its drums on the lanes it
    // plays, the user's notes on the others.
    const auto notes = rhythm->copyActiveState().lanes;
    auto matched = false;
    // The button chooses the pattern itself, and the name the rhythm took tells which. Display
    // names may repeat, so each entry with that name is tried and one match is enough.
    for (const auto& entry : patterns)
    {
        if (entry.displayName != rhythm->name)
            continue;
        Rhythm expected;
        // The reference starts with the same notes as the tested rhythm, since loading leaves the
        // notes of unused lanes as they are.
        for (int i = 0; i < Rhythm::numLanes; ++i)
            expected.setLaneNote (i, ownNotes[(size_t) i]);
        ASSERT_TRUE (loadFactoryDrumPattern (entry, expected));
        auto same = true;
        for (size_t i = 0; i < notes.size(); ++i)
            same = same && notes[i].midiNote == expected.getActiveStateData().lanes[i].midiNote;
        matched = matched || same;
    }
    juce::StringArray shown;
    auto kept = false;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        shown.add (juce::String (notes[i].midiNote));
        kept = kept || notes[i].midiNote == ownNotes[i];
    }
    EXPECT_TRUE (matched) << "lane notes after Randomize: " << shown.joinIntoString (" ");
    EXPECT_TRUE (kept) << "a factory pattern plays five drums at most: the other lanes keep their notes";
}

namespace
{
struct ThemeCase
{
    int theme;
    const char* name;
};

// Runs the fixture once per theme. The theme is shared by the whole process, so dark is restored
// afterwards to keep later tests from inheriting the last one.
class RhythmPanelThemes : public RhythmPanelFixture, public ::testing::WithParamInterface<ThemeCase>
{
protected:
    void TearDown() override { KalvoTheme::setTheme (KalvoTheme::dark); }
};
} // namespace

TEST_P (RhythmPanelThemes, PaintsTheHitsInTheThemesColoursWithoutOverlappingControls)
{
    KalvoTheme::setTheme (GetParam().theme);
    ScopedApplicationLook look;
    look.lookAndFeel.applyThemeColours();
    // SetUp built its panel under the previous theme, so a new one is made once the theme and look
    // are in place.
    makePanel();

    for (const auto width : { 1000, 600, 166 })
    {
        panel->setSize (width, panel->getPreferredHeight());
        // The preferred height depends on the width, and the argument is computed before the
        // resize. Going from 1000 to 600, the first call still uses 406, and this one uses the 442
        // that two toolbar rows need.
        panel->setSize (width, panel->getPreferredHeight());

        std::vector<juce::Component*> shown;
        // Hidden and empty children take up no space on screen, so they are left out of the
        // comparison.
        for (auto* child : panel->getChildren())
            if (child->isVisible() && ! child->getBounds().isEmpty())
                shown.push_back (child);
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE (shown[i]->getBounds().intersects (shown[j]->getBounds()))
                    << width << ": " << shown[i]->getTitle() << " / " << shown[j]->getTitle();
    }

    panel->setSize (1000, panel->getPreferredHeight());
    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    savePng (image, juce::String ("rhythm-editor-panel-") + GetParam().name);

    auto& grid = panel->getGrid();
    // Finds the pixel at the centre of a grid cell: beat to column (beat 1 at a step of 0.25 is
    // column 4), then from grid to panel coordinates, which are those of the snapshot.
    const auto pixel = [&] (int lane, double beat)
    {
        const auto cell = grid.getCellCentre (lane, (int) (beat / grid.getStepBeats()));
        const auto at = panel->getLocalPoint (&grid, cell).roundToInt();
        return image.getPixelAt (at.x, at.y);
    };
    // Adds the differences of the three channels; below 48 means about 16 per channel on average.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                   + std::abs (a.getBlue() - b.getBlue())
               < 48;
    };
    const auto laneColour = KalvoTheme::nodeTypeColour (NodeType::rhythm);
    EXPECT_TRUE (near (pixel (0, 0.0), laneColour)) << pixel (0, 0.0).toDisplayString (true);
    // These two cells are empty: the hits are at lane 0, beat 0 and lane 1, beat 1.
    EXPECT_FALSE (near (pixel (0, 1.0), laneColour));
    EXPECT_FALSE (near (pixel (1, 0.0), laneColour));
    EXPECT_FALSE (near (pixel (1, 1.0), pixel (1, 2.0))) << "a hit at 0.6 stands out from its empty neighbour";
}

// GoogleTest allows no hyphens in test names, so "high-contrast" becomes "highcontrast" there,
// while the saved image keeps the hyphen.
INSTANTIATE_TEST_SUITE_P (Themes, RhythmPanelThemes,
                          ::testing::Values (ThemeCase { KalvoTheme::dark, "dark" },
                                             ThemeCase { KalvoTheme::light, "light" },
                                             ThemeCase { KalvoTheme::highContrast, "high-contrast" }),
                          [] (const auto& info)
                          { return juce::String (info.param.name).replace ("-", "").toStdString(); });

namespace
{
/** Rhythm -> drum synth (its own default sound) -> Mixer in a project the render drives. */
PluginNode* wireDrumVoice (KalvoProject& project, CompositionNode& rhythm)
{
    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    auto* drums = dynamic_cast<PluginNode*> (project.loadInternalPluginAsNode ("dromko"));
    if (drums == nullptr || drums->getPlugin() == nullptr)
        return nullptr;

    // Two projects are rendered and compared, so both synths have to start from the same settings.
    for (auto* parameter : drums->getPlugin()->getAutomatableParameters())
        parameter->resetToDefault();
    project.connectNodes (&rhythm, 0, drums, 0);
    project.connectNodes (drums, 0, mixer, 0);
    return drums;
}

// Converts onset times to the nearest sample at 48 kHz, so an onset at 0.5 s becomes 24000 and two
// renders can be compared as whole numbers.
std::vector<int> onsetSamples (const juce::AudioBuffer<float>& audio)
{
    std::vector<int> samples;
    for (const auto seconds : findOnsets (audio, 48000.0, 0.02f, 0.1))
        samples.push_back ((int) std::lround (seconds * 48000.0));
    return samples;
}
} // namespace

TEST_F (RhythmPanelFixture, ABeatDrawnOnThreeLanesPlaysIntoTheDrumSynthWhereItWasDrawn)
{
    KalvoEngine::registerBuiltInPluginTypes (*p.engine);
    rhythm->clearHits();
    changes.clear();

    // Kick on 1 and 3, snare on 2, closed hat on 4 (a beat apart, so each onset is clear): double-clicks
    // on the grid's cells.
    struct Drawn
    {
        int lane;
        double beat;
    };
    const Drawn beat[] = { { 0, 0.0 }, { 1, 1.0 }, { 0, 2.0 }, { 2, 3.0 } };
    auto& grid = panel->getGrid();
    grid.setStepBeats (0.5);
    for (const auto& hit : beat)
    {
        const auto cell = grid.getCellCentre (hit.lane, (int) (hit.beat / 0.5));
        // A double-click arrives as two presses with click counts 1 and 2. Four commits for four
        // hits also means that the first press of each pair reports nothing.
        for (const auto clicks : { 1, 2 })
        {
            grid.mouseDown (mouseEventOn (grid, cell, cell, juce::ModifierKeys::leftButtonModifier, clicks));
            grid.mouseUp (mouseEventOn (grid, cell, cell, {}, clicks));
        }
    }
    EXPECT_EQ (changes.joinIntoString (" "), "commit commit commit commit") << "one step per hit";

    // The same beat written straight into a rhythm of another project is the reference.
    ManualClockProject reference;
    KalvoEngine::registerBuiltInPluginTypes (*reference.engine);
    auto* other =
        dynamic_cast<Rhythm*> (reference.project->addNode (NodeFactory::getDefault().createNew (NodeType::rhythm)));
    other->clearHits();
    for (const auto& hit : beat)
        other->setHit (hit.lane, hit.beat, (float) DrumGrid::defaultVelocity);
    // The two nodes differ in their ids, so one id is swapped for the other; the rest of the saved
    // text must match exactly.
    EXPECT_EQ (tree(),
               other->saveState().toXmlString().replace (other->getId().toString(), rhythm->getId().toString()));

    ASSERT_NE (wireDrumVoice (*reference.project, *other), nullptr);
    ASSERT_NE (wireDrumVoice (*p.project, *rhythm), nullptr);
    const auto expected = onsetSamples (renderProject (reference, 4.0));
    const auto rendered = onsetSamples (renderProject (p, 4.0));

    // Two passes of the 4-beat loop at 120 BPM, a hit every place one was drawn.
    ASSERT_EQ (rendered.size(), 8u) << ::testing::PrintToString (rendered);
    EXPECT_EQ (rendered, expected);
    for (size_t i = 0; i < rendered.size(); ++i)
    {
        // Beats to samples at half a second per beat. For i = 5 this is beat 1 of the second pass:
        // (1 + 4) * 0.5 * 48000 = 120000. The tolerance of 48 samples is one millisecond.
        const auto drawnAt = (beat[i % 4].beat + 4.0 * (double) (i / 4)) * 0.5 * 48000.0;
        EXPECT_NEAR (rendered[i], drawnAt, 48.0) << i;
    }
}

// The lanes name the sounds of the kit the Rhythm plays, not their notes (C1, D1, F#1).
TEST_F (RhythmPanelFixture, TheLanesNameTheSoundsOfTheKitThePatternPlays)
{
    KalvoEngine::registerBuiltInPluginTypes (*p.engine);
    auto& grid = panel->getGrid();
    const auto nameColumn = [&grid]
    { return grid.createComponentSnapshot (grid.getLocalBounds().withWidth (60).withTrimmedTop (20)); };
    // Taken before anything is connected, as the baseline for the pixel count at the end.
    const auto withNotes = nameColumn();
    EXPECT_EQ (grid.laneLabel (36), "C1") << "no kit connected: the note names stay";

    auto* synth = p.project->loadInternalPluginAsNode ("quadrel");
    ASSERT_NE (synth, nullptr);
    p.project->connectNodes (rhythm, 0, synth, 0);
    EXPECT_EQ (grid.laneLabel (36), "C1") << "a synth is no kit";

    auto* drums = dynamic_cast<PluginNode*> (p.project->loadInternalPluginAsNode ("dromko"));
    ASSERT_NE (drums, nullptr);
    // The rhythm now feeds both the synth and the kit, and the labels must come from the kit.
    p.project->connectNodes (rhythm, 0, drums, 0);
    auto& kit = *dynamic_cast<DromkoPlugin*> (drums->getPlugin());

    struct Case
    {
        int note;
        juce::String expected;
    };
    // Expected names are read from the kit's own channels, so the test does not depend on how the
    // sounds are called. Note 51 maps to channel 7, so the channels do not simply follow the order
    // of the notes.
    const Case cases[] = {
        { 36, kit.channels[0].name },
        { 38, kit.channels[1].name },
        { 42, kit.channels[2].name },
        { 51, kit.channels[7].name },
        { 60, "C3" }, // a note the kit has no sound on
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.expected.isNotEmpty());
        EXPECT_EQ (grid.laneLabel (c.note), c.expected) << c.note;
    }

    // Renamed in the kit, renamed on the lane; what the column shows changed with the names.
    kit.channels[0].name = "Deep Kick";
    EXPECT_EQ (grid.laneLabel (36), "Deep Kick");
    const auto withSounds = nameColumn();
    int changed = 0;
    for (int y = 0; y < withSounds.getHeight(); ++y)
        for (int x = 0; x < withSounds.getWidth(); ++x)
            changed += withSounds.getPixelAt (x, y) != withNotes.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 200) << "the name column looks as before";
    savePng (panel->createComponentSnapshot (panel->getLocalBounds()), "rhythm-lanes-named-by-kit");
}
