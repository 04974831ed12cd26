/*
 * Checks how a document's automation is gathered for one bound parameter. Clip envelopes come from
 * values captured in the recipe, from the recipe's lanes and from lanes bound to the clip; song
 * envelopes come from lanes without an occurrence. What a clip brings is moved to its place in the
 * song and cut to its span. Tests that change the document or the registry do so before they
 * build, as the target is made from their state at that call.
 */
#include "song/bridge/AutomationTargetBuilder.h"

#include "song/document/SongDocument.h"
#include "song/parameters/SongParameterRegistry.h"

#include "SongTestHelpers.h"

#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{
using test::envelope;
using test::lane;

/** A part playing into a node, a 4-beat recipe with a lane over its whole
    length and one clip; a binding of the node's "cutoff" (0..1). */
struct TargetFixture : public ::testing::Test
{
    TargetFixture()
    {
        // Ids link the parts of the document: the clip names its part and its recipe, and the part
        // names the node that owns the parameter. A break in this chain leaves the clip without
        // effect on the target.
        document.parts.resize (1);
        document.parts[0].endpointNodeId = node;
        SongRecipe recipe;
        recipe.lengthBeats = 4.0;
        recipe.automation = { lane ({ node, "cutoff" }, { envelope (0.0, 4.0, { { 0.0, 0.0f }, { 4.0, 1.0f } }) }) };
        // The document gets a copy of the recipe, so later changes have to go through
        // document.recipes.
        document.recipes = { recipe };

        SongClip clip;
        clip.id = juce::Uuid();
        clip.partId = document.parts[0].id;
        clip.recipeId = recipe.id;
        clip.startBeat = 10.0;
        clip.lengthBeats = 6.0;
        // Playback starts 3 beats into the 4-beat recipe, so the first pass has only 1 beat left.
        clip.sourceOffsetBeats = 3.0;
        document.clips = { clip };

        SongParameterSpec spec;
        spec.address = { node, "cutoff", juce::Uuid::null() };
        // The cached value set on this binding turns up as the base value of the target.
        binding = registry.registerBinding (spec);
        binding->cachedValue = 0.25f;
    }

    AutomationTarget build() { return buildAutomationTarget (document, registry, binding, nullptr, nullptr); }

    const juce::Uuid node;
    SongDocument document;
    SongParameterRegistry registry;
    ParameterBindingPtr binding;
};

TEST_F (TargetFixture, ALoopingClipPlaysItsRecipeLanePassByPassFromItsOffset)
{
    const auto target = build();
    EXPECT_EQ (target.baseValue, 0.25f);
    ASSERT_EQ (target.clipEnvelopes.size(), 3u);

    // Passes start 3 beats before the clip, then 1 and 5 beats after it, each cut to [10, 16).
    const struct
    {
        double start, length;
    } expected[] = { { 10.0, 1.0 }, { 11.0, 4.0 }, { 15.0, 1.0 } };

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_DOUBLE_EQ (target.clipEnvelopes[i].startBeat, expected[i].start) << i;
        EXPECT_DOUBLE_EQ (target.clipEnvelopes[i].lengthBeats, expected[i].length) << i;
    }

    // Song beat 10.5 is 3.5 beats into the pass that began at 7, and the ramp over 4 beats gives
    // 3.5 / 4 = 0.875. Cutting the pass at 10 must not shift or stretch the ramp.
    EXPECT_NEAR (*target.clipEnvelopes[0].valueIfCovering (10.5), 0.875f, 1.0e-6f); // recipe beat 3.5
    EXPECT_NEAR (*target.clipEnvelopes[1].valueIfCovering (13.0), 0.5f, 1.0e-6f); // recipe beat 2
    EXPECT_NEAR (*target.clipEnvelopes[2].valueIfCovering (15.5), 0.125f, 1.0e-6f); // recipe beat 0.5
    EXPECT_TRUE (target.songEnvelopes.empty());
    EXPECT_TRUE (target.hasContent());
}

TEST_F (TargetFixture, CapturedValuesAndClipLanesComeWithTheClipAndSongLanesOnTop)
{
    // Without looping or an offset the recipe lane plays once, from 10 to 14, although the clip
    // runs on to 16.
    document.clips[0].loop = false;
    document.clips[0].sourceOffsetBeats = 0.0;
    juce::ValueTree captured (songRuntimeParametersType);
    captured.appendChild (
        juce::ValueTree ("Value", { { "ownerId", node.toString() }, { "parameterId", "cutoff" }, { "value", 0.6 } }),
        nullptr);
    // A captured value for another parameter of the same node must be left out.
    captured.appendChild (
        juce::ValueTree ("Value", { { "ownerId", node.toString() }, { "parameterId", "other" }, { "value", 0.9 } }),
        nullptr);
    document.recipes[0].graph.appendChild (captured, nullptr);
    document.automation = { lane ({ node, "cutoff", document.clips[0].id },
                                  { envelope (0.0, 100.0, { { 0.0, 0.3f } }) }),
                            lane ({ node, "cutoff" }, { envelope (12.0, 1.0, { { 0.0, 0.9f } }) }) };
    // A null occurrence makes this a song lane. With the clip's id, like the lane before it, it
    // would count as the clip's.
    document.automation[1].address.occurrenceId = juce::Uuid::null();

    auto target = build();
    ASSERT_EQ (target.clipEnvelopes.size(), 3u);
    // The order of the list is part of the result: first the captured value, then the recipe lane,
    // then the clip's own lane.
    EXPECT_EQ (target.clipEnvelopes[0].points[0].interpolation, AutomationInterpolation::step);
    EXPECT_FLOAT_EQ (target.clipEnvelopes[0].points[0].value, 0.6f); // the captured value over the clip
    EXPECT_DOUBLE_EQ (target.clipEnvelopes[1].startBeat, 10.0); // the recipe lane, once
    EXPECT_DOUBLE_EQ (target.clipEnvelopes[1].lengthBeats, 4.0);
    EXPECT_DOUBLE_EQ (target.clipEnvelopes[2].startBeat, 10.0); // the clip-bound lane cut to the clip
    EXPECT_DOUBLE_EQ (target.clipEnvelopes[2].lengthBeats, 6.0);
    ASSERT_EQ (target.songEnvelopes.size(), 1u);

    // Muted or live clips bring nothing; nor do clips on a part of another node.
    for (auto change :
         { +[] (SongDocument& d) { d.clips[0].muted = true; }, +[] (SongDocument& d) { d.clips[0].live = true; },
           +[] (SongDocument& d) { d.parts[0].endpointNodeId = juce::Uuid(); } })
    {
        // Each change gets a fresh copy, so one reason alone has to silence the clip. The plus
        // before each lambda turns it into a plain function pointer, which gives the list a single
        // element type.
        auto copy = document;
        change (copy);
        EXPECT_TRUE (buildAutomationTarget (copy, registry, binding, nullptr, nullptr).clipEnvelopes.empty());
    }
}

TEST_F (TargetFixture, PrimaryMixControlsTakeSongLanesOnly)
{
    SongParameterSpec spec = binding->spec;
    spec.primaryMixControl = true;
    // build() uses the member, so it has to take the binding that comes back for the changed spec.
    binding = registry.registerBinding (spec);
    EXPECT_TRUE (build().clipEnvelopes.empty());
}

TEST_F (TargetFixture, LanesOfAnAliasPlayTheTarget)
{
    document.recipes[0].automation[0].address.parameterId = "filter";
    // The first address is the alias and the second the one it stands for. The lane still says
    // "filter" while the target is built for "cutoff".
    registry.addAlias ({ node, "filter" }, { node, "cutoff" });
    EXPECT_EQ (build().clipEnvelopes.size(), 3u);
}

} // namespace
} // namespace kalvo::song
