/*
 * Checks how saved plug-in nodes are paired with the tracks of an edit whose hosted plug-ins may
 * have changed. The rig builds tracks from made-up descriptions and nodes from identifier strings,
 * then hands both lists to match, which returns the pairs with the pass that found them and fills
 * a list of nodes left over. The cases cover the splitting of identifiers, the passes from strict
 * to loose, the claiming order and the nodes that must not reach the looser passes.
 */
#include "core/tracks/PluginNodeMatcher.h"

#include "composition/plugins/PluginNode.h"
#include "engine/plugins/ExternalPlugin.h"
#include "engine/plugins/FourOscPlugin.h"
#include "support/EngineTestHelpers.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using Pass = PluginNodeMatcher::Pass;

juce::PluginDescription describe (const char* format, const char* name, int uid, const char* file)
{
    juce::PluginDescription d;
    d.pluginFormatName = format;
    d.name = name;
    d.uniqueId = uid;
    d.fileOrIdentifier = juce::String ("/nonexistent/") + file; // never loads: only its description counts
    return d;
}

/** An edit whose tracks each hold one hosted plug-in that failed to load (or a 4osc). */
struct MatcherRig
{
    // Inserts at index 0, ahead of anything else the track holds.
    engine::AudioTrack* addTrack (const juce::PluginDescription& d)
    {
        auto* track = edit->insertNewAudioTrack();
        track->pluginList.insertPlugin (edit->getPluginCache().createNewPlugin (engine::ExternalPlugin::xmlTypeName, d),
                                        0);
        return track;
    }

    engine::AudioTrack* addFourOscTrack()
    {
        auto* track = edit->insertNewAudioTrack();
        track->pluginList.insertPlugin (edit->getPluginCache().createNewPlugin (engine::FourOscPlugin::xmlTypeName, {}),
                                        0);
        return track;
    }

    // An empty internalType stands for a hosted plug-in. The rig owns the node, and the returned
    // pointer stays valid as more are added because the vector holds unique_ptrs.
    PluginNode* addNode (const juce::String& identifier, const juce::String& internalType = {})
    {
        nodes.push_back (std::make_unique<PluginNode>());
        nodes.back()->pluginIdentifier = identifier;
        nodes.back()->internalType = internalType;
        return nodes.back().get();
    }

    // Keeps the order in which the nodes were added, since that decides who claims a plug-in
    // first.
    std::vector<PluginNode*> nodeList() const
    {
        std::vector<PluginNode*> list;

        for (auto& n : nodes)
            list.push_back (n.get());

        return list;
    }

    // Declared before the edit so that it outlives it.
    std::unique_ptr<engine::Engine> engine = engine::test::makeTestEngine();
    std::unique_ptr<engine::Edit> edit = engine::Edit::createEmpty (*engine);
    std::vector<std::unique_ptr<PluginNode>> nodes;
};

TEST (PluginNodeMatcher, SplitsIdentifiersIntoFormatNameAndUid)
{
    struct Case
    {
        const char* identifier;
        const char *format, *name, *uid;
    };
    // The name may hold dashes, so the split works from both ends. In
    // "VST3-Name-With-Dashes-abc-def" the last dash sets off the uid "def", the one before it sets
    // off "abc", which is dropped, and the first dash ends the format. What remains is the name.
    // With fewer than three dashes all the parts stay empty.
    const Case cases[] = {
        { "LV2-MDA JX10-1a2b-3c4d", "LV2", "MDA JX10", "3c4d" },
        { "VST3-Name-With-Dashes-abc-def", "VST3", "Name-With-Dashes", "def" },
        { "a-b-c", "", "", "" }, // b ("a") holds no dash
        { "a-b", "", "", "" },
        { "nodash", "", "", "" },
        { "", "", "", "" },
    };

    for (const auto& c : cases)
    {
        const auto parts = PluginNodeMatcher::splitPluginIdentifier (c.identifier);
        EXPECT_EQ (parts.format, c.format) << c.identifier;
        EXPECT_EQ (parts.name, c.name) << c.identifier;
        EXPECT_EQ (parts.uid, c.uid) << c.identifier;
    }
}

TEST (PluginNodeMatcher, EachPassFindsWhatTheEarlierOnesCouldNot)
{
    struct Case
    {
        const char* what;
        // The node's identifier is made from saved, while present is what the track holds now.
        juce::PluginDescription saved, present;
        Pass pass;
    };
    // Each row spoils one more thing that the stricter passes need. In the fourth, uid 9 in place
    // of 7 defeats the three passes before it, and name and format still agree; in the fifth only
    // the name is left.
    const Case cases[] = {
        { "the same plug-in", describe ("VST3", "Pad", 7, "a.vst3"), describe ("VST3", "Pad", 7, "a.vst3"),
          Pass::identifier },
        { "a new version (another file)", describe ("VST3", "Pad", 7, "a.vst3"), describe ("VST3", "Pad", 7, "b.vst3"),
          Pass::formatNameUid },
        { "now only as CLAP", describe ("VST3", "Pad", 7, "a.vst3"), describe ("CLAP", "Pad", 7, "a.clap"),
          Pass::nameUid },
        { "another unique id", describe ("VST3", "Pad", 7, "a.vst3"), describe ("VST3", "Pad", 9, "a.vst3"),
          Pass::nameFormat },
        { "only the name left", describe ("VST3", "Pad", 7, "a.vst3"), describe ("LV2", "Pad", 9, "urn:pad"),
          Pass::name },
    };

    for (const auto& c : cases)
    {
        MatcherRig rig;
        // A decoy that comes first and shares format and uid 7 with the saved plug-in, so a pass
        // that left out the name would pick it.
        rig.addTrack (describe ("VST3", "Other", 7, "o.vst3"));
        auto* track = rig.addTrack (c.present);
        auto* node = rig.addNode (c.saved.createIdentifierString());

        std::vector<PluginNode*> unmatched;
        const auto matches = PluginNodeMatcher::match (rig.nodeList(), rig.edit->getAudioTracks(), unmatched);

        ASSERT_EQ (matches.size(), 1u) << c.what;
        EXPECT_EQ (matches[0].node, node);
        EXPECT_EQ (matches[0].track, track) << c.what;
        EXPECT_EQ (matches[0].pass, c.pass) << c.what << ": " << PluginNodeMatcher::describe (matches[0].pass);
        EXPECT_TRUE (unmatched.empty());
    }
}

TEST (PluginNodeMatcher, APluginIsClaimedOnceInNodeAndTrackOrder)
{
    // Three nodes want the same plug-in and two tracks have it. The first two nodes take the
    // tracks in order, and the third must be reported, not given a track already claimed.
    MatcherRig rig;
    const auto pad = describe ("VST3", "Pad", 7, "a.vst3");
    auto* first = rig.addTrack (pad);
    auto* second = rig.addTrack (pad);
    auto* a = rig.addNode (pad.createIdentifierString());
    auto* b = rig.addNode (pad.createIdentifierString());
    auto* c = rig.addNode (pad.createIdentifierString());
    rig.addNode ({}); // no identifier: never matched nor reported

    std::vector<PluginNode*> unmatched;
    const auto matches = PluginNodeMatcher::match (rig.nodeList(), rig.edit->getAudioTracks(), unmatched);

    ASSERT_EQ (matches.size(), 2u);
    EXPECT_EQ (matches[0].node, a);
    EXPECT_EQ (matches[0].track, first);
    EXPECT_EQ (matches[1].node, b);
    EXPECT_EQ (matches[1].track, second);
    EXPECT_EQ (unmatched, std::vector<PluginNode*> { c });
}

TEST (PluginNodeMatcher, BuiltInNodesMatchOnlyTheirPluginTypeInTheFirstPass)
{
    MatcherRig rig;
    rig.addTrack (describe ("VST3", "4osc", 1, "4osc.vst3")); // a hosted plug-in named like the type
    auto* fourOsc = rig.addFourOscTrack();
    // The decoy's track comes first and bears the name "4osc", but a node with an internalType
    // goes by plug-in type, so it has to skip that track.
    auto* quadrel = rig.addNode (engine::FourOscPlugin::xmlTypeName, "quadrel");
    // No track holds this type, and a built-in node gets no looser pass, so it ends up among the
    // unmatched.
    auto* tabora = rig.addNode ("kalvo_tabora", "tabora");

    std::vector<PluginNode*> unmatched;
    const auto matches = PluginNodeMatcher::match (rig.nodeList(), rig.edit->getAudioTracks(), unmatched);

    ASSERT_EQ (matches.size(), 1u);
    EXPECT_EQ (matches[0].node, quadrel);
    EXPECT_EQ (matches[0].track, fourOsc);
    EXPECT_EQ (matches[0].pass, Pass::identifier);
    EXPECT_EQ (unmatched, std::vector<PluginNode*> { tabora });
}

TEST (PluginNodeMatcher, AnIdentifierWithTooFewDashesMatchesOnlyExactly)
{
    MatcherRig rig;
    rig.addTrack (describe ("VST3", "Pad", 7, "a.vst3"));
    // A plug-in of this very name is on the track, but the identifier splits into empty parts, so
    // the looser passes have no name to compare.
    rig.addNode ("Pad");

    std::vector<PluginNode*> unmatched;
    EXPECT_TRUE (PluginNodeMatcher::match (rig.nodeList(), rig.edit->getAudioTracks(), unmatched).empty());
    EXPECT_EQ (unmatched.size(), 1u);
}

} // namespace
} // namespace kalvo
