/*
 * Checks when TransportControl builds a playback graph and when it holds one back. Each test puts
 * a counting plug-in on a track, then asks the transport for contexts, and the count tells how
 * many graphs were built. The scoped objects matter by their lifetime: requests made inside a
 * scope are checked there, and their effect is checked again once the scope has closed.
 */
#include "support/EngineTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;
using namespace kalvo::engine::test;

namespace
{
/** Counts the graphs built with it: each new graph initialises its plug-ins again. */
struct GraphCountingPlugin : public Plugin
{
    explicit GraphCountingPlugin (const PluginCreationInfo& info) : Plugin (info) {}
    static constexpr const char* xmlTypeName = "test_graph_counting";

    juce::String getName() const override { return "Graph Counting"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override { ++graphs; }
    // Both initialise calls add to the count, so a graph shows whichever of the two it uses.
    void initialiseWithoutStopping (const PluginInitialisationInfo&) override { ++graphs; }
    void deinitialise() override {}
    void applyToBuffer (const PluginRenderContext&) noexcept override {}

    int graphs = 0;
};
} // namespace

TEST (TransportControl, ABatchGathersTheRebuildsAskedForInsideItIntoOne)
{
    auto engine = makeTestEngine();
    engine->getPluginManager().createBuiltInType<GraphCountingPlugin>();
    auto edit = Edit::createEmpty (*engine);
    auto p = edit->getPluginCache().createNewPlugin (GraphCountingPlugin::xmlTypeName, {});
    edit->insertNewAudioTrack()->pluginList.insertPlugin (p, 0);
    auto& counter = *dynamic_cast<GraphCountingPlugin*> (p.get());
    auto& transport = edit->getTransport();
    transport.ensureContextAllocated();
    // Zeroed after the context exists, so the graph built with it is not counted below.
    counter.graphs = 0;

    {
        const TransportControl::RebuildBatch outer (transport);

        {
            const TransportControl::RebuildBatch inner (transport);
            transport.ensureContextAllocated (true);
            transport.ensureContextAllocated (true);
        }

        // The inner batch has closed by now with two requests pending. The count must still be 0
        // here, since only the end of the outermost batch may rebuild.
        transport.ensureContextAllocated (true);
        EXPECT_EQ (counter.graphs, 0);
    }

    EXPECT_EQ (counter.graphs, 1);

    // A batch in which nothing asked rebuilds nothing.
    {
        const TransportControl::RebuildBatch idle (transport);
    }

    EXPECT_EQ (counter.graphs, 1);

    // Nor does a batch whose context went meanwhile bring it back.
    {
        const TransportControl::RebuildBatch freed (transport);
        // This leaves a request pending when the context is freed, so the end of the batch has
        // something it must drop.
        transport.ensureContextAllocated (true);
        transport.freePlaybackContext();
    }

    EXPECT_FALSE (transport.isPlayContextActive());
    EXPECT_EQ (counter.graphs, 1);
}

TEST (TransportControl, AnInhibitorHoldsBackTheFirstGraphOfANewContextToo)
{
    auto engine = makeTestEngine();
    engine->getPluginManager().createBuiltInType<GraphCountingPlugin>();
    auto edit = Edit::createEmpty (*engine);
    auto p = edit->getPluginCache().createNewPlugin (GraphCountingPlugin::xmlTypeName, {});
    edit->insertNewAudioTrack()->pluginList.insertPlugin (p, 0);
    auto& counter = *dynamic_cast<GraphCountingPlugin*> (p.get());
    auto& transport = edit->getTransport();

    {
        // As a project load does: the edit is rewired under an inhibitor, then rebuilt once.
        const TransportControl::ReallocationInhibitor inhibitor (transport);
        transport.ensureContextAllocated();
        EXPECT_TRUE (transport.isPlayContextActive());
        transport.ensureContextAllocated (true);
        EXPECT_EQ (counter.graphs, 0);
    }

    // The expected count of 1 covers both the end of the inhibitor and this call, so together they
    // may build just one graph.
    transport.ensureContextAllocated (true);
    EXPECT_EQ (counter.graphs, 1);
}
