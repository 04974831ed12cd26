#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "ui/look/KalvoTheme.h"

#include "ui/editors/NodeEditorPanel.h"
#include "ui/window/EditorPanelHost.h"

#include <typeinfo>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
constexpr int humanizeId = 11, quadrelId = 900, reverbId = 916;
}

class MainWindowEditorPanelTest : public MainWindowTest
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

    /** Types into the name as a person does: double-click opens the editor, Return ends it. */
    static void typeName (NodeEditorPanel& panel, const juce::String& text)
    {
        auto& label = panel.getNameLabel();
        label.showEditor();
        ASSERT_NE (label.getCurrentTextEditor(), nullptr);
        label.getCurrentTextEditor()->setText (text, false);
        label.hideEditor (false);
        flushMessages();
    }

    /** The refresh timer of a panel left behind would have run by the end. */
    static void waitForPanelRefresh() { waitForTimerTurn (1000 / NodeEditorPanel::refreshHz); }
};

TEST_F (MainWindowEditorPanelTest, SelectingANodeShowsItsPanelWithItsNameAndKind)
{
    struct Case
    {
        int catalogueId;
        NodeType::Code type;
    };

    const Case cases[] = {
        { NodeCatalogue::pattern, NodeType::pattern },
        { NodeCatalogue::generator, NodeType::generator },
        { humanizeId, NodeType::transformer },
        { NodeCatalogue::rhythm, NodeType::rhythm },
        { NodeCatalogue::waveform, NodeType::waveform },
        { NodeCatalogue::slicer, NodeType::slicer },
        { NodeCatalogue::sequencer, NodeType::sequencer },
        { NodeCatalogue::midiOutput, NodeType::midiOutput },
        { NodeCatalogue::midiInput, NodeType::midiInput },
        { NodeCatalogue::liveCode, NodeType::liveCode },
        { NodeCatalogue::granular, NodeType::granular },
        { NodeCatalogue::oscInput, NodeType::oscInput },
        { NodeCatalogue::oscOutput, NodeType::oscOutput },
        { NodeCatalogue::audioInput, NodeType::audioInput },
        { NodeCatalogue::midiSplitter, NodeType::midiSplitter },
        { NodeCatalogue::midiCCOut, NodeType::midiCCOut },
        { quadrelId, NodeType::plugin },
        { reverbId, NodeType::plugin },
    };

    for (const auto& c : cases)
    {
        auto* node = add (c.catalogueId);
        ASSERT_NE (node, nullptr) << c.catalogueId;
        ASSERT_EQ (node->getType(), c.type);
        node->displayName = "Mine";
        canvas().clearSelection(); // the new node was selected before it had its name

        auto* panel = select (node);
        ASSERT_NE (panel, nullptr) << node->name;
        EXPECT_EQ (panel->getNodeId(), node->getId());
        EXPECT_EQ (panel->getNameLabel().getText(), "Mine") << node->name;
        EXPECT_EQ (panel->getTypeLabel().getText(), "(" + node->name + ")");
        EXPECT_EQ (main->getStatus(), "Editing: " + node->name);

        // Docked at the bottom, the canvas above it.
        auto& viewport = host().getViewport();
        EXPECT_TRUE (viewport.isVisible()) << node->name;
        EXPECT_EQ (viewport.getViewedComponent(), panel);
        EXPECT_EQ (viewport.getHeight(), EditorPanelHost::viewportHeightFor (
                                             std::max (panel->getPreferredHeight(), panel->getContentHeight()),
                                             canvas().getHeight() + viewport.getHeight()));
        if (typeid (*panel) == typeid (NodeEditorPanel)) // the kinds whose panels are the header alone
        {
            EXPECT_EQ (viewport.getHeight(), NodeEditorPanel::basePreferredHeight) << node->name;
        }
        EXPECT_EQ (canvas().getBottom(), viewport.getY());
        EXPECT_EQ (main->getWorkspace().getToggles().getSidePanel(), WorkspaceToggles::editorPanel);
    }

    // A group made from two of them is selected and gets the header alone.
    canvas().selectOnly (canvas().findNodeComponent (findByName ("Pattern 1")));
    canvas().addToSelection (canvas().findNodeComponent (findByName ("Rhythm 1")));
    main->getGroups().groupSelection();
    auto* groupPanel = host().getPanel();
    ASSERT_NE (groupPanel, nullptr);
    ASSERT_NE (groupPanel->getNode(), nullptr);
    EXPECT_EQ (groupPanel->getNode()->getType(), NodeType::group);
    EXPECT_EQ (groupPanel->getNameLabel().getText(), groupPanel->getNode()->name);

    // As a person sees it, in the application's look: the header in the surface colour, the name written in it.
    const ScopedApplicationLook look;
    const auto image = main->createComponentSnapshot (main->getLocalBounds());
    savePng (image, "main-window-editor-panel");
    const auto header = main->getLocalArea (&host().getViewport(), host().getViewport().getLocalBounds())
                            .withHeight (NodeEditorPanel::headerHeight - 1);
    const auto& name = host().getPanel()->getNameLabel();
    const auto nameArea = main->getLocalArea (&name, name.getLocalBounds());
    EXPECT_LT (
        countPixelsUnlike (image.getClippedImage (header.withTrimmedLeft (nameArea.getRight())), KalvoTheme::surface()),
        header.getHeight() * 60); // the kind name's few letters
    EXPECT_GT (countPixelsUnlike (image.getClippedImage (nameArea), KalvoTheme::surface()), 40);
}

// A panel that wants more room than there is takes all of it but 180 pixels, which the
// canvas keeps; the panel scrolls inside its area.
TEST_F (MainWindowEditorPanelTest, ATallPanelLeavesTheCanvasItsLast180Pixels)
{
    auto* synth = add (NodeCatalogue::firstInstrument + 2); // Tabora: the tallest of the panels
    ASSERT_NE (synth, nullptr);
    auto* panel = select (synth);
    ASSERT_NE (panel, nullptr);
    auto& viewport = host().getViewport();
    // 900 less the top strip (32), the toolbar (36), the status strip (32) and the transport bar (60).
    ASSERT_EQ (canvas().getHeight() + viewport.getHeight(), 740);
    ASSERT_GT (std::max (panel->getPreferredHeight(), panel->getContentHeight()), 560);

    EXPECT_EQ (viewport.getHeight(), 560);
    EXPECT_EQ (canvas().getHeight(), 180);
    EXPECT_EQ (panel->getHeight(), std::max (panel->getPreferredHeight(), panel->getContentHeight()));
}

TEST_F (MainWindowEditorPanelTest, TheSameNodeKeepsItsPanelAndNoOrManySelectedCloseIt)
{
    auto* pattern = add (NodeCatalogue::pattern);
    auto* rhythm = add (NodeCatalogue::rhythm);
    canvas().clearSelection();
    const auto canvasHeight = canvas().getHeight();

    auto* first = select (pattern);
    ASSERT_NE (first, nullptr);
    const auto shown = EditorPanelHost::viewportHeightFor (first->getPreferredHeight(), canvasHeight);
    EXPECT_EQ (host().getViewport().getHeight(), shown);
    EXPECT_EQ (canvas().getHeight(), canvasHeight - shown);
    EXPECT_EQ (select (pattern), first);

    auto* second = select (rhythm);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getNodeId(), rhythm->getId());

    canvas().addToSelection (canvas().findNodeComponent (pattern));
    EXPECT_EQ (host().getPanel(), nullptr);
    EXPECT_EQ (main->getStatus(), "2 nodes selected");

    select (rhythm);
    canvas().clearSelection();
    EXPECT_EQ (host().getPanel(), nullptr);
    EXPECT_FALSE (host().getViewport().isVisible());
    EXPECT_EQ (canvas().getHeight(), canvasHeight);
    EXPECT_EQ (main->getWorkspace().getToggles().getSidePanel(), WorkspaceToggles::none);

    // The Mixer has no editor panel of its own.
    select (main->getGraph().getMixerNode());
    EXPECT_EQ (host().getPanel(), nullptr);
}

TEST_F (MainWindowEditorPanelTest, RenamingInThePanelRenamesTheNodeAsOneUndoStep)
{
    auto* pattern = add (NodeCatalogue::pattern);
    const auto id = pattern->getId();
    const auto kindName = pattern->name;
    auto* panel = select (pattern);
    ASSERT_NE (panel, nullptr);

    const auto steps = main->getUndo().getHistory().getNumSnapshots();
    typeName (*panel, "  Lead  ");
    EXPECT_EQ (pattern->displayName, "Lead");
    EXPECT_EQ (panel->getNameLabel().getText(), "Lead");
    EXPECT_EQ (panel->getTypeLabel().getText(), "(" + kindName + ")");
    EXPECT_EQ (main->getUndo().getHistory().getNumSnapshots(), steps + 1);

    // Undo makes the nodes anew and closes the panel; opened again, it shows the node now under the id.
    main->getUndo().undo();
    auto* restored = project().findNode (id);
    ASSERT_NE (restored, nullptr);
    EXPECT_TRUE (restored->displayName.isEmpty());
    EXPECT_EQ (host().getPanel(), nullptr);
    panel = select (restored);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getNode(), restored);
    EXPECT_EQ (panel->getNameLabel().getText(), kindName);
    EXPECT_TRUE (panel->getTypeLabel().getText().isEmpty());

    main->getUndo().redo();
    EXPECT_EQ (project().findNode (id)->displayName, "Lead");
    panel = select (project().findNode (id));
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getNameLabel().getText(), "Lead");

    // Typing the kind name back clears the custom name, again one step.
    typeName (*panel, kindName);
    EXPECT_TRUE (project().findNode (id)->displayName.isEmpty());
    EXPECT_EQ (main->getUndo().getHistory().getNumSnapshots(), steps + 2);
}

TEST_F (MainWindowEditorPanelTest, DeletingTheNodeOrOpeningAProjectLeavesNoPanelBehind)
{
    juce::TemporaryFile saved (".klv");
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (saved.getFile()));

    auto* pattern = add (NodeCatalogue::pattern);
    ASSERT_NE (select (pattern), nullptr);
    main->getNodeDeletion().deleteNode (pattern);
    EXPECT_EQ (host().getPanel(), nullptr);
    EXPECT_FALSE (host().getViewport().isVisible());
    waitForPanelRefresh();

    // Undo brings the node back, not its panel.
    main->getUndo().undo();
    EXPECT_EQ (host().getPanel(), nullptr);

    auto* generator = add (NodeCatalogue::generator);
    const auto generatorId = generator->getId();
    auto* panel = select (generator);
    ASSERT_NE (panel, nullptr);
    typeName (*panel, "Melody");
    ASSERT_TRUE (main->getProjectFiles().loadProject (saved.getFile()));
    EXPECT_EQ (host().getPanel(), nullptr);
    EXPECT_EQ (project().findNode (generatorId), nullptr);
    waitForPanelRefresh();

    // Undoing an add takes the node and its panel away.
    auto* synth = add (quadrelId);
    ASSERT_NE (select (synth), nullptr);
    main->getUndo().undo();
    EXPECT_EQ (host().getPanel(), nullptr);
    waitForPanelRefresh();
}
