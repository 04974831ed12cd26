/*
 * Checks that a set of bindings copies settings from granular nodes into their plug-ins, and that
 * it trusts those bindings only while the graph version stays put. The fixture puts two nodes in a
 * fake graph but registers a plug-in for the first one alone. The tests drive rebuild, which looks
 * nodes up, and apply, which copies values, while they move the version, the nodes and the plug-in
 * map by hand.
 */
#include "core/tracks/GranularBindings.h"

#include "composition/modulation/ModulationMatrix.h"
#include "composition/routing/NoteRoutingGraph.h"
#include "support/EngineTestHelpers.h"

#include <gtest/gtest.h>

#include <map>

using namespace kalvo;

namespace
{
/** A graph of the test's own nodes, whose version moves only when the test says. */
struct FakeGraph : public NoteRoutingGraph
{
    juce::CriticalSection& getGraphLock() noexcept override { return lock; }
    int getGraphVersion() const noexcept override { return version; }
    const std::vector<std::unique_ptr<CompositionNode>>& getNodes() const override { return nodes; }
    CompositionNode* findNode (const juce::Uuid&) const override { return nullptr; }
    MixerNode* findMixerNode() const override { return nullptr; }
    void markChanged() override {}
    SlicerPlugin* findSlicerPlugin (const Slicer&) const override { return nullptr; }
    GranularPlugin* findGranularPlugin (const Granular& node) const override
    {
        // Nodes are told apart by address, so a node that was not put in the map gives null and
        // gets no binding.
        auto it = plugins.find (&node);
        return it != plugins.end() ? it->second : nullptr;
    }
    ModulationMatrix& getModulationMatrix() override { return matrix; }

    juce::CriticalSection lock;
    int version = 1;
    std::vector<std::unique_ptr<CompositionNode>> nodes;
    std::map<const Granular*, GranularPlugin*> plugins;
    ModulationMatrix matrix;
};

struct GranularBindingsTest : public ::testing::Test
{
    GranularBindingsTest()
    {
        auto node = std::make_unique<Granular>();
        granular = node.get();
        graph.nodes.push_back (std::move (node));
        graph.nodes.push_back (std::make_unique<Granular>()); // no plug-in: never bound
        graph.plugins[granular] = plugin.get();
    }

    float density() const { return plugin->findSetting ("density")->load(); }

    // The order of these members matters: the edit needs the engine and the plug-in needs the
    // edit, and destruction runs the other way round.
    std::unique_ptr<engine::Engine> engine = engine::test::makeTestEngine();
    std::unique_ptr<engine::Edit> edit = engine::Edit::createEmpty (*engine);
    juce::ReferenceCountedObjectPtr<GranularPlugin> plugin =
        new GranularPlugin ({ *edit, juce::ValueTree (engine::Plugin::pluginTag), true });
    FakeGraph graph;
    Granular* granular = nullptr;
};
} // namespace

TEST_F (GranularBindingsTest, ApplyCarriesTheNodesSettingsIntoItsPluginOnlyForTheGraphVersionBound)
{
    GranularBindings bindings (graph);
    bindings.rebuild();
    ASSERT_EQ (bindings.getNumBindings(), 1) << "only the node with a plug-in is bound";

    // The values are set after the rebuild, so apply has to read the node as it is now, not as it
    // was when bound.
    granular->setParameterValue ("density", 33.0f);
    granular->granularMode = 1;
    bindings.apply();
    EXPECT_FLOAT_EQ (density(), 33.0f);
    EXPECT_EQ (plugin->getMode(), 1);

    // The graph changed (the node may be gone): nothing is carried until a rebuild.
    ++graph.version;
    granular->setParameterValue ("density", 7.0f);
    bindings.apply();
    EXPECT_FLOAT_EQ (density(), 33.0f);

    bindings.rebuild();
    bindings.apply();
    EXPECT_FLOAT_EQ (density(), 7.0f);
}

TEST_F (GranularBindingsTest, ARebuildForTheSameVersionKeepsTheBindingsAndANewVersionDropsANodeThatWent)
{
    GranularBindings bindings (graph);
    bindings.rebuild();
    // Looking the node up again would now find no plug-in and give 0, so a count of 1 shows that
    // the rebuild did nothing.
    graph.plugins.clear();
    bindings.rebuild();
    EXPECT_EQ (bindings.getNumBindings(), 1) << "the version did not move, so nothing is looked up again";

    // This destroys the node behind the fixture's granular pointer, which must not be used from
    // here on.
    graph.nodes.erase (graph.nodes.begin());
    ++graph.version;
    bindings.rebuild();
    EXPECT_EQ (bindings.getNumBindings(), 0);
    bindings.apply(); // touches no deleted node (the sanitized run would say)
}
