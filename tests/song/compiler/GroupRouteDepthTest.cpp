/*
 * Checks how many groups in a row a note can pass on its way to the endpoint. One helper builds
 * pattern, groups and endpoint as a single chain and compiles it; the test runs it with one group,
 * at the limit and one past it. Past the limit the compile still succeeds, but the performance
 * holds no note-ons.
 */
#include "RecipeBuilder.h"

#include "composition/nodes/GroupInputNode.h"
#include "composition/nodes/GroupOutputNode.h"

#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{

using test::addPattern;
using test::noteOns;
using test::RecipeBuilder;

/** A pattern whose notes pass a chain of groups (inputs and outputs in turn) to the endpoint. */
SongCompileResult compileThroughGroups (int groups)
{
    RecipeBuilder b;
    Note n;
    n.start = 1.0;
    n.pitch = 62;
    CompositionNode* last = &addPattern (b, { n });

    for (int i = 0; i < groups; ++i)
    {
        std::unique_ptr<CompositionNode> group;

        // Three groups give input, output, input.
        if (i % 2 == 0)
            group = std::make_unique<GroupInputNode>();
        else
            group = std::make_unique<GroupOutputNode>();

        RecipeBuilder::connect (*last, group->getId());
        // The pointer stays valid while nodes are added, because the builder owns them on the
        // heap. The link above comes first, as the move empties the local pointer.
        last = &b.add (std::move (group));
    }

    RecipeBuilder::connect (*last, b.endpointId);
    return b.compile();
}

TEST (SongCompilerGroupChains, NotesPassAsManyGroupsAsTheRouteDepthAllowsAndNoMore)
{
    const struct
    {
        int groups;
        bool heard;
    } cases[] = { { 1, true }, { SongCompiler::maxRouteDepth, true }, { SongCompiler::maxRouteDepth + 1, false } };

    for (const auto& c : cases)
    {
        const auto result = compileThroughGroups (c.groups);
        ASSERT_EQ (result.kind, SongCompileResult::success) << c.groups << " groups: " << result.message;
        const auto ons = noteOns (*result.performance);

        if (! c.heard)
        {
            EXPECT_TRUE (ons.empty()) << c.groups << " groups";
            continue;
        }

        // The four-beat loop plays its note twice in eight beats.
        ASSERT_EQ (ons.size(), 2u) << c.groups << " groups";
        EXPECT_EQ (ons[0]->message.getNoteNumber(), 62);
        EXPECT_NEAR (ons[0]->beat, 1.0, 1.0 / 1920.0);
    }
}

} // namespace
} // namespace kalvo::song
