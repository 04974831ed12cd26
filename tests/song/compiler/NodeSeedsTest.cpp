/*
 * Checks that two generators with the same saved settings but different ids do not play the same
 * notes. Both sit in one recipe, each linked to its own endpoint, and the recipe is compiled once
 * per endpoint.
 */
#include "RecipeBuilder.h"

#include "composition/generators/Generator.h"

#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{

using test::midiBytes;
using test::noteOns;
using test::RecipeBuilder;

TEST (SongCompilerSeeds, TwoIdenticalGeneratorsInOneRecipePlayDifferentLines)
{
    // The second generator is the first one's saved state under another id, each
    // into an endpoint of its own.
    RecipeBuilder b;
    auto first = std::make_unique<Generator>();
    first->setParameterValue ("density", 1.0f);
    auto second = std::make_unique<Generator>();
    second->loadState (first->saveState());
    // The new id has to be set before connect, which stores it as the link's source.
    second->setId (juce::Uuid());
    ASSERT_NE (first->getId(), second->getId());

    auto otherEndpoint = b.endpoint.createCopy();
    const juce::Uuid otherEndpointId;
    otherEndpoint.setProperty (test::ids::id, otherEndpointId.toString(), nullptr);
    RecipeBuilder::connect (*first, b.endpointId);
    RecipeBuilder::connect (*second, otherEndpointId);
    b.add (std::move (first));
    b.add (std::move (second));
    b.recipe.lengthBeats = 16.0;
    // The second endpoint is added after build, which clears the node list and would drop it.
    b.build().graph.getChildWithName (test::ids::nodes).appendChild (otherEndpoint, nullptr);

    const auto lineOf = [&b] (const juce::Uuid& endpoint)
    {
        auto context = b.context();
        context.endpointNodeId = endpoint;
        // Compiles the recipe as it stands; b.compile() would build again and lose the second
        // endpoint.
        return SongCompiler::compile (b.recipe, context, nullptr);
    };

    const auto one = lineOf (b.endpointId), other = lineOf (otherEndpointId);
    ASSERT_EQ (one.kind, SongCompileResult::success) << one.message;
    ASSERT_EQ (other.kind, SongCompileResult::success) << other.message;
    ASSERT_GT (noteOns (*one.performance).size(), 4u);
    ASSERT_GT (noteOns (*other.performance).size(), 4u);
    EXPECT_NE (midiBytes (*one.performance), midiBytes (*other.performance));

    // Each line is its own generator's, the same on every compile.
    EXPECT_EQ (midiBytes (*lineOf (b.endpointId).performance), midiBytes (*one.performance));
}

} // namespace
} // namespace kalvo::song
