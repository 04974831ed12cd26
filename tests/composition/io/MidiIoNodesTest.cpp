/*
 * Exercises the small input, output, routing and grouping nodes through their public calls and
 * compares getters or collected text. The persistence tests share one pattern: take a tree from
 * saveState(), overwrite or add properties, hand it to loadState(), and see what was clamped,
 * skipped or defaulted. The gain test also needs an engine, because it reads the result back from
 * a real track. The last test goes through NodeFactory twice per kind, first from a bare type code
 * and then from the node's own saved tree.
 */
#include "composition/io/AudioInputNode.h"
#include "composition/nodes/GroupNode.h"
#include "composition/io/MidiCCOutNode.h"
#include "composition/io/MidiInputNode.h"
#include "composition/io/MidiSplitterNode.h"
#include "composition/nodes/NodeFactory.h"
#include "support/EngineTestHelpers.h"
#include "support/MidiTestHelpers.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

/** A CC output node whose messages are collected. */
struct CollectingCCOut
{
    CollectingCCOut()
    {
        // The lambda captures this, so the collector has to stay where it was built; the tests
        // keep it as a local.
        node.setMidiCallback ([this] (const juce::MidiMessage& m) { sent.add (test::describe (m)); });
    }

    MidiCCOutNode node;
    juce::StringArray sent;
};

TEST (MidiCCOutNode, SendsTheRoundedEffectiveValueWhenItChanges)
{
    CollectingCCOut cc;
    cc.node.setCCNumber (11);
    cc.node.setChannel (3);
    cc.node.setValue (64.5f);

    cc.node.advance (0.01);
    cc.node.advance (0.01); // unchanged: nothing
    // A modulation of 100 on a base of 64.5 ends at 127, the highest controller value, so the
    // limit applies to the modulated value and not just to the base.
    cc.node.setParameterModulation ("value", 100.0f);
    cc.node.advance (0.01);
    // reset() forgets the last sent value but keeps the modulation: the third message is 127
    // again, not the base's 65.
    cc.node.reset();
    cc.node.advance (0.01); // after reset the same value once more

    EXPECT_EQ (cc.sent.joinIntoString (","), "cc 3 11 65,cc 3 11 127,cc 3 11 127");
    // Four advances but three messages, so the unchanged one isn't counted.
    EXPECT_EQ (cc.node.getActivityCount(), 3);
}

TEST (MidiCCOutNode, SendsOnEveryAdvanceWhenContinuousAndNothingWithoutACallback)
{
    CollectingCCOut cc;
    cc.node.setSendContinuously (true);
    cc.node.advance (0.01);
    cc.node.advance (0.01);
    EXPECT_EQ (cc.sent.size(), 2);

    MidiCCOutNode silent;
    silent.advance (0.01);
    // Activity counts messages handed to a callback, not advances.
    EXPECT_EQ (silent.getActivityCount(), 0);
}

TEST (MidiCCOutNode, LoadsClampedSettingsIntoTheParameter)
{
    auto state = MidiCCOutNode().saveState();
    state.setProperty ("ccNumber", 300, nullptr);
    state.setProperty ("channel", 0, nullptr);
    state.setProperty ("value", 500.0, nullptr);

    MidiCCOutNode node;
    node.loadState (state);
    EXPECT_EQ (node.getCCNumber(), 127);
    // Channels run from 1 here, so a stored 0 becomes 1. It does not mean "every channel", as it
    // does for MidiInputNode and the splitter.
    EXPECT_EQ (node.getChannel(), 1);
    EXPECT_FLOAT_EQ (node.getValue(), 127.0f);
    // Modulation works through the named parameter, so a loaded value has to arrive there as well
    // as in the getter.
    EXPECT_FLOAT_EQ (node.findParameter ("value")->getValue(), 127.0f);
    EXPECT_EQ (node.name, "CC Out");
    EXPECT_EQ (node.getInputType(), portControl);
    EXPECT_TRUE (node.acceptsSequencer());
}

//==============================================================================
TEST (MidiSplitterNode, PortsLetThroughTheirChannelOrEveryChannel)
{
    // By default port n carries channel n + 1 and four ports are in use, so port 2 takes channel
    // 3.
    MidiSplitterNode splitter;
    EXPECT_TRUE (splitter.portAcceptsChannel (2, 3));
    EXPECT_FALSE (splitter.portAcceptsChannel (1, 3));

    for (int port = 0; port < 4; ++port)
        EXPECT_FALSE (splitter.portAcceptsChannel (port, 5)); // channel 5 sits on port 4, beyond the four in use

    // Channel 0 opens a port to every channel, which is why port 1 now takes channel 5.
    splitter.setPortChannel (1, 0);
    EXPECT_TRUE (splitter.portAcceptsChannel (1, 5));
    // Port 4 does hold channel 5, but it is refused because only ports 0 to 3 are in use.
    EXPECT_FALSE (splitter.portAcceptsChannel (4, 5));
    EXPECT_FALSE (splitter.portAcceptsChannel (-1, 1));
    // An index beyond the last port also reads as 0, so a 0 by itself doesn't prove that the port
    // exists.
    EXPECT_EQ (splitter.getPortChannel (20), 0);

    splitter.setPortChannel (3, 99);
    EXPECT_EQ (splitter.getPortChannel (3), 16);
}

TEST (MidiSplitterNode, ReadsPortChannelsPieceByPiece)
{
    auto state = MidiSplitterNode().saveState();
    EXPECT_EQ (state["portChannels"].toString(), "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");

    // Two entries overwrite ports 0 and 1; the ports after them keep their defaults, so port 2
    // still reads 3 and port 15 still reads 16. The 0 is a valid entry and is not raised to 1.
    state.setProperty ("portChannels", "0,2", nullptr);
    state.setProperty ("numPorts", 40, nullptr);

    MidiSplitterNode loaded;
    loaded.loadState (state);
    EXPECT_EQ (loaded.getNumPorts(), 16);
    EXPECT_EQ (loaded.getPortChannel (0), 0);
    EXPECT_EQ (loaded.getPortChannel (1), 2);
    EXPECT_EQ (loaded.getPortChannel (2), 3);
    EXPECT_EQ (loaded.getPortChannel (15), 16);
}

//==============================================================================
TEST (MidiInputNode, FiltersByChannelAndDeviceButTakesTheComputerKeyboard)
{
    struct Case
    {
        int nodeChannel;
        const char* nodeDevice;
        int channel;
        const char* device;
        bool accepted;
    };

    // On the node's side, channel 0 and an empty device mean "no filter". On the message's side an
    // empty device is the computer keyboard, which passes even a node bound to usb-1 (last row),
    // while usb-2 is refused there.
    const Case cases[] = {
        { 0, "", 5, "usb-1", true },       { 2, "", 1, "usb-1", false },     { 2, "", 2, "usb-1", true },
        { 0, "usb-1", 1, "usb-2", false }, { 0, "usb-1", 1, "usb-1", true }, { 0, "usb-1", 1, "", true },
    };

    for (const auto& c : cases)
    {
        MidiInputNode node;
        node.midiChannel = c.nodeChannel;
        node.midiDevice = c.nodeDevice;
        EXPECT_EQ (node.acceptsMessage (c.channel, c.device), c.accepted) << c.nodeChannel << c.nodeDevice << c.device;
    }
}

TEST (MidiInputNode, SavesTheDeviceOnlyWhenSetAndClampsTheChannel)
{
    MidiInputNode node;
    EXPECT_FALSE (node.saveState().hasProperty ("midiDevice"));

    auto state = node.saveState();
    state.setProperty ("midiChannel", -3, nullptr);
    state.setProperty ("midiDevice", "usb-1", nullptr);
    MidiInputNode loaded;
    loaded.loadState (state);
    // A negative channel becomes 0, so the loaded node listens to every channel rather than to
    // channel 1.
    EXPECT_EQ (loaded.midiChannel, 0);
    EXPECT_EQ (loaded.midiDevice, "usb-1");
}

//==============================================================================
TEST (AudioInputNode, GainIsClampedAndPlaysThroughTheTracksVolume)
{
    auto engine = engine::test::makeTestEngine();
    auto edit = engine::Edit::createEmpty (*engine);
    edit->ensureNumberOfAudioTracks (1);
    auto* track = edit->getAudioTracks().getFirst();

    // Declared last and so destroyed first: the track pointer given to the node below belongs to
    // the edit, and the edit in turn is built on the engine.
    AudioInputNode node;
    node.setGainDb (-80.0f);
    EXPECT_FLOAT_EQ (node.getGainDb(), -60.0f);
    node.setGainDb (10.0f);
    EXPECT_FLOAT_EQ (node.getGainDb(), 6.0f);

    node.setTrack (track); // the stored gain reaches the track at once
    // The value comes back through the track's volume plugin, hence a tolerance instead of the
    // float comparison used on the node's own getter.
    EXPECT_NEAR (track->getVolumePlugin()->getVolumeDb(), 6.0f, 0.05f);

    // A file's gain is clamped and applied as well.
    auto state = node.saveState();
    EXPECT_FALSE (state.hasProperty ("inputDevice"));
    state.setProperty ("gainDb", 20.0, nullptr);
    node.loadState (state);
    EXPECT_FLOAT_EQ (node.getGainDb(), 6.0f);

    // The clamped 20 gave 6 dB, which the track already had. A different value within the range is
    // needed to show that loadState() moves an attached track.
    state.setProperty ("gainDb", -12.0, nullptr);
    node.loadState (state);
    EXPECT_NEAR (track->getVolumePlugin()->getVolumeDb(), -12.0f, 0.05f);
}

//==============================================================================
TEST (GroupNode, KeepsChildIdsInOrderAndReadsEveryChild)
{
    GroupNode group;
    group.addChild ("A");
    group.addChild ("B");
    group.addChild ("A");
    EXPECT_EQ (group.getChildIds().joinIntoString (","), "A,B");

    auto state = group.saveState();
    // A ValueTree is a handle to shared data, so appending to children changes state itself.
    auto children = state.getChildWithName ("Children");
    children.appendChild (juce::ValueTree ("Child", { { "id", "A" } }), nullptr);
    children.appendChild (juce::ValueTree ("Child"), nullptr); // no id: skipped
    children.appendChild (juce::ValueTree ("Other", { { "id", "C" } }), nullptr);

    GroupNode loaded;
    loaded.loadState (state);
    // Loading neither removes duplicates nor looks at the child's type name: the saved A,B gains a
    // second A, and C comes in from an "Other" element. Only the child without an id is dropped.
    EXPECT_EQ (loaded.getChildIds().joinIntoString (","), "A,B,A,C");

    loaded.addChild ("A");
    EXPECT_EQ (loaded.getChildIds().size(), 4);
    // One call removes both copies of A; removing just the first would leave B,A,C.
    loaded.removeChild ("A");
    EXPECT_EQ (loaded.getChildIds().joinIntoString (","), "B,C");
    EXPECT_TRUE (loaded.containsChild ("B"));
}

TEST (IoNodes, EveryKindIsBuiltFromItsSavedTree)
{
    const int kinds[] = { NodeType::midiOutput,   NodeType::midiInput, NodeType::group,     NodeType::groupInput,
                          NodeType::groupOutput,  NodeType::oscInput,  NodeType::oscOutput, NodeType::audioInput,
                          NodeType::midiSplitter, NodeType::midiCCOut };

    for (const auto code : kinds)
    {
        auto made = NodeFactory::getDefault().create (juce::ValueTree ("CompositionNode", { { "type", code } }));
        // An ASSERT ends the test here, since the lines below dereference the node.
        ASSERT_NE (made.node, nullptr) << code << " " << made.error;
        EXPECT_EQ (made.node->getType(), code);

        // The second build starts from what the node wrote itself, so a kind whose saveState()
        // lost its type would fail here.
        auto again = NodeFactory::getDefault().create (made.node->saveState());
        ASSERT_NE (again.node, nullptr);
        EXPECT_EQ (again.node->saveState().getProperty ("type"), juce::var (code));
    }
}

} // namespace
} // namespace kalvo
