/*
 * Merges the modulation part of a patch into an existing matrix and checks the ids that come out.
 * Trees are parsed from short XML texts and merged with a map from old to new node ids; the
 * resulting lists are then read back mostly by position, since imported children follow the
 * existing ones in patch order. New ids are compared with each other, not with fixed texts,
 * because their form is up to the merge. The last test covers the text replacement on its own,
 * without trees.
 */
#include "ui/main/PatchModulationMerge.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
juce::ValueTree parse (const char* xml) { return juce::ValueTree::fromXml (xml); }

// One source and one route are already present, so index 0 of each list is taken and imported
// children begin at index 1.
juce::ValueTree existingMatrix()
{
    return parse ("<ModulationMatrix><Sources><Source id=\"kept\" sourceType=\"LFO\"/></Sources>"
                  "<Routes><Route id=\"r0\" sourceId=\"kept\" targetId=\"global:tempo\"/></Routes></ModulationMatrix>");
}

// Gives an invalid tree when no child has the id, so the result can be tested with isValid().
juce::ValueTree findById (const juce::ValueTree& list, const juce::String& id)
{
    for (const auto& child : list)
        if (child["id"].toString() == id)
            return child;
    return {};
}
}

TEST (PatchModulationMerge, SourcesAndRoutesComeInWithNewIdsPointingAtTheImportedNodes)
{
    const auto patch =
        parse ("<Modulation><Sources>"
               "<Source id=\"env\" sourceType=\"Envelope\" triggerNodeId=\"p\" rate=\"2\"/>"
               "<Source id=\"follow\" sourceType=\"EnvelopeFollower\" inputNodeId=\"elsewhere\"/>"
               "<Source sourceType=\"LFO\"/>"
               "</Sources><Routes>"
               "<Route id=\"a\" sourceId=\"env\" targetId=\"s:plugin:cutoff\" depth=\"0.5\" bipolar=\"1\"/>"
               "<Route id=\"b\" sourceId=\"follow\" targetParam=\"global:tempo\"/>"
               "<Route id=\"c\" sourceId=\"env\" targetId=\"mod:follow:rate\"/>"
               "<Route id=\"d\" sourceId=\"nowhere\" targetId=\"global:tempo\"/>"
               "<Route id=\"e\" sourceId=\"env\"/>"
               "</Routes></Modulation>");
    // "p" is used as a whole property and "s" as the first part of a longer target, so the two
    // entries test different kinds of replacement.
    const PatchModulationMerge::IdMap nodes { { "p", "P-NEW" }, { "s", "S-NEW" } };

    const auto merged = PatchModulationMerge::merge (existingMatrix(), patch, nodes);
    const auto sources = merged.getChildWithName ("Sources");
    const auto routes = merged.getChildWithName ("Routes");

    // What was there stays; a source without an id and routes without a known source or a target are dropped.
    ASSERT_EQ (sources.getNumChildren(), 3);
    // Routes d and e go, which leaves r0, a, b and c. The asserted counts also make the indexes
    // below valid.
    ASSERT_EQ (routes.getNumChildren(), 4);
    EXPECT_TRUE (findById (sources, "kept").isValid());
    EXPECT_TRUE (findById (routes, "r0").isValid());

    const auto envelope = sources.getChild (1), follower = sources.getChild (2);
    EXPECT_EQ (envelope["sourceType"].toString(), "Envelope");
    EXPECT_NE (envelope["id"].toString(), "env");
    EXPECT_EQ (envelope["triggerNodeId"].toString(), "P-NEW");
    EXPECT_EQ ((int) envelope["rate"], 2); // everything else passes unchanged
    EXPECT_EQ (follower["inputNodeId"].toString(), "elsewhere"); // not imported: kept

    const auto toCutoff = routes.getChild (1), toTempo = routes.getChild (2), toSource = routes.getChild (3);
    EXPECT_NE (toCutoff["id"].toString(), "a");
    EXPECT_EQ (toCutoff["sourceId"].toString(), envelope["id"].toString());
    EXPECT_EQ (toCutoff["targetId"].toString(), "S-NEW:plugin:cutoff");
    // Attributes parsed from XML are held as text, so the casts here convert "0.5" and "1".
    EXPECT_EQ ((double) toCutoff["depth"], 0.5);
    EXPECT_TRUE ((bool) toCutoff["bipolar"]);

    // Route b names its target in targetParam; the merged route must carry it as targetId, with
    // the old property gone.
    EXPECT_EQ (toTempo["targetId"].toString(), "global:tempo");
    EXPECT_FALSE (toTempo.hasProperty ("targetParam"));
    EXPECT_EQ (toTempo["sourceId"].toString(), follower["id"].toString());

    // A target on a source of the patch follows the source's new id.
    EXPECT_EQ (toSource["targetId"].toString(), "mod:" + follower["id"].toString() + ":rate");
}

TEST (PatchModulationMerge, TwoImportsOfOnePatchGetIndependentIds)
{
    const auto patch = parse ("<Modulation><Sources><Source id=\"lfo\" sourceType=\"LFO\"/></Sources>"
                              "<Routes><Route sourceId=\"lfo\" targetId=\"global:tempo\"/></Routes></Modulation>");

    // The first result is the input of the second merge, so the same patch arrives while a copy of
    // it is already in the matrix. An id made from the patch's id alone would collide here.
    const auto once = PatchModulationMerge::merge (existingMatrix(), patch, {});
    const auto twice = PatchModulationMerge::merge (once, patch, {});
    const auto sources = twice.getChildWithName ("Sources");
    const auto routes = twice.getChildWithName ("Routes");

    ASSERT_EQ (sources.getNumChildren(), 3);
    EXPECT_NE (sources.getChild (1)["id"], sources.getChild (2)["id"]);
    ASSERT_EQ (routes.getNumChildren(), 3);
    // The patch's route has no id of its own. Unlike a source without one, it is still imported
    // and gets a new id.
    EXPECT_NE (routes.getChild (1)["id"], routes.getChild (2)["id"]);
    // The second route must lead to the second copy of the source. A link to the first copy would
    // be valid too, but would tie the two imports together.
    EXPECT_EQ (routes.getChild (2)["sourceId"], sources.getChild (2)["id"]);
}

TEST (PatchModulationMerge, APatchWithoutModulationLeavesTheMatrixAlone)
{
    const auto matrix = existingMatrix();
    // Three forms of nothing to import: an invalid tree, one without lists, and one with an
    // unrelated child.
    const juce::ValueTree cases[] = { {}, parse ("<Modulation/>"), parse ("<Modulation><Other/></Modulation>") };

    // ValueTree's == compares identity, not content, so merge has to hand back the very tree it
    // was given; an equal copy would fail.
    for (const auto& patch : cases)
        EXPECT_EQ (PatchModulationMerge::merge (matrix, patch, { { "p", "q" } }), matrix);

    // A matrix tree without its lists gets them.
    const auto merged = PatchModulationMerge::merge (
        juce::ValueTree ("ModulationMatrix"),
        parse ("<Modulation><Sources><Source id=\"x\" sourceType=\"LFO\"/></Sources></Modulation>"), {});
    EXPECT_EQ (merged.getChildWithName ("Sources").getNumChildren(), 1);
    EXPECT_TRUE (merged.getChildWithName ("Routes").isValid());
}

TEST (PatchModulationMerge, IdsAreReplacedOnlyAsWholePartsOfATarget)
{
    struct Case
    {
        const char *text, *expected;
    };

    // "X" is mapped so that the lower-case "x" below has a near match it must not be confused
    // with.
    const PatchModulationMerge::IdMap ids { { "p", "P-NEW" }, { "X", "y" } };
    const Case cases[] = {
        { "p:plugin:gain", "P-NEW:plugin:gain" },
        { "global:tempo", "global:tempo" }, // holds a "p", but no part is an id
        { "pp:plugin:p", "pp:plugin:P-NEW" },
        { "x:plugin:gain", "x:plugin:gain" }, // case-sensitive
        { "", "" },
        { "p", "P-NEW" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PatchModulationMerge::replaceIdsInText (c.text, ids), c.expected) << c.text;
}
