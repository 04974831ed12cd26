/*
 * Drives the canvas through its selection calls, key presses and card moves, and checks what it
 * reports and what state it is left in. The rig's listener writes each notification as a line of
 * text into events, so a test can compare both the content and the order. Many tests set up a
 * selection, clear that log and only then do the step under test, so that the setup does not show
 * in the result. Keys are turned into command names by a function given to the rig, and the canvas
 * acts on the name.
 */
#include "CanvasTestSupport.h"
#include "support/KeyEvents.h"

using namespace kalvo;
using kalvo::test::GenericNode;

namespace
{
// GoogleTest builds a new fixture for each test, so cards, selection and log start afresh.
struct SelectionFixture : public ::testing::Test
{
    // Stands before a, b and c because members are initialised in the order of declaration, and
    // these three are made by calls on the rig. Backspace is left out of the key map on purpose:
    // the delete test relies on it having no command of its own.
    test::CanvasRig rig {
        [] (const juce::KeyPress& key) -> juce::String
        {
            if (key == juce::KeyPress::deleteKey)
                return "deleteNode";
            if (key == juce::KeyPress ('m'))
                return "toggleMinimap";
            if (key == juce::KeyPress::escapeKey)
                return "exitGroupView";
            if (key == test::x11Key ('p', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier))
                return "findGraphNode";
            // An empty name means that no command is bound, and the canvas then reports the key as
            // not used.
            return {};
        }
    };
    CompositionNode& a = rig.add (std::make_unique<GenericNode> (NodeType::pattern), 0, 0, "A");
    CompositionNode& b = rig.add (std::make_unique<GenericNode> (NodeType::transformer), 300, 0, "B");
    CompositionNode& c = rig.add (std::make_unique<GenericNode> (NodeType::transformer), 600, 0, "C");
};
} // namespace

TEST_F (SelectionFixture, SelectOnlyTellsTheOwnerAndNullTellsNobody)
{
    rig.canvas.selectOnly (&rig.card (a));
    rig.canvas.selectOnly (&rig.card (b));
    EXPECT_EQ (rig.listener.events, juce::StringArray ({ "selected A", "selected B" }));
    EXPECT_FALSE (rig.card (a).isSelected());
    EXPECT_TRUE (rig.card (b).isSelected());

    // Null empties the selection without adding a line to the log, which is why the count stays at
    // 2.
    rig.canvas.selectOnly (nullptr);
    EXPECT_EQ (rig.listener.events.size(), 2);
    EXPECT_TRUE (rig.canvas.getSelection().empty());
    EXPECT_EQ (rig.canvas.getPrimarySelection(), nullptr);
}

TEST_F (SelectionFixture, RemovingTheLastSelectedComponentClearsAndANonPrimaryIsSilent)
{
    // Cleared after both cards are in, so the log holds only what the removals cause: nothing
    // while B is still selected, then "cleared" once the last one goes.
    rig.canvas.addToSelection (&rig.card (a));
    rig.canvas.addToSelection (&rig.card (b));
    rig.listener.events.clear();

    rig.canvas.removeFromSelection (&rig.card (a));
    EXPECT_TRUE (rig.listener.events.isEmpty());

    rig.canvas.removeFromSelection (&rig.card (b));
    EXPECT_EQ (rig.listener.events, juce::StringArray { "cleared" });

    rig.canvas.clearSelection();
    // The log was not emptied in between: the first entry comes from removing B, the second from
    // clearing a selection that was already empty.
    EXPECT_EQ (rig.listener.events, juce::StringArray ({ "cleared", "cleared" })) << "also when already empty";
}

TEST_F (SelectionFixture, CablesDimUnlessTheyTouchTheSelection)
{
    test::record (a, 0, b, 0);
    test::record (b, 0, c, 0);
    rig.canvas.addConnection (&rig.card (a), &rig.card (b), 0, 0);
    rig.canvas.addConnection (&rig.card (b), &rig.card (c), 0, 0);
    // The cables are listed in the order they were added. The references stay good because no
    // cable is removed in this test.
    const auto& ab = *rig.canvas.getCables()[0];
    const auto& bc = *rig.canvas.getCables()[1];

    rig.canvas.selectOnly (&rig.card (a));
    // With A selected, A to B touches the selection and B to C does not, though both know that
    // there is one. That pair of flags tells a dimmed cable from one drawn as usual with nothing
    // selected.
    EXPECT_TRUE (ab.getAnySelection() && ab.getTouchesSelection());
    EXPECT_TRUE (bc.getAnySelection() && ! bc.getTouchesSelection());
    EXPECT_TRUE (rig.canvas.getZoomPill().getButton (NodeCanvas::ZoomPill::fitSelectionButton).isEnabled());

    rig.canvas.clearSelection();
    EXPECT_FALSE (ab.getAnySelection());
    EXPECT_FALSE (rig.canvas.getZoomPill().getButton (NodeCanvas::ZoomPill::fitSelectionButton).isEnabled());
}

TEST_F (SelectionFixture, DeleteAsksForEverySelectedNode)
{
    rig.canvas.addToSelection (&rig.card (a));
    rig.canvas.addToSelection (&rig.card (c));
    rig.listener.events.clear();

    EXPECT_TRUE (rig.canvas.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    // Two cards are bracketed by begin and end. The single card further down is logged as "delete
    // B" alone, without the brackets.
    EXPECT_EQ (rig.listener.events, juce::StringArray ({ "begin", "delete A", "delete C", "end" })) << "one undo step";

    rig.canvas.clearSelection();
    EXPECT_FALSE (rig.canvas.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey))) << "nothing selected";

    rig.canvas.selectOnly (&rig.card (b));
    rig.listener.events.clear();
    // Backspace has no entry in the fixture's key map, so it falls back to the command that Delete
    // is bound to.
    EXPECT_TRUE (rig.canvas.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (rig.listener.events, juce::StringArray { "delete B" });
}

TEST (CanvasKeys, BackspaceWithoutABindingOfItsOwnDoesWhatDeleteIsBoundTo)
{
    // used is the expected result of keyPressed(), and events is the expected log, joined with
    // commas.
    struct Case
    {
        const char* name;
        const char* deleteCommand;
        const char* backspaceCommand;
        bool used;
        const char* events;
    };

    // The first three rows leave Backspace unbound, so it follows Delete: it deletes, toggles the
    // minimap or does nothing. In the last row its own command wins although Delete is bound to
    // deletion.
    const Case cases[] = {
        { "Delete deletes", "deleteNode", "", true, "delete A" },
        { "Delete rebound", "toggleMinimap", "", true, "" },
        { "Delete unbound", "", "", false, "" },
        { "Backspace bound itself", "deleteNode", "toggleMinimap", true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::CanvasRig rig { [&c] (const juce::KeyPress& key) -> juce::String
                              {
                                  if (key == juce::KeyPress::deleteKey)
                                      return c.deleteCommand;
                                  return key == juce::KeyPress::backspaceKey ? c.backspaceCommand : "";
                              } };
        auto& a = rig.add (std::make_unique<GenericNode> (NodeType::pattern), 0, 0, "A");
        rig.canvas.selectOnly (&rig.card (a));
        rig.listener.events.clear();
        const auto minimapShown = rig.canvas.isMinimapVisible();

        EXPECT_EQ (rig.canvas.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)), c.used);
        EXPECT_EQ (rig.listener.events.joinIntoString (","), c.events);
        // The minimap has to change just where the key was used but nothing was logged, which is
        // rows two and four. Row one logs a deletion, and in row three the key is not used at all.
        EXPECT_EQ (rig.canvas.isMinimapVisible() != minimapShown, juce::String (c.events).isEmpty() && c.used);
    }
}

TEST_F (SelectionFixture, CanvasKeysRunTheirCommandsAndLeaveTheRest)
{
    // Escape is bound, but its command finds no group view to leave, so the key counts as unused
    // and can go on to others.
    EXPECT_FALSE (rig.canvas.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "no group to leave";
    EXPECT_TRUE (rig.canvas.keyPressed (test::x11Key ('m')));
    EXPECT_FALSE (rig.canvas.isMinimapVisible());
    EXPECT_FALSE (rig.canvas.keyPressed (test::x11Key ('x')));

    std::vector<bool> paletteRequests;
    // The callback refers to a local vector while the canvas outlives the test body, so nothing
    // may request the palette after this function ends. The value true is what findGraphNode
    // passes.
    rig.canvas.onNodePaletteRequested = [&paletteRequests] (bool find) { paletteRequests.push_back (find); };
    EXPECT_TRUE (rig.canvas.keyPressed (
        test::x11Key ('p', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ (paletteRequests, std::vector<bool> { true });
}

TEST_F (SelectionFixture, EscapeDuringACableDragOnlyCancelsTheDrag)
{
    auto& group = rig.add (std::make_unique<GenericNode> (NodeType::group), 0, 300, "G");
    // The group view is entered so that Escape has two things it could end. The first press has to
    // stop at the drag and keep the group; only the second leaves it.
    rig.canvas.enterGroupView (group.idString);
    rig.canvas.portDragStarted (&rig.card (a), 0);
    ASSERT_TRUE (rig.canvas.isDraggingCable());

    EXPECT_TRUE (rig.canvas.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (rig.canvas.isDraggingCable());
    EXPECT_EQ (rig.canvas.getCurrentGroupId(), group.idString);

    EXPECT_TRUE (rig.canvas.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (rig.canvas.getCurrentGroupId().isEmpty());
}

TEST_F (SelectionFixture, MovingAGroupBoxMovesItsMembers)
{
    auto& group = rig.add (std::make_unique<GenericNode> (NodeType::group), 100, 400, "G");
    // Membership is nothing more than the group's id stored in the node. A keeps its own and so
    // has to stay where it is.
    b.groupId = c.groupId = group.idString;
    rig.canvas.refreshGroupVisibility();

    auto& box = rig.card (group);
    box.setTopLeftPosition (box.getPosition() + juce::Point<int> (50, -20));
    // setTopLeftPosition() moves only the box on screen; this call carries the step over to the
    // nodes. The step is (50, -20): the group goes from 100 to 150, B from (300, 0) to (350, -20)
    // and C from 600 to 650.
    rig.canvas.nodeMoved (&box);

    EXPECT_FLOAT_EQ (group.posX, 150.0f);
    EXPECT_FLOAT_EQ (b.posX, 350.0f);
    EXPECT_FLOAT_EQ (b.posY, -20.0f);
    EXPECT_FLOAT_EQ (c.posX, 650.0f);
    EXPECT_FLOAT_EQ (a.posX, 0.0f);
}

TEST_F (SelectionFixture, FindNodeAtAllowsEightPixelsAndPrefersTheFirstCard)
{
    auto& over = rig.add (std::make_unique<GenericNode> (NodeType::transformer), 20, 20, "Over");
    const auto bounds = rig.card (a).getBoundsInParent();
    // This point lies on both cards, as Over starts at (20, 20). The one added first is returned.
    EXPECT_EQ (rig.canvas.findNodeAt ({ 30.0f, 30.0f }), &rig.card (a));
    // Eight pixels outside the left edge still hits and nine does not, so the margin includes its
    // limit.
    EXPECT_EQ (rig.canvas.findNodeAt ({ (float) bounds.getX() - 8.0f, 10.0f }), &rig.card (a));
    EXPECT_EQ (rig.canvas.findNodeAt ({ (float) bounds.getX() - 9.0f, 10.0f }), nullptr);
    juce::ignoreUnused (over);
}

TEST_F (SelectionFixture, RemovingACardRemovesItsCablesAndSelection)
{
    test::record (a, 0, b, 0);
    rig.canvas.addConnection (&rig.card (a), &rig.card (b), 0, 0);
    rig.canvas.selectOnly (&rig.card (b));
    rig.listener.events.clear();

    // Takes away the card, not the node, so b can still be used for the lookup below. The selected
    // card goes without any notification, unlike a removal through removeFromSelection().
    rig.canvas.removeNodeComponent (&b);
    EXPECT_EQ (rig.canvas.findNodeComponent (&b), nullptr);
    EXPECT_TRUE (rig.canvas.getCables().empty());
    EXPECT_EQ (rig.canvas.getPrimarySelection(), nullptr);
    EXPECT_TRUE (rig.listener.events.isEmpty());
}

TEST_F (SelectionFixture, APlayheadNodeGetsNoCard)
{
    // The node is added like the others but gets no card, so the canvas still counts the three of
    // the fixture.
    auto& playhead = rig.add (std::make_unique<GenericNode> (NodeType::playhead), 0, 0);
    EXPECT_EQ (rig.canvas.findNodeComponent (&playhead), nullptr);
    EXPECT_EQ (rig.canvas.getNodeComponents().size(), 3u);
}

TEST_F (SelectionFixture, TheAccessibleDescriptionCountsTheCards)
{
    // Made once and asked again after the removals, so the description has to be worked out on
    // each request and not stored when the handler is built. One card left also checks the
    // singular.
    auto handler = rig.canvas.createAccessibilityHandler();
    EXPECT_EQ (handler->getTitle(), "Composition Canvas");
    EXPECT_EQ (handler->getDescription(), "3 nodes");
    rig.canvas.removeNodeComponent (&b);
    rig.canvas.removeNodeComponent (&c);
    EXPECT_EQ (handler->getDescription(), "1 node");
}
