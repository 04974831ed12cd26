/*
 * Checks how the canvas puts a node into an existing cable and takes it out again, without a mouse
 * or a window. The fixture holds a pattern and an instrument; each test wires them through the
 * canvas's port drag calls, then asks for an insertion or a lift. Results are read from three
 * places that must agree: the cables on the canvas, the connection lists in the nodes, and the
 * event log of the rig's listener. The hint label shows what the user is told.
 */
#include "CanvasTestSupport.h"
#include "composition/plugins/MixerNode.h"
#include "composition/transformers/TransposeTransformer.h"

using namespace kalvo;
using kalvo::test::GenericNode;

namespace
{
struct InsertionFixture : public ::testing::Test
{
    test::CanvasRig rig;
    CompositionNode& pattern = rig.add (std::make_unique<GenericNode> (NodeType::pattern), 0, 0, "Pattern");
    PluginNode& synth = rig.addInstrument (600, 0, "Synth");

    InsertionFixture() { rig.canvas.setSize (1200, 800); }

    /** Connects through the canvas, as a drag does. */
    void connect (CompositionNode& s, int sp, CompositionNode& t, int tp)
    {
        auto& target = rig.card (t);
        rig.canvas.portDragStarted (&rig.card (s), sp);
        // The port position is relative to the target's card but the drop is given in canvas
        // coordinates, so it has to be converted, or the drag would end somewhere else on the
        // canvas.
        rig.canvas.portDragEnded (&rig.card (s), rig.canvas.getLocalPoint (&target, target.getInputPortPosition (tp)));
    }

    // Finds a cable by the cards at its two ends and ignores the ports. The canvas keeps ownership
    // of the result, and an insertion or a lift removes cables, so look the cable up again
    // afterwards instead of keeping the pointer.
    ConnectionComponent* cableBetween (CompositionNode& s, CompositionNode& t)
    {
        for (const auto& c : rig.canvas.getCables())
            if (c->getSource() == &rig.card (s) && c->getDestination() == &rig.card (t))
                return c.get();

        return nullptr;
    }
};
} // namespace

TEST_F (InsertionFixture, AnInsertedTransformerSitsBetweenTheEndsInOneGesture)
{
    connect (pattern, 0, synth, 0);
    auto& transpose = rig.add (std::make_unique<TransposeTransformer>(), 300, 0, "Transpose");
    auto* cable = cableBetween (pattern, synth);
    ASSERT_NE (cable, nullptr);

    // Planning only answers whether the insertion would work and which ports it would use; the
    // cable is still there for the real insertion below.
    const auto plan = rig.canvas.planCableInsertion (&rig.card (transpose), cable);
    EXPECT_TRUE (plan.possible);
    EXPECT_EQ (plan.inputPort, 0);
    EXPECT_EQ (plan.outputPort, 0);

    // The log is emptied after the wiring, so that "begin" can be expected at index 0 and "end" at
    // the last place: whatever the insertion reports has to fall between the two.
    rig.listener.events.clear();
    ASSERT_TRUE (rig.canvas.insertNodeIntoCable (&rig.card (transpose), cable));

    EXPECT_EQ (rig.listener.events.indexOf ("begin"), 0);
    EXPECT_EQ (rig.listener.events[rig.listener.events.size() - 1], "end");
    EXPECT_EQ (rig.listener.count ("begin"), 1);
    EXPECT_EQ (rig.listener.count ("disconnected Pattern:0 Synth:0"), 1);
    EXPECT_EQ (cableBetween (pattern, synth), nullptr);
    EXPECT_NE (cableBetween (pattern, transpose), nullptr);
    EXPECT_NE (cableBetween (transpose, synth), nullptr);
    ASSERT_EQ (synth.inputConnections.size(), 1u);
    EXPECT_EQ (synth.inputConnections[0].sourceId, transpose.getId());
    EXPECT_EQ (rig.canvas.getHintLabel().getText(), "Inserted Transpose into the cable");
}

TEST_F (InsertionFixture, ANodeOfAnotherTypeCannotGoIntoTheCable)
{
    connect (pattern, 0, synth, 0);
    auto& reverb = rig.addEffect (300, 0, "Reverb", false, false);
    auto* cable = cableBetween (pattern, synth);
    // The pattern's cable carries MIDI and the reverb handles audio, so the plan is refused. The
    // insertion called without heeding the plan must refuse too, and say so in the hint.
    EXPECT_FALSE (rig.canvas.planCableInsertion (&rig.card (reverb), cable).possible);
    EXPECT_FALSE (rig.canvas.insertNodeIntoCable (&rig.card (reverb), cable));
    EXPECT_EQ (rig.canvas.getHintLabel().getText(), "This node can't go into that cable");
    EXPECT_NE (cableBetween (pattern, synth), nullptr);
    // A refusal opens no gesture at all. The log was not cleared here, so this also shows that
    // connecting by a plain port drag reports no "begin".
    EXPECT_EQ (rig.listener.count ("begin"), 0);
}

TEST_F (InsertionFixture, InsertingIntoAMixerCableKeepsTheChannelSettings)
{
    auto& mixer = rig.add (std::make_unique<MixerNode>(), 1000, 0, "Mixer");
    // A channel other than the first is used, so a new cable that fell back to port 0 would be
    // noticed.
    connect (synth, 0, mixer, 3);
    ASSERT_EQ (mixer.inputConnections.size(), 1u);
    ASSERT_EQ (mixer.inputConnections[0].targetPort, 3);

    // Inserting takes the mixer's cable away and puts another on the same port, and the channel
    // must not be reset in between. The two sends get different levels, 0.2 and 0.4, so that a
    // swap of the two would show as well.
    mixer.setChannelName (3, "Keys");
    mixer.setChannelVolumeDb (3, -6.0f);
    mixer.setChannelPan (3, 0.3f);
    mixer.setChannelMuted (3, true);
    mixer.setChannelSoloed (3, true);
    mixer.setChannelSendLevel (3, 0, 0.2f);
    mixer.setChannelSendLevel (3, 1, 0.4f);

    auto& reverb = rig.addEffect (800, 300, "Reverb", false, false);
    ASSERT_TRUE (rig.canvas.insertNodeIntoCable (&rig.card (reverb), cableBetween (synth, mixer)));

    ASSERT_EQ (mixer.inputConnections.size(), 1u);
    EXPECT_EQ (mixer.inputConnections[0].sourceId, reverb.getId());
    EXPECT_EQ (mixer.inputConnections[0].targetPort, 3);

    const auto state = mixer.getChannelState (3);
    EXPECT_EQ (state.name, "Keys");
    EXPECT_FLOAT_EQ (state.volumeDb, -6.0f);
    EXPECT_FLOAT_EQ (state.pan, 0.3f);
    EXPECT_TRUE (state.muted);
    EXPECT_TRUE (state.soloed);
    EXPECT_FLOAT_EQ (state.bfx1Send, 0.2f);
    EXPECT_FLOAT_EQ (state.bfx2Send, 0.4f);
}

TEST_F (InsertionFixture, TheCableUnderANodeIsTheOneNearestItsCentre)
{
    connect (pattern, 0, synth, 0);
    auto& transpose = rig.add (std::make_unique<TransposeTransformer>(), 300, 0, "Transpose");
    // Same column as the other transformer but 500 lower, well away from the cable, so the search
    // must return null and not merely the nearest cable there is.
    auto& far = rig.add (std::make_unique<TransposeTransformer>(), 300, 500, "Far");
    EXPECT_EQ (rig.canvas.findCableUnderNode (&rig.card (transpose)), cableBetween (pattern, synth));
    EXPECT_EQ (rig.canvas.findCableUnderNode (&rig.card (far)), nullptr);
    EXPECT_EQ (rig.canvas.findCableUnderNode (&rig.card (pattern)), nullptr) << "a node is never under its own cable";
}

TEST_F (InsertionFixture, LiftingOutReconnectsTheUpstreamNodeToEveryDestinationInOrder)
{
    auto& transpose = rig.add (std::make_unique<TransposeTransformer>(), 300, 0, "Transpose");
    auto& a = rig.addInstrument (600, 200, "A");
    auto& b = rig.addInstrument (600, 400, "B");
    // The order of these calls matters: the outputs are connected to Synth, A and B in turn, and
    // the lift is expected to reconnect them in that same order.
    connect (pattern, 0, transpose, 0);
    connect (transpose, 0, synth, 0);
    connect (transpose, 0, a, 0);
    connect (transpose, 0, b, 0);

    const auto chain = rig.canvas.getConnectionsOf (&rig.card (transpose));
    EXPECT_EQ (chain.inputs.size(), 1u);
    EXPECT_EQ (chain.outputs.size(), 3u);
    EXPECT_TRUE (chain.singleTypeChain);

    rig.listener.events.clear();
    ASSERT_TRUE (rig.canvas.liftNodeOutOfChain (&rig.card (transpose)));

    const juce::StringArray connected { "connected Pattern Synth", "connected Pattern A", "connected Pattern B" };
    juce::StringArray seen;

    // Matching the start of the text keeps the "disconnected" events out, although they contain
    // the same word.
    for (const auto& e : rig.listener.events)
        if (e.startsWith ("connected"))
            seen.add (e);

    EXPECT_EQ (seen, connected);
    // One cable in and three out are removed, which makes four, and three new ones replace them.
    EXPECT_EQ (rig.listener.count ("disconnected"), 4);
    EXPECT_TRUE (rig.canvas.getConnectionsOf (&rig.card (transpose)).inputs.empty());
    EXPECT_TRUE (rig.canvas.getConnectionsOf (&rig.card (transpose)).outputs.empty());
    EXPECT_TRUE (transpose.outputConnections.empty());
    EXPECT_EQ (rig.listener.events[rig.listener.events.size() - 1], "end");
    EXPECT_EQ (rig.canvas.getHintLabel().getText(), "Lifted Transpose out; the cable is reconnected");
}

TEST_F (InsertionFixture, OnlyASingleTypeChainCanBeLiftedOut)
{
    auto& transpose = rig.add (std::make_unique<TransposeTransformer>(), 300, 0, "Transpose");
    auto& second = rig.add (std::make_unique<GenericNode> (NodeType::pattern), 0, 300, "Second");
    connect (pattern, 0, transpose, 0);
    connect (second, 0, transpose, 0);
    connect (transpose, 0, synth, 0);

    // With two inputs there is no single upstream node to reconnect the output to, so the lift is
    // refused and the three cables stay as they are.
    EXPECT_FALSE (rig.canvas.getConnectionsOf (&rig.card (transpose)).singleTypeChain);
    EXPECT_FALSE (rig.canvas.liftNodeOutOfChain (&rig.card (transpose)));
    EXPECT_EQ (rig.canvas.getHintLabel().getText(), "Only a node with one cable in can be lifted out of a chain");
    EXPECT_EQ (rig.canvas.getCables().size(), 3u);

    // An instrument takes MIDI in and gives audio out: no chain of one type either.
    auto& reverb = rig.addEffect (900, 0, "Reverb", false, false);
    // The synth now has exactly one cable in and one out, so the count of cables cannot be what
    // rules it out; only the differing types can.
    connect (synth, 0, reverb, 0);
    EXPECT_FALSE (rig.canvas.getConnectionsOf (&rig.card (synth)).singleTypeChain);
}
