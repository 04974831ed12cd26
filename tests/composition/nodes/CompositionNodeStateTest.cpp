/*
 * Checks that a node's saved tree and its loader agree on what is written, what is left out and
 * how odd values are read back. A table of cases drives the round trip: each case changes one
 * aspect of a node, and the same aspect is compared on a second node loaded from its tree, once
 * directly and once through XML text. Tests of damaged or unusual input save a tree, edit its
 * properties or children by hand and load it again. Seeds get extra attention because they are
 * unsigned 64-bit numbers held in signed properties.
 */
#include "TestNode.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kalvo;
using kalvo::test::TestNode;

namespace
{
// What a file on disk gives back: every property turned to text and parsed again.
juce::ValueTree throughXml (const juce::ValueTree& tree) { return juce::ValueTree::fromXml (tree.toXmlString()); }

// One row of the round-trip table. set changes only the node that is saved; same receives the
// saved node first and the loaded one second. field is just a label for the failure trace.
struct FieldCase
{
    const char* field;
    std::function<void (TestNode&)> set;
    std::function<bool (const TestNode&, const TestNode&)> same;
};

const std::vector<FieldCase>& fieldCases()
{
    // The "id" row sets nothing because two new nodes already have different random ids, so a
    // loader that skipped the id would fail the comparison. set runs after the test parameters are
    // added, which the "parameter value" row needs.
    static const std::vector<FieldCase> cases {
        { "id", [] (TestNode&) {},
          [] (auto& a, auto& b) { return a.getId() == b.getId() && a.idString == b.idString; } },
        { "name", [] (TestNode& n) { n.setName ("Pattern"); }, [] (auto& a, auto& b) { return a.name == b.name; } },
        { "displayName", [] (TestNode& n) { n.displayName = "Lead <1> & \"x\""; },
          [] (auto& a, auto& b) { return a.displayName == b.displayName; } },
        { "groupId", [] (TestNode& n) { n.groupId = juce::Uuid().toString(); },
          [] (auto& a, auto& b) { return a.groupId == b.groupId; } },
        { "outputBus", [] (TestNode& n) { n.outputBus = 3; },
          [] (auto& a, auto& b) { return a.outputBus == b.outputBus; } },
        { "sendsFollowOutput", [] (TestNode& n) { n.sendsFollowOutput = true; },
          [] (auto& a, auto& b) { return a.sendsFollowOutput == b.sendsFollowOutput; } },
        { "position",
          [] (TestNode& n)
          {
              // Both numbers have an exact float value, so comparing with == is fair even after a
              // trip through text.
              n.posX = -120.25f;
              n.posY = 3.5e4f;
          },
          [] (auto& a, auto& b) { return a.posX == b.posX && a.posY == b.posY; } },
        { "ratio",
          [] (TestNode& n)
          {
              // A missing ratioNum reads as 1, so 3 would reveal a lost property.
              n.ratioNum = 3;
              n.ratioDen = 2;
          },
          [] (auto& a, auto& b) { return a.ratioNum == b.ratioNum && a.ratioDen == b.ratioDen; } },
        { "largest seed", [] (TestNode& n) { n.setRandomSeed (std::numeric_limits<std::uint64_t>::max()); },
          [] (auto& a, auto& b) { return a.randomSeed == b.randomSeed; } },
        { "high-bit seed", [] (TestNode& n) { n.setRandomSeed (0x8000000000000001ull); },
          [] (auto& a, auto& b) { return a.randomSeed == b.randomSeed; } },
        { "frozen seed state",
          [] (TestNode& n)
          {
              // The order matters: freezing records seed 5, and the later seed change leaves that
              // record alone. The tree then has to carry two different seeds, the current one with
              // its top bit set.
              n.setRandomSeed (5);
              n.setFrozen (true);
              n.setRandomSeed (0xFFFFFFFF00000007ull);
          },
          [] (auto& a, auto& b)
          { return a.frozen == b.frozen && a.frozenSeedState == b.frozenSeedState && a.randomSeed == b.randomSeed; } },
        { "parameter value", [] (TestNode& n) { n.setParameterValue ("density", 0.125f); },
          [] (auto& a, auto& b)
          { return a.findParameter ("density")->getValue() == b.findParameter ("density")->getValue(); } },
        { "outputs",
          [] (TestNode& n)
          {
              // Source port 1 and target port 4 differ, so swapped ports would show. The vectors
              // are compared element by element, so the order of the edges must survive too.
              n.addOutputConnection ({ n.getId(), juce::Uuid(), 1, 4 });
              n.addOutputConnection ({ n.getId(), juce::Uuid(), 0, 0 });
          },
          [] (auto& a, auto& b) { return a.outputConnections == b.outputConnections; } },
    };
    return cases;
}

// The order of the calls fixes the order of the saved children: density is child 0 and range is
// child 1, which the clamping test relies on.
void addTestParameters (TestNode& n)
{
    n.addParameter ("density", "Density", 0.0f, 1.0f, 0.5f);
    n.addParameter ("range", "Range", -12.0f, 12.0f, 0.0f);
}
}

TEST (NodeState, EveryFieldSurvivesASaveAndLoad)
{
    for (auto& c : fieldCases())
    {
        for (bool viaXml : { false, true })
        {
            SCOPED_TRACE (juce::String (c.field) + (viaXml ? " (xml)" : ""));
            TestNode original, restored;
            // Both nodes need the parameters, since the "parameter value" row looks up density on
            // each of them and dereferences the result.
            addTestParameters (original);
            addTestParameters (restored);
            c.set (original);

            const auto tree = original.saveState();
            // The direct tree still holds typed values, while the XML one holds only strings, so
            // the loader must cope with both.
            restored.loadState (viaXml ? throughXml (tree) : tree);
            EXPECT_TRUE (c.same (original, restored));
        }
    }
}

TEST (NodeState, LoadSeedsTheGeneratorWithTheLoadedSeed)
{
    TestNode original, restored;
    original.setRandomSeed (std::numeric_limits<std::uint64_t>::max());
    restored.loadState (throughXml (original.saveState()));

    // Comparing a draw, and not just the stored seed, shows that loading also reseeds the
    // generator. The largest seed passes through the tree as -1 and must come back as 2^64 - 1.
    std::mt19937_64 reference (std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ (restored.rng(), reference());
}

TEST (NodeState, DefaultsAreNotWritten)
{
    TestNode node;
    const auto tree = node.saveState();

    EXPECT_EQ (tree.getType().toString(), "CompositionNode");
    for (auto* key : { "displayName", "groupId", "outputBus", "sendsFollowOutput", "frozen", "frozenSeedState" })
        EXPECT_FALSE (tree.hasProperty (key)) << key;

    for (auto* key : { "type", "id", "name", "posX", "posY", "ratioNum", "ratioDen", "randomSeed" })
        EXPECT_TRUE (tree.hasProperty (key)) << key;

    // Both containers are written even for a node without parameters or connections.
    EXPECT_TRUE (tree.getChildWithName ("Parameters").isValid());
    EXPECT_TRUE (tree.getChildWithName ("Connections").isValid());
}

TEST (NodeState, SeedsAreStoredAsSigned64BitIntegers)
{
    TestNode node;
    node.setRandomSeed (7);
    node.setFrozen (true);
    node.setRandomSeed (std::numeric_limits<std::uint64_t>::max());

    const auto tree = node.saveState();
    EXPECT_TRUE (tree["randomSeed"].isInt64());
    // The bits are kept and only the sign reading changes: 2^64 - 1 is all ones, which is -1 as a
    // signed number.
    EXPECT_EQ ((juce::int64) tree["randomSeed"], -1);
    EXPECT_EQ ((juce::int64) tree["frozenSeedState"], 7);
    EXPECT_TRUE ((bool) tree["frozen"]);

    // Whether the property is written depends on the frozen flag alone; the node still remembers
    // the seed after unfreezing.
    node.setFrozen (false);
    EXPECT_FALSE (node.saveState().hasProperty ("frozenSeedState"));
}

TEST (NodeState, FrozenSeedStateIsReadOnlyWhenFrozen)
{
    TestNode node;
    // 11 is a marker: if loading took the 99 from the tree or reset the field, it would be gone.
    node.frozenSeedState = 11;

    auto tree = node.saveState();
    tree.setProperty ("frozenSeedState", (juce::int64) 99, nullptr); // without "frozen"
    node.loadState (tree);
    EXPECT_FALSE (node.frozen);
    EXPECT_EQ (node.frozenSeedState, 11u);
}

TEST (NodeState, ParameterValuesLoadClampedAndNaNLoadsAsDefault)
{
    TestNode node;
    addTestParameters (node);
    // 3 differs from the default of 0, so the check below can tell falling back to the default
    // from keeping the old value.
    node.setParameterValue ("range", 3.0f);
    node.setParameterModulation ("range", 2.0f);

    auto tree = node.saveState();
    auto params = tree.getChildWithName ("Parameters");
    // 7 lies above density's maximum of 1 and must come back as 1.
    params.getChild (0).setProperty ("value", 7.0, nullptr);
    params.getChild (1).setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    // An entry whose id matches no parameter of this node; the loader has to get past it.
    juce::ValueTree unknown ("Param");
    unknown.setProperty ("id", "missing", nullptr).setProperty ("value", 0.3, nullptr);
    params.appendChild (unknown, nullptr);

    node.loadState (tree);
    EXPECT_FLOAT_EQ (node.findParameter ("density")->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (node.findParameter ("range")->getValue(), 0.0f); // the default
    EXPECT_FLOAT_EQ (node.findParameter ("range")->getModulationOffset(), 2.0f); // untouched
}

TEST (NodeState, LoadedConnectionsAreTakenAsTheyStandWithThisNodeAsSource)
{
    TestNode node;
    const juce::Uuid target;
    auto tree = node.saveState();
    auto connections = tree.getChildWithName ("Connections");

    // The repeated port 0 gives two equal edges. addOutputConnection would drop the second, but
    // loading keeps both. The element name "Anything" shows that children are read whatever their
    // type.
    for (int port : { 0, 0, 2 })
    {
        juce::ValueTree c ("Anything");
        c.setProperty ("targetId", target.toString(), nullptr).setProperty ("targetPort", port, nullptr);
        connections.appendChild (c, nullptr);
    }

    // With a new id in the tree, the source check can tell the loaded id from the one the node had
    // before.
    juce::Uuid newId;
    tree.setProperty ("id", newId.toString(), nullptr);

    // Attached only now, so the count covers the load and nothing earlier.
    std::atomic<int> counter { 0 };
    node.changeCounter = &counter;
    node.loadState (tree);

    ASSERT_EQ (node.outputConnections.size(), 3u);
    EXPECT_EQ (node.outputConnections[0], node.outputConnections[1]);
    EXPECT_EQ (node.outputConnections[2].sourceId, newId);
    EXPECT_EQ (node.outputConnections[2].targetPort, 2);
    EXPECT_EQ (counter.load(), 1); // the name, not the connections
}

TEST (NodeState, OddValuesReadAsTheirDefaults)
{
    TestNode node;
    auto tree = node.saveState();
    tree.setProperty ("outputBus", -2, nullptr);
    tree.removeProperty ("id", nullptr);
    // Numeric text is converted like a number: "12" loads as 12.
    tree.setProperty ("posX", "12", nullptr);
    tree.removeProperty ("ratioNum", nullptr);

    // Without this the node might hold 1 already, and the test could not tell a reset from an
    // untouched field.
    node.ratioNum = 5;
    node.loadState (tree);
    EXPECT_EQ (node.outputBus, 0);
    EXPECT_TRUE (node.getId().isNull());
    EXPECT_EQ (node.idString, juce::String::repeatedString ("0", 32));
    EXPECT_EQ (node.posX, 12.0f);
    EXPECT_EQ (node.ratioNum, 1);
}
