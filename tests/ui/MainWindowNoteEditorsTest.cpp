#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "composition/generators/Generator.h"
#include "composition/generators/LiveCode.h"
#include "composition/patterns/Pattern.h"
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
constexpr int euclideanId = 31, markovId = 13;

/** The pitches a generator renders over eight beats from a fixed seed. */
std::vector<int> renderedPitches (Generator& generator)
{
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

    NodeEditorPanel* select (CompositionNode* node)
    {
        canvas().selectOnly (canvas().findNodeComponent (node));
        return host().getPanel();
    }

    static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
};

TEST_F (MainWindowNoteEditorsTest, AGeneratorRuleChangeIsHeardAndUndone)
{
    auto* generator = dynamic_cast<Generator*> (add (NodeCatalogue::generator));
    ASSERT_NE (generator, nullptr);
    const auto id = generator->getId();
    auto* panel = dynamic_cast<GeneratorEditorPanel*> (select (generator));
    ASSERT_NE (panel, nullptr);
    main->getUndo().pushPendingSnapshot();
    const auto before = renderedPitches (*generator);
    ASSERT_FALSE (before.empty());
    ASSERT_EQ (renderedPitches (*generator), before); // a render repeats from its seed
    const auto stateBefore = generator->getActiveStateData();

    // Another root: the same seed now plays other notes.
    auto* root = panel->findCombo ("Root");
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
    juce::TemporaryFile saved (".klv");
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (saved.getFile()));

    struct Case
    {
        int catalogueId;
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
        pump (100); // strips and refresh timers running

        if (auto* live = dynamic_cast<LiveCodeEditorPanel*> (panel))
        {
            live->getCodeEditor().setText ("c e g", true);
            pump (50);
            EXPECT_EQ (dynamic_cast<LiveCode*> (node)->getStateText(), "c e g");
        }

        ASSERT_TRUE (main->getProjectFiles().loadProject (saved.getFile()));
        EXPECT_EQ (host().getPanel(), nullptr) << c.catalogueId;
        pump (200); // any timer of a panel left behind would run now
    }
}
