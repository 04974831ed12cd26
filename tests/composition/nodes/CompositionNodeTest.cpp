/*
 * Pins down the behaviour that nodes share: ids, port types, connection edits, naming, the single
 * base state, random draws and freezing. Connection and naming tests mostly use a node wired to a
 * lock and a change counter, so they can check both the edited list and how often a change was
 * reported. The random tests run a standard generator from the same seed beside the node and
 * compare exact values, so changing how bits become numbers, or how many outputs a draw uses,
 * breaks them. The freeze tests follow the remembered seed through freezing, reseeding and
 * unfreezing.
 */
#include "TestNode.h"

#include "composition/nodes/NodeType.h"
#include "composition/nodes/RandomDraws.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace kalvo;
using kalvo::test::TestNode;

namespace
{
Connection makeConnection (const juce::Uuid& source, const juce::Uuid& target, int sourcePort, int targetPort)
{
    return { source, target, sourcePort, targetPort };
}

// A node with its lock and counter attached. The node points into this object, so lock and counter
// are declared before it: members are destroyed in reverse order, and both outlive the node.
struct AdoptedNode
{
    juce::CriticalSection lock;
    std::atomic<int> counter { 0 };
    TestNode node;

    AdoptedNode()
    {
        node.graphLock = &lock;
        node.changeCounter = &counter;
    }
};
}

TEST (CompositionNode, NewNodesHaveDistinctRandomIdsAsLowercaseHex)
{
    TestNode a, b;
    EXPECT_NE (a.getId(), b.getId());
    EXPECT_EQ (a.idString, a.getId().toString());
    EXPECT_EQ (a.idString.length(), 32);
    EXPECT_TRUE (a.idString.containsOnly ("0123456789abcdef"));
}

TEST (CompositionNode, PortTypesFollowTheTypeCode)
{
    // Each pair is output type first, input type second: a playhead sends audio and takes MIDI.
    // The unlisted code 99 falls back to MIDI on both sides.
    const std::map<int, std::pair<int, int>> expected {
        { NodeType::pattern, { portMidi, portControl } },       { NodeType::generator, { portMidi, portControl } },
        { NodeType::rhythm, { portMidi, portControl } },        { NodeType::liveCode, { portMidi, portControl } },
        { NodeType::sequencer, { portControl, portControl } },  { NodeType::plugin, { portAudio, portAudio } },
        { NodeType::mixer, { portAudio, portAudio } },          { NodeType::audioInput, { portAudio, portAudio } },
        { NodeType::linkAudioInput, { portAudio, portAudio } }, { NodeType::playhead, { portAudio, portMidi } },
        { NodeType::waveform, { portAudio, portMidi } },        { NodeType::slicer, { portAudio, portMidi } },
        { NodeType::granular, { portAudio, portMidi } },        { NodeType::transformer, { portMidi, portMidi } },
        { NodeType::midiCCOut, { portMidi, portMidi } },        { 99, { portMidi, portMidi } },
    };

    for (auto& [code, types] : expected)
    {
        TestNode node (code);
        SCOPED_TRACE (code);
        EXPECT_EQ (node.getOutputType(), types.first);
        EXPECT_EQ (node.getInputType(), types.second);
        // For these types the port number makes no difference: ports 3 and 1 report the same types
        // as the node as a whole.
        EXPECT_EQ (node.getOutputPortType (3), types.first);
        EXPECT_EQ (node.getInputPortType (1), types.second);
        EXPECT_TRUE (node.acceptsInputType (types.second));
        EXPECT_FALSE (node.acceptsInputType (types.second + 1));
    }
}

TEST (CompositionNode, TypeNamesCoverEveryCodeAndUnknown)
{
    // 0 and 22 are the two ends of the named codes; 23 and -1 are the first values outside them.
    EXPECT_EQ (NodeType::getName (0), "Pattern");
    EXPECT_EQ (NodeType::getName (22), "MidiCCOut");
    EXPECT_EQ (NodeType::getName (23), "Unknown");
    EXPECT_EQ (NodeType::getName (-1), "Unknown");
}

TEST (NodeConnections, DuplicateInputIsKeptOnceAndCountedOnce)
{
    AdoptedNode n;
    const juce::Uuid source;
    const auto c = makeConnection (source, n.node.getId(), 0, 0);

    n.node.addInputConnection (c);
    // Adding an equal edge again is a no-op, so it does not count as a graph change either.
    n.node.addInputConnection (c);
    EXPECT_EQ (n.node.inputConnections.size(), 1u);
    EXPECT_EQ (n.counter.load(), 1);

    // Another target port of the same source is a second edge (a source on two mixer channels).
    n.node.addInputConnection (makeConnection (source, n.node.getId(), 0, 1));
    EXPECT_EQ (n.node.inputConnections.size(), 2u);
}

TEST (NodeConnections, OutputDuplicateIgnoresSourceId)
{
    AdoptedNode n;
    const juce::Uuid target;
    n.node.addOutputConnection (makeConnection (n.node.getId(), target, 1, 2));
    // Only the target and the two ports decide what a duplicate is; the different source id here
    // does not make a second edge.
    n.node.addOutputConnection (makeConnection (juce::Uuid(), target, 1, 2));
    EXPECT_EQ (n.node.outputConnections.size(), 1u);
    EXPECT_EQ (n.counter.load(), 1);
}

TEST (NodeConnections, RemovalsCountEvenWhenNothingMatchesAndKeepOrder)
{
    AdoptedNode n;
    const juce::Uuid a, b;
    n.node.addOutputConnection (makeConnection (n.node.getId(), a, 0, 0));
    n.node.addOutputConnection (makeConnection (n.node.getId(), b, 0, 0));
    n.node.addOutputConnection (makeConnection (n.node.getId(), a, 1, 0));
    n.node.addOutputConnection (makeConnection (n.node.getId(), b, 1, 1));
    // Clears the four adds, so the totals below count removals only.
    n.counter = 0;

    // A random id matches no edge, yet the call is still counted: the counter records the removal
    // call and not its effect.
    n.node.removeOutputConnectionsTo (juce::Uuid());
    EXPECT_EQ (n.counter.load(), 1);
    EXPECT_EQ (n.node.outputConnections.size(), 4u);

    // Takes every edge to a, whatever its ports. The two edges to b stay in the order they were
    // added, seen by their target ports 0 and 1.
    n.node.removeOutputConnectionsTo (a);
    ASSERT_EQ (n.node.outputConnections.size(), 2u);
    EXPECT_EQ (n.node.outputConnections[0].targetPort, 0);
    EXPECT_EQ (n.node.outputConnections[1].targetPort, 1);

    n.node.removeOutputConnection (b, 1, 1);
    ASSERT_EQ (n.node.outputConnections.size(), 1u);
    // Three removals so far: the one without a match, the one for a and the exact one for b.
    EXPECT_EQ (n.counter.load(), 3);

    n.node.addInputConnection (makeConnection (a, n.node.getId(), 0, 0));
    n.node.addInputConnection (makeConnection (a, n.node.getId(), 0, 1));
    // The two inputs differ only in target port, so this must take the second and leave the first.
    n.node.removeInputConnection (a, 0, 1);
    EXPECT_EQ (n.node.inputConnections.size(), 1u);
    n.node.removeInputConnectionsFrom (a);
    EXPECT_TRUE (n.node.inputConnections.empty());
}

TEST (NodeConnections, EditsWaitForTheGraphLock)
{
    AdoptedNode n;
    std::atomic<bool> added { false };
    // Declared outside the locked block so that it can be joined after the lock is released;
    // joining while holding the lock would deadlock.
    std::thread editor;

    {
        const juce::ScopedLock held (n.lock);
        editor = std::thread (
            [&]
            {
                n.node.addOutputConnection (makeConnection (n.node.getId(), juce::Uuid(), 0, 0));
                added = true;
            });
        // Gives the editor time to reach the lock. A slow start cannot cause a false failure,
        // since added is still false then.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        EXPECT_FALSE (added.load());
    }

    editor.join();
    EXPECT_TRUE (added.load());
}

TEST (CompositionNode, UnadoptedNodeNeitherLocksNorCounts)
{
    // Neither a lock nor a counter is attached here, so each of these calls has to manage without
    // them.
    TestNode node;
    node.setName ("Pattern");
    node.addOutputConnection (makeConnection (node.getId(), juce::Uuid(), 0, 0));
    node.removeOutputConnectionsTo (juce::Uuid());
    node.loadState (node.saveState());
    EXPECT_EQ (node.name, "Pattern");
}

TEST (CompositionNode, SetNameCountsAGraphChange)
{
    AdoptedNode n;
    n.node.setName ("Mixer");
    EXPECT_EQ (n.node.name, "Mixer");
    EXPECT_EQ (n.counter.load(), 1);
}

TEST (CompositionNode, BaseHasOneStateAndRefusesTheRest)
{
    TestNode node;
    EXPECT_EQ (node.getNumStates(), 1);
    EXPECT_EQ (node.getActiveState(), 0);
    // -1 is the refusal from both calls that would create a state. Removing the only state or
    // selecting a missing one is ignored.
    EXPECT_EQ (node.addState(), -1);
    EXPECT_EQ (node.duplicateState (0), -1);
    node.removeState (0);
    node.setActiveState (1);
    EXPECT_EQ (node.getNumStates(), 1);
    EXPECT_EQ (node.getActiveState(), 0);
}

//==============================================================================
TEST (NodeRandom, NewNodeDrawsTheStandardDefaultSequence)
{
    TestNode node;
    std::mt19937_64 reference; // default seed 5489

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (node.rng(), reference());

    // The field reads 0 although the generator runs from the standard default seed, so 0 here does
    // not mean "seeded with 0".
    EXPECT_EQ (node.randomSeed, 0u);
}

TEST (NodeRandom, SeedZeroSeedsWithZero)
{
    TestNode node;
    // Setting 0 explicitly is a real seed and gives a different sequence from that of a new node.
    node.setRandomSeed (0);
    std::mt19937_64 reference (0);
    EXPECT_EQ (node.rng(), reference());
}

TEST (NodeRandom, DrawsFollowTheBitConventions)
{
    TestNode node;
    node.setRandomSeed (42);
    std::mt19937_64 reference (42);

    // A float takes the top 24 bits over 2^24 and a double the top 53 bits over 2^53, so both stay
    // below 1. An index is the high half of a 128-bit product: an output of 2^63 with n = 10 gives
    // 5. The calls share one reference, so each must use exactly one output here.
    EXPECT_EQ (node.nextRandomFloat(), (float) (reference() >> 40) / 16777216.0f);
    EXPECT_EQ (node.nextRandomDouble(), (double) (reference() >> 11) / 9007199254740992.0);
    EXPECT_EQ (node.nextRandomIndex (10), (std::uint64_t) (((unsigned __int128) reference() * 10) >> 64));
}

TEST (NodeRandom, SameSeedGivesSameDrawsInRange)
{
    TestNode a, b;
    a.setRandomSeed (0xDEADBEEFull);
    b.setRandomSeed (0xDEADBEEFull);

    for (int i = 0; i < 1000; ++i)
    {
        const auto fa = a.nextRandomFloat();
        EXPECT_EQ (fa, b.nextRandomFloat());
        EXPECT_GE (fa, 0.0f);
        EXPECT_LT (fa, 1.0f);

        const auto ia = a.nextRandomIndex (7);
        EXPECT_EQ (ia, b.nextRandomIndex (7));
        EXPECT_LT (ia, 7u);
    }

    // An empty range gives 0.
    EXPECT_EQ (a.nextRandomIndex (0), 0u);
}

TEST (NodeRandom, IndexDrawRejectsTheBiasedZone)
{
    // With n = 2^63 + 1 about half of all outputs fall in the rejected zone, so
    // an unbiased draw must often take more than one output.
    const std::uint64_t n = (1ull << 63) + 1;
    // mirror repeats the expected algorithm from the same seed. It must use as many outputs as the
    // real one, or every later value would disagree.
    std::mt19937_64 rng (1), mirror (1);
    int extraDraws = 0;

    for (int i = 0; i < 64; ++i)
    {
        const auto value = RandomDraws::nextIndex (rng, n);
        EXPECT_LT (value, n);

        for (;;)
        {
            const auto product = (unsigned __int128) mirror() * n;

            // The low half of the product must reach 2^64 mod n, or the output is thrown away. For
            // n = 10 that limit is 6; for this n it is 2^63 - 1, which rejects about half.
            if ((std::uint64_t) product >= (std::uint64_t) (0 - n) % n)
            {
                EXPECT_EQ (value, (std::uint64_t) (product >> 64));
                break;
            }

            ++extraDraws;
        }
    }

    // Proves that the rejecting branch really ran.
    EXPECT_GT (extraDraws, 0);
}

TEST (NodeRandom, VariationSeedsStepByTheGoldenRatioConstant)
{
    EXPECT_EQ (RandomDraws::variationSeed (5, 1), 5 + 0x9E3779B97F4A7C15ull);
    // The sum wraps modulo 2^64: the largest seed plus twice the constant equals twice the
    // constant minus 1.
    EXPECT_EQ (RandomDraws::variationSeed (~0ull, 2), ~0ull + 2 * 0x9E3779B97F4A7C15ull);
}

TEST (NodeFreeze, FreezeRemembersTheSeedOfThatMoment)
{
    TestNode node;
    node.setRandomSeed (77);
    node.setFrozen (true);
    EXPECT_EQ (node.frozenSeedState, 77u);

    node.setRandomSeed (78);
    EXPECT_EQ (node.frozenSeedState, 77u);
    // Freezing a frozen node records nothing new, so the record stays 77 although the seed is now
    // 78.
    node.setFrozen (true); // already frozen
    EXPECT_EQ (node.frozenSeedState, 77u);

    node.setFrozen (false);
    EXPECT_EQ (node.frozenSeedState, 77u);
    // Only a change from unfrozen to frozen records the current seed.
    node.setFrozen (true);
    EXPECT_EQ (node.frozenSeedState, 78u);
}

TEST (NodeFreeze, FrozenCyclesRepeatTheSameDraws)
{
    TestNode node;
    node.setRandomSeed (123);
    node.setFrozen (true);

    auto drawCycle = [&]
    {
        // While the node is frozen this rewinds the generator to the remembered seed, so each
        // cycle starts from the same place.
        node.beginRandomCycle();
        std::vector<float> values;

        for (int i = 0; i < 8; ++i)
            values.push_back (node.nextRandomFloat());

        return values;
    };

    const auto first = drawCycle();
    EXPECT_EQ (drawCycle(), first);

    node.setFrozen (false);
    // The second cycle ended after eight draws and nothing rewinds now, so this one gets draws
    // nine to sixteen.
    EXPECT_NE (drawCycle(), first); // unfrozen: the sequence runs on
}
