/*
 * Drives note editor panels and the song automation menu through the real main window. A test adds
 * a node, selects it on the canvas, takes the panel the host then shows, and works that panel's
 * own controls. Results are read from the node, the undo history or the song document, not from
 * the panel. Undoing an edit or loading a project can replace the nodes, so pointers taken earlier
 * are not used afterwards.
 */
#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "composition/generators/Generator.h"
#include "composition/generators/LiveCode.h"
#include "composition/patterns/Pattern.h"
#include "core/song/SongController.h"
#include "support/MouseEvents.h"
#include "ui/editors/NodeEditorPanel.h"
#include "ui/editors/SliderAutomationHook.h"
#include "ui/editors/SongAutomationHost.h"
#include "ui/editors/generator/GeneratorEditorPanel.h"
#include "ui/editors/livecode/LiveCodeEditorPanel.h"
#include "ui/editors/rhythm/RhythmEditorPanel.h"
#include "ui/editors/sequencer/SequencerEditorPanel.h"
#include "ui/editors/transformer/TransformerEditorPanel.h"
#include "ui/window/EditorPanelHost.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// Catalogue ids of two nodes that are both expected to open a TransformerEditorPanel.
constexpr int euclideanId = 31, markovId = 13;

/** The pitches a generator renders over eight beats from a fixed seed. */
std::vector<int> renderedPitches (Generator& generator)
{
    // Reseeding before each render makes two results comparable; otherwise the second would carry
    // on from wherever the first left the random sequence.
    generator.setRandomSeed (1234);
    std::vector<int> pitches;
    for (const auto& note : generator.captureAsPattern (8.0)->copyNotes())
        pitches.push_back (note.pitch);
    return pitches;
}
} // namespace

/** The note editors in the real window: edits reach the node and the undo history, and a
    project loaded while a panel is shown leaves nothing of it behind. */
class MainWindowNoteEditorsTest : public MainWindowTest
{
public:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        main->setSize (1400, 900);
    }

    EditorPanelHost& host() { return main->getEditorPanelHost(); }

    // The panel is read straight after the selection with no messages pumped between, so the host
    // has to swap panels synchronously. The result is null when no panel is shown, and it is good
    // only until the selection or the project changes.
    NodeEditorPanel* select (CompositionNode* node)
    {
        canvas().selectOnly (canvas().findNodeComponent (node));
        return host().getPanel();
    }

    /** The mixer strips' frame ticks and the panels' refresh timers have each had a turn. */
    static void letTimersRun()
    {
        runUiFrames();
        // One refresh period in milliseconds: a rate of 2 Hz would give 500.
        waitForTimerTurn (1000 / NodeEditorPanel::refreshHz);
    }
};

TEST_F (MainWindowNoteEditorsTest, AGeneratorRuleChangeIsHeardAndUndone)
{
    auto* generator = dynamic_cast<Generator*> (add (NodeCatalogue::generator));
    ASSERT_NE (generator, nullptr);
    // The id outlives the object: after the undo the node is looked up again by it.
    const auto id = generator->getId();
    auto* panel = dynamic_cast<GeneratorEditorPanel*> (select (generator));
    ASSERT_NE (panel, nullptr);
    // Closes the step that added the node, so the undo below takes back the root change alone and
    // leaves the generator in place.
    main->getUndo().pushPendingSnapshot();
    const auto before = renderedPitches (*generator);
    ASSERT_FALSE (before.empty());
    ASSERT_EQ (renderedPitches (*generator), before); // a render repeats from its seed
    const auto stateBefore = generator->getActiveStateData();

    // Another root: the same seed now plays other notes.
    auto* root = panel->findCombo ("Root");
    // Combo ids start at 1, because 0 means no selection, so id 7 is pitch class 6. The
    // synchronous notification lets the next line read the new state at once.
    root->setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (generator->getActiveStateData().scale.rootNote % 12, 6);
    main->getUndo().pushPendingSnapshot(); // what the 2 Hz timer does with a live edit
    EXPECT_NE (renderedPitches (*generator), before);

    // One undo step takes exactly that change back.
    main->getUndo().undo();
    auto* restored = dynamic_cast<Generator*> (project().findNode (id));
    ASSERT_NE (restored, nullptr);
    EXPECT_TRUE (restored->getActiveStateData() == stateBefore);
    EXPECT_EQ (renderedPitches (*restored), before);
}

TEST_F (MainWindowNoteEditorsTest, AProjectLoadedWhileAPanelIsShownLeavesNothingBehind)
{
    // Saved before the loop adds any node, so each load below brings back a project without the
    // node under test.
    juce::TemporaryFile saved (".klv");
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (saved.getFile()));

    struct Case
    {
        int catalogueId;
        // A dynamic_cast of null gives null, so a panel that never appeared fails the check as
        // well.
        std::function<bool (NodeEditorPanel*)> isItsPanel;
    };

    const Case cases[] = {
        { NodeCatalogue::liveCode, [] (auto* p) { return dynamic_cast<LiveCodeEditorPanel*> (p) != nullptr; } },
        { NodeCatalogue::generator, [] (auto* p) { return dynamic_cast<GeneratorEditorPanel*> (p) != nullptr; } },
        { euclideanId, [] (auto* p) { return dynamic_cast<TransformerEditorPanel*> (p) != nullptr; } },
        { markovId, [] (auto* p) { return dynamic_cast<TransformerEditorPanel*> (p) != nullptr; } },
        { NodeCatalogue::sequencer, [] (auto* p) { return dynamic_cast<SequencerEditorPanel*> (p) != nullptr; } },
        { NodeCatalogue::rhythm, [] (auto* p) { return dynamic_cast<RhythmEditorPanel*> (p) != nullptr; } },
    };

    for (const auto& c : cases)
    {
        auto* node = add (c.catalogueId);
        ASSERT_NE (node, nullptr) << c.catalogueId;
        auto* panel = select (node);
        ASSERT_TRUE (c.isItsPanel (panel)) << c.catalogueId;
        letTimersRun();

        if (auto* live = dynamic_cast<LiveCodeEditorPanel*> (panel))
        {
            // The text reaches the node some time after the edit, hence the wait. The project is
            // then loaded over a panel that has just been typed in.
            live->getCodeEditor().setText ("c e g", true);
            EXPECT_TRUE (pumpUntil ([&] { return dynamic_cast<LiveCode*> (node)->getStateText() == "c e g"; }));
        }

        // From here on node and panel may dangle, so the host is asked afresh.
        ASSERT_TRUE (main->getProjectFiles().loadProject (saved.getFile()));
        EXPECT_EQ (host().getPanel(), nullptr) << c.catalogueId;
        letTimersRun(); // any timer of a panel left behind
    }
}

namespace
{
// Needs the window on the desktop: isShowing() is false for a component without a native window,
// and every slider would be skipped.
class MainWindowSongAutomationTest : public MainWindowOnDesktopTest
{
};
} // namespace

TEST_F (MainWindowSongAutomationTest, ShowAutomationOnAPanelSliderMakesTheSongLaneOfItsParameter)
{
    auto* instrument = add (NodeCatalogue::firstInstrument);
    ASSERT_NE (instrument, nullptr);
    canvas().selectOnly (canvas().findNodeComponent (instrument));
    auto* panel = main->getEditorPanelHost().getPanel();
    ASSERT_NE (panel, nullptr);
    auto* controller = project().getSongController();
    ASSERT_NE (controller, nullptr);
    ASSERT_NE (panel->songAutomation, nullptr) << "the window gives its panels the song's automation";
    controller->refreshParameterBridge(); // as the song view does when it opens
    EXPECT_EQ (panel->songAutomation->getParameterRegistry(), &controller->getParameterRegistry());
    flushMessages();

    // As a person would: right-click the panel's sliders until one offers "Show Automation".
    const auto lanesBefore = controller->getDocument().automation.size();
    // Stays empty until a slider has made a lane, then holds its title for the failure messages.
    juce::String shown;
    const auto sliders = findAllInside<juce::Slider> (*panel);
    ASSERT_FALSE (sliders.empty());

    for (auto* slider : sliders)
    {
        // Hidden sliders and those without an automation hook are passed over.
        auto* hook = slider->isShowing() ? panel->findAutomationHook (*slider) : nullptr;
        if (hook == nullptr)
            continue;
        // The event goes directly to the hook, so the slider itself never sees a press and its
        // value stays put.
        const auto e = mouseEventOn (*slider, { 5.0f, 5.0f }, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier);
        hook->mouseDown (e);
        if (! pumpUntil ([] { return findPopupMenuWindow() != nullptr; }))
            continue;
        // Takes the first item whatever it says; the lane count below decides whether it was the
        // right one.
        pickPopupMenuItem (0);
        // The old menu has to be gone before the next slider is tried, or the search would find it
        // again. Whatever is still open after the wait is dismissed.
        pumpUntil ([] { return findPopupMenuWindow() == nullptr; }, 500);
        juce::PopupMenu::dismissAllActiveMenus();
        if (controller->getDocument().automation.size() > lanesBefore)
        {
            shown = slider->getTitle();
            break;
        }
    }

    ASSERT_TRUE (shown.isNotEmpty()) << "no slider of the panel made a song lane";
    // Reads the last lane, which relies on a new one being appended.
    const auto& lane = controller->getDocument().automation.back();
    EXPECT_EQ (lane.address.ownerId, instrument->getId()) << shown;
    EXPECT_TRUE (lane.address.occurrenceId.isNull()) << "a panel of the live graph writes song-level lanes";
}
