/*
 * Checks how the canvas judges a cable before it is connected and what a drop then does. One
 * fixture builds a canvas with one node for each situation. Some tests call checkConnection()
 * directly and read whether it allows the cable, the port it moves to, the type and the message.
 * Others go through a whole drag, from portDragStarted() to portDragEnded(), and read the records,
 * cables, hint and highlights left behind.
 */
#include "CanvasTestSupport.h"
#include "ui/canvas/MixerNodeComponent.h"
#include "composition/plugins/MixerNode.h"
#include "composition/patterns/Sequencer.h"
#include "composition/transformers/TransposeTransformer.h"

using namespace kalvo;
using kalvo::test::GenericNode;

namespace
{
// GoogleTest makes a new fixture for each test, so records and channel counts changed in one don't
// reach the next. Members are initialised in the order they are declared, so rig must stay first:
// the references after it are to nodes it creates.
struct PortCheckFixture : public ::testing::Test
{
    test::CanvasRig rig;
    CompositionNode& pattern = rig.add (std::make_unique<GenericNode> (NodeType::pattern), 0, 0, "Pattern");
    CompositionNode& transpose = rig.add (std::make_unique<TransposeTransformer>(), 200, 0, "Transpose");
    PluginNode& synth = rig.addInstrument (400, 0, "Synth");
    // The two flags add a sidechain and a MIDI input. With both, input 0 is audio, 1 the sidechain
    // and 2 MIDI; with MIDI alone, as on the delay, MIDI is input 1.
    PluginNode& compressor = rig.addEffect (600, 0, "Compressor", true, true);
    PluginNode& delay = rig.addEffect (600, 200, "Delay", false, true);
    PluginNode& reverb = rig.addEffect (600, 400, "Reverb", false, false);
    CompositionNode& sequencer = rig.add (std::make_unique<Sequencer>(), 0, 200, "Sequencer");
    PluginNode& voice = rig.addInstrument (400, 200, "Voice");
    CompositionNode& slicer = rig.add (std::make_unique<GenericNode> (NodeType::slicer), 800, 0, "Slicer");
    CompositionNode& waveform = rig.add (std::make_unique<GenericNode> (NodeType::waveform), 800, 200, "Waveform");
    MixerNode& mixer = rig.add (std::make_unique<MixerNode>(), 1000, 0, "Mixer");
    CompositionNode& group = rig.add (std::make_unique<GenericNode> (NodeType::group), 1000, 400, "Group");

    // This type is all that sets voice apart from synth, and the case with control into voice
    // depends on it.
    PortCheckFixture() { voice.internalType = "lirune"; }

    ConnectionCheck check (CompositionNode& s, int sp, CompositionNode& t, int tp)
    {
        return rig.canvas.checkConnection (&rig.card (s), sp, &rig.card (t), tp);
    }

    // Takes channels 0 to channels - 1, one source each and in that order, so the record at index
    // c belongs to channel c. The sources are kept in the fixture and get no card on the canvas.
    void fillMixer (int channels)
    {
        mixer.channelCount = channels;

        for (int c = 0; c < channels; ++c)
        {
            auto source = std::make_unique<GenericNode> (NodeType::audioInput);
            test::record (*source, 0, mixer, c);
            sources.push_back (std::move (source));
        }
    }

    std::vector<std::unique_ptr<GenericNode>> sources;
};
} // namespace

TEST_F (PortCheckFixture, RefusalsComeInTheirOrderWithTheirTexts)
{
    struct Case
    {
        CompositionNode *source, *target;
        int sourcePort, targetPort;
        const char* message;
    };

    // The transformer has one input and the pattern one output, both with index 0, so 1 is just
    // past the end and -1 just before the start. The two type rows use ports that exist, which
    // leaves the types as the reason for refusal.
    const Case cases[] = {
        { &transpose, &transpose, 0, 0, "A node cannot connect to itself" },
        { &pattern, &transpose, 1, 0, "This output is unavailable" },
        { &pattern, &transpose, -1, 0, "This output is unavailable" },
        { &pattern, &transpose, 0, 1, "This input is unavailable" },
        { &pattern, &transpose, 0, -1, "This input is unavailable" },
        { &synth, &transpose, 0, 0, "Audio out cannot connect to MIDI in" },
        { &sequencer, &reverb, 0, 0, "Control out cannot connect to Audio in" },
    };

    for (const auto& c : cases)
    {
        const auto result = check (*c.source, c.sourcePort, *c.target, c.targetPort);
        EXPECT_FALSE (result.allowed) << c.message;
        EXPECT_EQ (result.message, c.message);
    }

    // With no source card the answer is a refusal without text, so there is nothing to show the
    // user.
    const auto nothing = rig.canvas.checkConnection (nullptr, 0, &rig.card (transpose), 0);
    EXPECT_FALSE (nothing.allowed);
    EXPECT_TRUE (nothing.message.isEmpty());
}

TEST_F (PortCheckFixture, PortCorrectionsMoveTheTargetPort)
{
    struct Case
    {
        CompositionNode *source, *target;
        int targetPort, expectedPort, expectedType;
        const char* what;
    };

    // All rows start at output 0, and the port asked for is often not the one returned. MIDI aimed
    // at the compressor's audio input 0 comes back as port 2, its MIDI input, while audio aimed at
    // input 0 of the reverb already fits and stays.
    const Case cases[] = {
        { &pattern, &compressor, 0, 2, portMidi, "MIDI into an effect with a sidechain: its MIDI input" },
        { &pattern, &delay, 0, 1, portMidi, "MIDI into an effect without a sidechain" },
        { &sequencer, &voice, 0, 1, portControl, "control into a node that takes a sequencer" },
        { &synth, &slicer, 0, 1, portAudio, "audio into a Slicer" },
        { &synth, &waveform, 0, 0, portAudio, "audio into a Waveform" },
        { &synth, &reverb, 0, 0, portAudio, "audio into an effect stays" },
        { &pattern, &synth, 0, 0, portMidi, "MIDI into an instrument stays" },
        { &group, &transpose, 0, 0, portMidi, "a group source takes the target's type" },
        { &synth, &group, 0, 0, portAudio, "anything into a group" },
    };

    for (const auto& c : cases)
    {
        const auto result = check (*c.source, 0, *c.target, c.targetPort);
        EXPECT_TRUE (result.allowed) << c.what << ": " << result.message;
        EXPECT_EQ (result.port, c.expectedPort) << c.what;
        EXPECT_EQ (result.portType, c.expectedType) << c.what;
    }
}

TEST_F (PortCheckFixture, MixerChannelsMoveToTheFirstFreeOne)
{
    fillMixer (8);
    // Channel 3 is taken, as are all eight. The answer is port 8, one past the last channel,
    // although the mixer has not grown yet.
    auto result = check (synth, 0, mixer, 3);
    EXPECT_TRUE (result.allowed);
    EXPECT_EQ (result.port, 8);

    // Removing the record at index 5 frees channel 5, since the mixer was filled in order. A cable
    // aimed at the taken channel 3 now goes there instead of to a ninth channel, and one aimed at
    // 5 stays.
    mixer.inputConnections.erase (mixer.inputConnections.begin() + 5);
    EXPECT_EQ (check (synth, 0, mixer, 3).port, 5);
    EXPECT_EQ (check (synth, 0, mixer, 5).port, 5);
}

TEST_F (PortCheckFixture, SixteenTakenChannelsRefuse)
{
    // Sixteen is as far as the mixer grows, so no seventeenth channel is offered as there was a
    // ninth before.
    fillMixer (16);
    const auto result = check (synth, 0, mixer, 3);
    EXPECT_FALSE (result.allowed);
    EXPECT_EQ (result.message, "All 16 mixer channels are connected");
}

TEST_F (PortCheckFixture, TheSamePairOfPortsConnectsOnce)
{
    // The record is already there when the check runs, so the same source, target and both ports
    // meet again.
    test::record (pattern, 0, transpose, 0);
    const auto result = check (pattern, 0, transpose, 0);
    EXPECT_FALSE (result.allowed);
    EXPECT_EQ (result.message, "These ports are already connected");
}

TEST_F (PortCheckFixture, AFullMixerGrowsWhenACableDropsOnATakenChannel)
{
    fillMixer (8);
    auto& mixerCard = rig.card (mixer);
    rig.canvas.portDragStarted (&rig.card (synth), 0);

    // Port positions are relative to their card, while the drag works in canvas coordinates, so
    // the point has to be converted.
    const auto channel3 = rig.canvas.getLocalPoint (&mixerCard, mixerCard.getInputPortPosition (3));
    rig.canvas.portDragged (&rig.card (synth), channel3);
    // The hint counts from 1 and the port from 0: channel 9 here is targetPort 8 below.
    EXPECT_TRUE (rig.canvas.getHintLabel().getText().endsWith ("| audio channel 9"))
        << rig.canvas.getHintLabel().getText();

    rig.canvas.portDragEnded (&rig.card (synth), channel3);
    // Dragging just announces the new channel. The drop raises the count from 8 to 16, which makes
    // port 8 exist before the record uses it.
    EXPECT_EQ (mixer.channelCount, 16);
    ASSERT_FALSE (synth.outputConnections.empty());
    EXPECT_EQ (synth.outputConnections.back().targetPort, 8);
    EXPECT_EQ (rig.listener.count ("connected Synth Mixer"), 1);
}

TEST_F (PortCheckFixture, ANewSidechainSourceReplacesTheOldOne)
{
    auto& first = rig.add (std::make_unique<GenericNode> (NodeType::audioInput), 300, 600, "Kick");
    auto& second = rig.add (std::make_unique<GenericNode> (NodeType::audioInput), 300, 800, "Bass");
    // Input 1 is the sidechain, after the audio input at 0.
    auto& fx = rig.card (compressor);
    const auto sidechain = rig.canvas.getLocalPoint (&fx, fx.getInputPortPosition (1));

    for (auto* source : { &first, &second })
    {
        rig.canvas.portDragStarted (&rig.card (*source), 0);
        rig.canvas.portDragEnded (&rig.card (*source), sidechain);
    }

    // The sidechain takes one source, so the second drop has to remove the first connection
    // everywhere: from the compressor's inputs, from the first source's outputs and from the
    // cables on the canvas.
    ASSERT_EQ (compressor.inputConnections.size(), 1u);
    EXPECT_EQ (compressor.inputConnections[0].sourceId, second.getId());
    EXPECT_EQ (compressor.inputConnections[0].targetPort, 1);
    EXPECT_TRUE (first.outputConnections.empty());
    EXPECT_EQ (rig.canvas.getCables().size(), 1u);
}

TEST_F (PortCheckFixture, HighlightsShowOnlyInputsThatTakeTheCableUnmoved)
{
    rig.canvas.portDragStarted (&rig.card (pattern), 0);
    EXPECT_EQ (rig.card (transpose).getConnectableInputs(), std::vector<int> { 0 });
    // Input 0 would accept the drop too, but by moving it to 2, so it isn't lit. The reverb has no
    // MIDI input, and the pattern can't connect to itself.
    EXPECT_EQ (rig.card (compressor).getConnectableInputs(), std::vector<int> { 2 });
    EXPECT_TRUE (rig.card (reverb).getConnectableInputs().empty());
    EXPECT_TRUE (rig.card (pattern).getConnectableInputs().empty());

    // A drop on the compressor's audio input still lands on its MIDI input.
    auto& fx = rig.card (compressor);
    rig.canvas.portDragEnded (&rig.card (pattern), rig.canvas.getLocalPoint (&fx, fx.getInputPortPosition (0)));
    ASSERT_EQ (compressor.inputConnections.size(), 1u);
    EXPECT_EQ (compressor.inputConnections[0].targetPort, 2);
    EXPECT_TRUE (rig.card (transpose).getConnectableInputs().empty()) << "highlights end with the drag";
}

TEST_F (PortCheckFixture, ReleasingAwayFromAnInputConnectsNothing)
{
    rig.canvas.portDragStarted (&rig.card (pattern), 0);
    // The cable is let go over the card it came from, which is no possible target.
    const auto& own = rig.card (pattern);
    rig.canvas.portDragEnded (&rig.card (pattern), rig.canvas.getLocalPoint (&own, own.getInputPortPosition (0)));
    EXPECT_EQ (rig.canvas.getHintLabel().getText(), "Release on an input port to connect");
    EXPECT_TRUE (pattern.outputConnections.empty());
    // A failed drop must end the drag as well, or the loose cable would go on following the mouse.
    EXPECT_FALSE (rig.canvas.isDraggingCable());
}

TEST_F (PortCheckFixture, ACableDroppedOnAGroupBoxEntersThroughItsInputTerminal)
{
    auto& terminal = rig.add (std::make_unique<GenericNode> (NodeType::groupInput), 0, 600);
    auto& member = rig.add (std::make_unique<GenericNode> (NodeType::transformer), 200, 600);
    terminal.groupId = member.groupId = group.idString;
    // This record gives the terminal a port 0 that leads to a member, so the box has an input to
    // take the cable.
    test::record (terminal, 0, member, 0);
    rig.canvas.refreshGroupVisibility();

    auto& box = rig.card (group);
    rig.canvas.portDragStarted (&rig.card (pattern), 0);
    // The drop is on the middle of the box and not on a port, so the canvas has to pick the input
    // itself.
    rig.canvas.portDragEnded (&rig.card (pattern), box.getBoundsInParent().getCentre().toFloat());

    // The record is stored on the terminal inside the group, while the cable on the canvas ends at
    // the box.
    ASSERT_EQ (terminal.inputConnections.size(), 1u);
    EXPECT_EQ (terminal.inputConnections[0].sourceId, pattern.getId());
    EXPECT_EQ (terminal.inputConnections[0].targetPort, 0);
    ASSERT_EQ (rig.canvas.getGroupCables().size(), 1u);
    EXPECT_EQ (rig.canvas.getGroupCables()[0]->getDestination(), &box);
}

TEST (ConnectionRecords, FirstFreePortSkipsUsedPorts)
{
    const juce::Uuid a, b;
    // The third values are 0, 1 and 3, so with true the first gap is 2. The fourth are 2, 0 and 1,
    // which leave no gap, so with false the answer is 3. They are out of order on purpose of the
    // check: the result may not depend on sorted records.
    const std::vector<Connection> records { { a, b, 0, 2 }, { a, b, 1, 0 }, { a, b, 3, 1 } };
    EXPECT_EQ (NodeCanvas::firstFreePort (records, true), 2);
    EXPECT_EQ (NodeCanvas::firstFreePort (records, false), 3);
    // Without records nothing is taken, and the first port is 0.
    EXPECT_EQ (NodeCanvas::firstFreePort ({}, true), 0);
}
