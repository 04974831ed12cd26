/*
 * Drives the canvas with mouse, wheel and key events sent through a real window peer, so that JUCE
 * itself picks the component that gets them. Tests place nodes, work out where ports, cards and
 * cables lie in canvas coordinates, and drag between those points. They then check the cards and
 * cables, the nodes' connection lists and the listener's log, and in some cases play the project
 * to see whether notes arrive. Without a display the tests are skipped.
 */
#include "CanvasTestSupport.h"
#include "UiTestHelpers.h"
#include "composition/io/MidiSplitterNode.h"
#include "composition/patterns/Pattern.h"
#include "composition/sampling/Waveform.h"
#include "composition/transformers/TransposeTransformer.h"

using namespace kalvo;
using kalvo::test::GenericNode;

namespace
{

/** The canvas in a window of its own; the mouse reaches it through the window's peer,
    as it does from the display: hit tests, child components and drag tracking included. */
struct GestureFixture : public ::testing::Test
{
    // Maps the delete key to the command "deleteNode" and any other key to an empty string, so the
    // test of deletion can send a plain key press.
    test::CanvasRig rig { [] (const juce::KeyPress& key) -> juce::String
                          { return key == juce::KeyPress::deleteKey ? "deleteNode" : juce::String(); } };
    juce::ComponentPeer* peer = nullptr;
    // A clock of the fixture's own, in milliseconds, moved on with each event so that timestamps
    // rise steadily whatever the speed of the machine.
    juce::int64 time = 1000;

    void SetUp() override
    {
        if (! test::haveDisplay())
            GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

        test::ignoreXErrorsAsTheApplicationDoes();
        rig.canvas.setBounds (0, 0, 1200, 800);
        // With a title bar: a bare X server lacks the atoms JUCE sets on undecorated windows.
        rig.canvas.addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar
                                 | juce::ComponentPeer::windowHasDropShadow);
        rig.canvas.setVisible (true);
        peer = rig.canvas.getPeer();
        ASSERT_NE (peer, nullptr);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp skipped or failed, and then there may be no
        // peer to send events to.
        if (peer != nullptr)
        {
            // An event without buttons in the far corner releases whatever a test that stopped
            // early still held down, and takes the mouse off the cards. The current modifiers are
            // static in JUCE, so they are cleared as well, or they would carry over into the next
            // test.
            mouse ({ 1190.0f, 790.0f }, {});
            juce::ModifierKeys::currentModifiers = {};
            rig.canvas.removeFromDesktop();
        }
    }

    // Sends one state of the mouse: JUCE derives press, drag, release or plain move from how the
    // button flags differ from those of the previous call. The canvas is itself the window's
    // component, so canvas coordinates can be passed as they are.
    void mouse (juce::Point<float> at, juce::ModifierKeys mods)
    {
        // JUCE takes the keys from the current modifiers, which a real X event would have set.
        juce::ModifierKeys::currentModifiers = mods;
        time += 20;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    /** Press, move in steps and release with the left button (and any modifier keys). */
    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys keys = {})
    {
        const auto down = keys.withFlags (juce::ModifierKeys::leftButtonModifier);
        // Moving there first with no button down lets JUCE find the component under the mouse
        // before the press arrives.
        mouse (from, keys);
        mouse (from, down);

        // Eight steps give the canvas real drag events between press and release, the last one
        // exactly at the target: from 260 to 720 the mouse moves 57.5 at a time. With equal ends
        // nothing moves, and the call amounts to a click.
        for (int i = 1; i <= 8; ++i)
            mouse (from + (to - from) * ((float) i / 8.0f), down);

        // The button flag is gone but the keys are still held, so a drop that depends on Ctrl sees
        // it at the moment of release.
        mouse (to, keys);
    }

    void wheel (juce::Point<float> at, float deltaY)
    {
        // The braces zero the remaining fields, so the event has no sideways movement and none of
        // its flags set.
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        time += 20;
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, time, details);
    }

    // Port positions are relative to the card. Converting them through the component tree gives
    // the canvas point a mouse would have to hit, with the current view taken into account.
    juce::Point<float> outputOf (CompositionNode& n, int port = 0)
    {
        auto& card = rig.card (n);
        return rig.canvas.getLocalPoint (&card, card.getOutputPortPosition (port));
    }

    juce::Point<float> inputOf (CompositionNode& n, int port = 0)
    {
        auto& card = rig.card (n);
        return rig.canvas.getLocalPoint (&card, card.getInputPortPosition (port));
    }

    std::unique_ptr<Pattern> makePattern()
    {
        auto p = std::make_unique<Pattern>();
        p->addNote ({ 0.0, 1.0, 60 });
        return p;
    }
};
} // namespace

TEST_F (GestureFixture, DraggingFromAnOutputToAnInputConnectsAndTheProjectWiresIt)
{
    auto& pattern = rig.add (makePattern(), 100, 100, "Lead");
    auto& synth = rig.addInstrument (500, 150, "Synth");

    drag (outputOf (pattern), inputOf (synth));

    ASSERT_EQ (pattern.outputConnections.size(), 1u);
    EXPECT_EQ (pattern.outputConnections[0].targetId, synth.getId());
    EXPECT_EQ (synth.inputConnections.size(), 1u);
    EXPECT_EQ (rig.canvas.getCables().size(), 1u);
    EXPECT_EQ (rig.listener.count ("connected Lead Synth"), 1);
    EXPECT_FALSE (rig.canvas.isDraggingCable());

    // The project wired it: playing, the pattern's notes reach the instrument.
    EXPECT_EQ (synth.getActivityCount(), 0);
    // Activity is counted only while notes arrive, so it must be 0 before playback and above 0
    // after 600 ms. That proves the project routes the notes, which a cable drawn on the canvas
    // alone would not.
    rig.project().startPlayback();
    rig.projectRig.advanceMs (600);
    rig.project().stopPlayback();
    EXPECT_GT (synth.getActivityCount(), 0);
}

TEST_F (GestureFixture, ARefusedDragLeavesNothingAndSaysWhy)
{
    auto& synth = rig.addInstrument (100, 100, "Synth");
    auto& transpose = rig.add (std::make_unique<TransposeTransformer>(), 500, 100, "Transpose");

    // The synth gives audio and the transformer takes MIDI, so the types clash. Neither node, nor
    // the canvas, nor the log may keep a trace of the attempt.
    drag (outputOf (synth), inputOf (transpose));

    EXPECT_TRUE (synth.outputConnections.empty());
    EXPECT_TRUE (transpose.inputConnections.empty());
    EXPECT_TRUE (rig.canvas.getCables().empty());
    EXPECT_EQ (rig.listener.count ("connected"), 0);
    EXPECT_EQ (rig.canvas.getHintLabel().getText(), "Audio out cannot connect to MIDI in");
    EXPECT_TRUE (rig.canvas.getHintLabel().isVisible());
    EXPECT_FALSE (rig.canvas.isDraggingCable());
}

TEST_F (GestureFixture, DraggingTheBackgroundDrawsAMarqueeThatSelects)
{
    auto& a = rig.add (std::make_unique<GenericNode> (NodeType::transformer), 300, 300, "A");
    auto& b = rig.add (std::make_unique<GenericNode> (NodeType::transformer), 500, 320, "B");
    auto& c = rig.add (std::make_unique<GenericNode> (NodeType::transformer), 900, 500, "C");

    // The rectangle spans 260 to 720 across and 260 to 500 down. A and B lie in it, while C starts
    // at x = 900 and stays out.
    drag ({ 260.0f, 260.0f }, { 720.0f, 500.0f });

    EXPECT_TRUE (rig.card (a).isSelected());
    EXPECT_TRUE (rig.card (b).isSelected());
    EXPECT_FALSE (rig.card (c).isSelected());
    // The card selected last becomes the primary one, which matches the order of the events below.
    EXPECT_EQ (rig.canvas.getPrimarySelection(), &rig.card (b));
    EXPECT_EQ (rig.listener.events, juce::StringArray ({ "cleared", "selected A", "selected B" }));

    // A click on the background clears it again.
    rig.listener.events.clear();
    drag ({ 900.0f, 100.0f }, { 900.0f, 100.0f });
    EXPECT_TRUE (rig.canvas.getSelection().empty());
    EXPECT_EQ (rig.listener.events, juce::StringArray { "cleared" });
}

TEST_F (GestureFixture, TheWheelZoomsAroundTheMouse)
{
    rig.canvas.setView ({ 40.0f, -30.0f }, 1.0f);
    const juce::Point<float> mousePoint (700.0f, 420.0f);
    // With the view at (40, -30) and zoom 1 the mouse is over the world point (660, 450). Zooming
    // has to shift the view as well, so that this point stays under the mouse.
    const auto worldBefore = rig.canvas.screenToWorld (mousePoint);

    wheel (mousePoint, 0.5f);
    EXPECT_NEAR (rig.canvas.getZoom(), 1.05f, 1e-4f);
    const auto worldAfter = rig.canvas.screenToWorld (mousePoint);
    EXPECT_NEAR (worldAfter.x, worldBefore.x, 1e-3f);
    EXPECT_NEAR (worldAfter.y, worldBefore.y, 1e-3f);

    // A hundred full notches out are far more than needed to reach the lower limit, so the result
    // shows that the zoom stops at 0.25.
    for (int i = 0; i < 100; ++i)
        wheel (mousePoint, -1.0f);

    EXPECT_FLOAT_EQ (rig.canvas.getZoom(), 0.25f);
}

TEST_F (GestureFixture, DraggingACardMovesItsNodeAndTellsTheOwnerOnce)
{
    auto& node = rig.add (std::make_unique<GenericNode> (NodeType::transformer), 100, 100, "Mover");
    // At zoom 2 a drag of (100, 40) on the screen is only (50, 20) in the world, which takes the
    // node from (100, 100) to (150, 120). Positions that ignored the zoom would end at (200, 140).
    rig.canvas.setZoom (2.0f, {});
    auto& card = rig.card (node);
    const auto grab = rig.canvas.getLocalPoint (&card, juce::Point<float> (70.0f, 60.0f));

    drag (grab, grab + juce::Point<float> (100.0f, 40.0f));

    EXPECT_NEAR (node.posX, 150.0f, 1.0f);
    EXPECT_NEAR (node.posY, 120.0f, 1.0f);
    // The drag goes through eight moves, yet the owner hears of one edit, so a single drag does
    // not flood it with changes.
    EXPECT_EQ (rig.listener.count ("edited Mover"), 1);
    EXPECT_TRUE (card.isSelected());
}

TEST_F (GestureFixture, DeleteRemovesTheSelection)
{
    auto& a = rig.add (std::make_unique<GenericNode> (NodeType::transformer), 300, 300, "A");
    auto& b = rig.add (std::make_unique<GenericNode> (NodeType::transformer), 500, 300, "B");
    auto& keep = rig.add (std::make_unique<GenericNode> (NodeType::transformer), 800, 600, "Keep");
    test::record (a, 0, b, 0);
    rig.canvas.addConnection (&rig.card (a), &rig.card (b), 0, 0);

    // The owner's side: the node goes from the canvas and the project.
    rig.listener.onDelete = [this] (CompositionNode* n)
    {
        // The card goes first because it still points to its node; the other way round it would be
        // left for a moment with a node the project has already let go.
        rig.canvas.removeNodeComponent (n);
        rig.project().removeNode (n);
    };

    drag ({ 260.0f, 260.0f }, { 680.0f, 450.0f });
    ASSERT_EQ (rig.canvas.getSelection().size(), 2u);

    // A key press sent to the peer goes to the component with the keyboard focus, so the canvas
    // must have it before the key is sent.
    rig.canvas.grabKeyboardFocus();
    ASSERT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::deleteKey)));

    EXPECT_EQ (rig.canvas.getNodeComponents().size(), 1u);
    EXPECT_EQ (rig.canvas.getNodeComponents()[0]->getNode(), &keep);
    // The cable between A and B has to disappear along with its ends, although nothing here
    // removes it by name.
    EXPECT_TRUE (rig.canvas.getCables().empty());
    EXPECT_EQ (rig.project().getNodes().size(), 1u);
}

TEST_F (GestureFixture, ARightClickOnACableDisconnectsIt)
{
    auto& pattern = rig.add (makePattern(), 100, 100, "Lead");
    auto& synth = rig.addInstrument (600, 300, "Synth");
    drag (outputOf (pattern), inputOf (synth));
    ASSERT_EQ (rig.canvas.getCables().size(), 1u);

    const auto& cable = *rig.canvas.getCables()[0];
    // The point is worked out and copied before the click, because the click removes the cable and
    // leaves the reference above dangling.
    const auto middle = rig.canvas.getLocalPoint (&cable, cable.pointAlongCable (0.5f));
    mouse (middle, {});
    // The button goes down and up on one spot, with no movement in between, so this is a click and
    // not a drag.
    mouse (middle, juce::ModifierKeys::rightButtonModifier);
    mouse (middle, {});

    EXPECT_TRUE (rig.canvas.getCables().empty());
    EXPECT_EQ (rig.listener.count ("disconnected Lead:0 Synth:0"), 1);
    EXPECT_TRUE (pattern.outputConnections.empty()) << "the owner's handler unwired it";
}

TEST_F (GestureFixture, CtrlDroppingACardOnACableInsertsIt)
{
    auto& pattern = rig.add (makePattern(), 100, 200, "Lead");
    auto& synth = rig.addInstrument (800, 200, "Synth");
    auto& transpose = rig.add (std::make_unique<TransposeTransformer>(), 400, 500, "Transpose");
    drag (outputOf (pattern), inputOf (synth));
    // Drops the events of the wiring, so that the single "begin" and "end" below belong to the
    // Ctrl drag alone.
    rig.listener.events.clear();

    const auto& cable = *rig.canvas.getCables()[0];
    const auto onCable = rig.canvas.getLocalPoint (&cable, cable.pointAlongCable (0.5f));
    auto& card = rig.card (transpose);
    const auto grab = rig.canvas.getLocalPoint (&card, juce::Point<float> (70.0f, 60.0f));
    // The card is grabbed away from its centre, but its centre is what should land on the cable.
    // Moving by the distance from centre to cable does that wherever the card is held; the mouse
    // itself ends beside the cable's middle.
    const auto cardCentre = card.getBoundsInParent().getCentre().toFloat();

    drag (grab, grab + (onCable - cardCentre), juce::ModifierKeys::ctrlModifier);

    ASSERT_EQ (synth.inputConnections.size(), 1u) << rig.listener.events.joinIntoString (", ");
    EXPECT_EQ (synth.inputConnections[0].sourceId, transpose.getId()) << rig.listener.events.joinIntoString (", ");
    ASSERT_EQ (transpose.inputConnections.size(), 1u);
    EXPECT_EQ (transpose.inputConnections[0].sourceId, pattern.getId());
    // Moving the card and rewiring its cables are one gesture for the owner, not two.
    EXPECT_EQ (rig.listener.count ("begin"), 1);
    EXPECT_EQ (rig.listener.count ("end"), 1);
}

TEST_F (GestureFixture, EachLaneOfAPerLaneWaveformTakesACableOfItsOwn)
{
    auto& loop = rig.add (std::make_unique<Waveform>(), 100, 100, "Loop");
    auto& first = rig.addEffect (600, 60, "First", false, false);
    auto& last = rig.addEffect (600, 360, "Last", false, false);
    loop.outputRouting = 1; // the editor's "Per-Lane"
    // The routing was set on the node directly, so the card learns of it only at the next frame.
    // Without this tick the port for the fourth lane would not be there to drag from.
    rig.canvas.tickFrame (1.0);

    drag (outputOf (loop, 0), inputOf (first));
    // Port 3 is the fourth lane, counted from 0. Using the first and the last of the two ends
    // shows that the port under the mouse is recorded, not simply the next free one.
    drag (outputOf (loop, 3), inputOf (last));

    EXPECT_FLOAT_EQ (loop.posX, 100.0f) << "the drags started cables, not a move of the card";
    ASSERT_EQ (loop.outputConnections.size(), 2u) << rig.listener.events.joinIntoString (", ");
    EXPECT_EQ (loop.outputConnections[0].targetId, first.getId());
    EXPECT_EQ (loop.outputConnections[0].sourcePort, 0);
    EXPECT_EQ (loop.outputConnections[1].targetId, last.getId());
    EXPECT_EQ (loop.outputConnections[1].sourcePort, 3);
    EXPECT_EQ (rig.canvas.getCables().size(), 2u);
}

/** Output port (0-based) of a splitter dragged to an instrument; the port next above it goes to another. */
class SplitterGestureFixture : public GestureFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P (SplitterGestureFixture, EveryOutputOfASplitterTakesACableThatCarriesItsChannel)
{
    const auto port = GetParam();
    auto pattern = std::make_unique<Pattern>();
    // Channels count from 1 and ports from 0, so port 7 needs a note on channel 8.
    pattern->addNote ({ 0.0, 1.0, 60, 0.8f, port + 1 });
    auto& source = rig.add (std::move (pattern), 40, 100, "Lead");
    auto& splitter = rig.add (std::make_unique<MidiSplitterNode>(), 300, 40, "Split");
    auto& wanted = rig.addInstrument (700, 100, "Wanted");
    auto& neighbour = rig.addInstrument (700, 450, "Neighbour");

    // The editor's "Outputs" choice; the card follows at the next frame.
    splitter.setNumPorts (MidiSplitterNode::maxPorts);
    rig.canvas.tickFrame (1.0);
    EXPECT_EQ (rig.card (splitter).getNumOutputs(), MidiSplitterNode::maxPorts);
    // The card grows by 24 for each port plus 20 in all, so that each port has a spot of its own
    // to be hit by the mouse.
    EXPECT_EQ (rig.card (splitter).getHeight(), 24 * MidiSplitterNode::maxPorts + 20);

    drag (outputOf (source), inputOf (splitter));
    drag (outputOf (splitter, port), inputOf (wanted));
    // The port just above the wanted one is wired as well, so that a hit or a channel that is off
    // by one would show up at the neighbour.
    drag (outputOf (splitter, port - 1), inputOf (neighbour));

    EXPECT_FLOAT_EQ (splitter.posX, 300.0f) << "the drags started cables, not a move of the card";
    ASSERT_EQ (splitter.outputConnections.size(), 2u) << rig.listener.events.joinIntoString (", ");
    EXPECT_EQ (splitter.outputConnections[0].targetId, wanted.getId());
    EXPECT_EQ (splitter.outputConnections[0].sourcePort, port);
    EXPECT_EQ (splitter.outputConnections[1].targetId, neighbour.getId());
    EXPECT_EQ (splitter.outputConnections[1].sourcePort, port - 1);
    // One cable into the splitter and two out of it.
    EXPECT_EQ (rig.canvas.getCables().size(), 3u);

    // Playing, the note on the port's channel reaches only the instrument on that port.
    rig.project().startPlayback();
    rig.projectRig.advanceMs (600);
    rig.project().stopPlayback();
    EXPECT_GT (wanted.getActivityCount(), 0);
    EXPECT_EQ (neighbour.getActivityCount(), 0);
}

// The ports must be 1 or higher, since the test also drags from port - 1. The suffix counts from
// 1, so port 7 runs as "Output8".
INSTANTIATE_TEST_SUITE_P (Outputs, SplitterGestureFixture, ::testing::Values (1, 7, 15),
                          [] (const auto& info) { return "Output" + std::to_string (info.param + 1); });
