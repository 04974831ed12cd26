/*
 * Checks how a recipe graph is cut out of a live project. captureRecipeGraph takes a source node,
 * an endpoint and a state index, and returns a tree with the nodes, the modulation matrix and the
 * runtime parameters. The nodes that go in are those collectUpstreamNodes finds by walking note
 * connections back from the endpoint, plus a source that this walk does not reach. The tests share
 * the graph the fixture builds and compare ids, order and saved states.
 */
#include "support/ProjectTestHelpers.h"

#include "composition/nodes/NodeFactory.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "composition/transformers/TransposeTransformer.h"
#include "core/project/RecipeCapture.h"
#include "song/compiler/RecipeGraph.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

namespace RecipeGraph = song::RecipeGraph;
using song::findRecipeGraphNode;

/** A pattern through a transposer into a synth that feeds the Mixer, and a second
    pattern of three states that feeds nothing. */
struct RecipeCaptureTest : public ::testing::Test
{
    // The order of the addNode calls matters: recipes are expected to list nodes in the project's
    // order, so the detached pattern, added last, comes after the synth.
    RecipeCaptureTest()
    {
        mixer = project.addNode (std::make_unique<MixerNode>());
        pattern = project.addNode (std::make_unique<Pattern>());
        transpose = dynamic_cast<TransposeTransformer*> (project.addNode (std::make_unique<TransposeTransformer>()));
        project.wireUpTransformer (transpose);
        synth = test::loadPlainQuadrel (project);

        auto loose = std::make_unique<Pattern>();
        loose->addState();
        loose->addState();
        detached = project.addNode (std::move (loose));

        // A constructor cannot use ASSERT, so without a synth the graph stays unconnected and each
        // test checks the pointer first.
        if (synth == nullptr)
            return;

        project.connectNodes (pattern, 0, transpose, 0);
        project.connectNodes (transpose, 0, synth, 0);
        project.connectNodes (synth, 0, mixer, 0);
    }

    // Returns a vector and not a set, so a comparison also catches a wrong order or a node
    // captured twice.
    std::vector<juce::Uuid> capturedIds (const juce::ValueTree& recipe) const
    {
        std::vector<juce::Uuid> ids;
        for (const auto& node : RecipeGraph::getNodeList (recipe))
            ids.emplace_back (node[RecipeGraph::id].toString());
        return ids;
    }

    test::ManualClockProject owner;
    // Bound to the project inside owner, so owner has to be declared above it.
    KalvoProject& project = *owner.project;
    CompositionNode* mixer = nullptr;
    CompositionNode* pattern = nullptr;
    TransposeTransformer* transpose = nullptr;
    PluginNode* synth = nullptr;
    CompositionNode* detached = nullptr;
};

TEST_F (RecipeCaptureTest, UpstreamFollowsNoteConnectionsOnly)
{
    ASSERT_NE (synth, nullptr);
    // The upstream walk is called with the graph lock held; the captures in the other tests are
    // called without it.
    const juce::ScopedLock sl (project.getGraphLock());

    EXPECT_EQ (collectUpstreamNodes (project, synth->getId()),
               (std::set<juce::Uuid> { pattern->getId(), transpose->getId(), synth->getId() }));
    // The Mixer takes the synth's audio: audio is not followed upstream.
    EXPECT_EQ (collectUpstreamNodes (project, mixer->getId()), (std::set<juce::Uuid> { mixer->getId() }));
    EXPECT_EQ (collectUpstreamNodes (project, detached->getId()), (std::set<juce::Uuid> { detached->getId() }));
}

TEST_F (RecipeCaptureTest, AnInstrumentsRecipeHoldsItsNoteSourcesInListOrderWithThePluginState)
{
    ASSERT_NE (synth, nullptr);
    project.setTempo (97.0);

    // With -1 no state is chosen, and the source's saved form is expected unchanged below.
    const auto recipe = captureRecipeGraph (project, pattern->getId(), synth->getId(), -1);

    ASSERT_TRUE (recipe.hasType (RecipeGraph::graph));
    EXPECT_EQ (recipe[RecipeGraph::endpointNodeId].toString(), synth->getId().toString());
    EXPECT_EQ (recipe[RecipeGraph::primarySourceId].toString(), pattern->getId().toString());
    EXPECT_EQ ((double) recipe[RecipeGraph::tempo], 97.0);
    EXPECT_EQ (recipe[RecipeGraph::masterKeyScale].toString(), project.getMasterKeyScale());

    EXPECT_EQ (capturedIds (recipe),
               (std::vector<juce::Uuid> { pattern->getId(), transpose->getId(), synth->getId() }));
    // The children have fixed places: 0 the nodes, 1 the modulation matrix, 2 the runtime
    // parameters.
    ASSERT_EQ (recipe.getNumChildren(), 3);
    EXPECT_TRUE (recipe.getChild (0).hasType (RecipeGraph::nodes));
    EXPECT_TRUE (recipe.getChild (1).isEquivalentTo (project.getModulationMatrix().toValueTree()));
    EXPECT_TRUE (recipe.getChild (2).hasType (RecipeGraph::runtimeParameters));

    const auto synthState = findRecipeGraphNode (recipe, synth->getId());
    const auto pluginState = synthState.getChildWithName (RecipeGraph::songPluginState);
    ASSERT_EQ (pluginState.getNumChildren(), 1);
    EXPECT_TRUE (pluginState.getChild (0).isEquivalentTo (synth->getPlugin()->state));
    // The source's own saved form, connections included, is kept as it is.
    EXPECT_TRUE (findRecipeGraphNode (recipe, pattern->getId()).isEquivalentTo (pattern->saveState()));
    EXPECT_FALSE (findRecipeGraphNode (recipe, mixer->getId()).isValid());
}

TEST_F (RecipeCaptureTest, ADetachedSourceIsWiredStraightIntoTheEndpointInItsChosenState)
{
    ASSERT_NE (synth, nullptr);
    ASSERT_EQ (detached->getNumStates(), 3);

    // States count from 0, so 2 is the last of the three, while the live node stays in state 0.
    const auto recipe = captureRecipeGraph (project, detached->getId(), synth->getId(), 2);

    EXPECT_EQ (capturedIds (recipe),
               (std::vector<juce::Uuid> { pattern->getId(), transpose->getId(), synth->getId(), detached->getId() }));

    // Building a node from the captured tree shows the state and the connection as code that loads
    // the recipe gets them.
    auto source = createFromState (findRecipeGraphNode (recipe, detached->getId()));
    ASSERT_NE (source, nullptr);
    EXPECT_EQ (source->getActiveState(), 2);
    EXPECT_EQ (detached->getActiveState(), 0) << "the live node is untouched";
    // The live pattern feeds nothing, so this single connection, port 0 to port 0 of the synth,
    // was added by the capture.
    ASSERT_EQ (source->outputConnections.size(), 1u);
    EXPECT_EQ (source->outputConnections[0].targetId, synth->getId());
    EXPECT_EQ (source->outputConnections[0].sourcePort, 0);
    EXPECT_EQ (source->outputConnections[0].targetPort, 0);
}

TEST_F (RecipeCaptureTest, ANullSourceTakesTheUpstreamGraphUnchanged)
{
    ASSERT_NE (synth, nullptr);
    // With a null source there is no node for state 1 to apply to, so the index must leave no
    // trace in the result.
    const auto recipe = captureRecipeGraph (project, juce::Uuid::null(), synth->getId(), 1);

    EXPECT_EQ (capturedIds (recipe),
               (std::vector<juce::Uuid> { pattern->getId(), transpose->getId(), synth->getId() }));
    EXPECT_TRUE (findRecipeGraphNode (recipe, transpose->getId()).isEquivalentTo (transpose->saveState()));
    // juce::Uuid() makes a new random id, unlike Uuid::null(), so this looks up an id that no node
    // carries.
    EXPECT_FALSE (findRecipeGraphNode (recipe, juce::Uuid()).isValid());
}

} // namespace
} // namespace kalvo
