/*
 * Checks how scenes are written to a ValueTree and read back. One test sends a filled manager
 * through XML text into a second one and compares the two field by field. A table of small
 * handwritten documents covers missing, repeated and out-of-range entries and the defaults that
 * replace them. The remaining tests pin down what an empty manager writes and that a tree of the
 * wrong type leaves the present scenes alone.
 */
#include "support/FakeSceneHost.h"

#include "song/scenes/SceneManager.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

// Text that is not well-formed gives an invalid tree, which restoreFromXml ignores. A typo in a
// row of the table would therefore show up as slot 10 still being stored.
juce::ValueTree parse (const char* xml) { return juce::ValueTree::fromXml (xml); }

TEST (SceneFile, WritingAndReadingGiveBackEveryPartOfAScene)
{
    test::FakeSceneHost host;
    auto* transpose = host.add<TransposeTransformer>();
    auto* plugin = host.add<PluginNode>();
    const auto route = host.addRoute (0.8f);
    host.matrix.setRouteRateMultiplier (route, 2.5f);
    host.matrix.setRouteCurve (route, CurveType::exponential);
    // These values differ from the defaults a reader falls back on, such as 120 BPM and Major, so
    // a field lost on the way cannot pass unnoticed.
    transpose->setSemitones (7);
    plugin->setNodeGainDb (-4.5f);
    plugin->setNodePan (0.3f);
    host.tempo = 97.5;
    host.setMasterKey (9, "Minor");

    SceneManager scenes;
    scenes.setSceneName (3, "Bridge");
    scenes.storeScene (3, host);
    // Stored last, slot 7 is the active one, which makes the index differ from the slot compared
    // below.
    scenes.storeScene (7, host);

    SceneManager read;
    // Going through text, not handing over the tree itself, also tests that numbers survive being
    // written as digits.
    read.restoreFromXml (juce::ValueTree::fromXml (scenes.createXml().toXmlString()));

    EXPECT_EQ (read.getActiveSceneIndex(), 7);

    for (int slot = 0; slot < SceneManager::numSlots; ++slot)
        EXPECT_EQ (read.hasScene (slot), slot == 3 || slot == 7) << slot;

    const auto& a = scenes.getScene (3);
    const auto& b = read.getScene (3);
    EXPECT_EQ (b.name, "Bridge");
    EXPECT_EQ (b.tempo, 97.5);
    EXPECT_TRUE (b.masterKeyEnabled);
    EXPECT_EQ (b.masterKeyRoot, 9);
    EXPECT_EQ (b.masterKeyScale, "Minor");
    EXPECT_EQ (b.nodeIds, a.nodeIds);
    ASSERT_EQ (b.nodeSnapshots.size(), a.nodeSnapshots.size());

    // Snapshots are compared by position, so their order has to survive as well.
    for (size_t i = 0; i < a.nodeSnapshots.size(); ++i)
    {
        const auto& x = a.nodeSnapshots[i];
        const auto& y = b.nodeSnapshots[i];
        EXPECT_EQ (y.nodeId, x.nodeId);
        EXPECT_TRUE (y.state.isEquivalentTo (x.state)) << i;
        EXPECT_EQ (y.parameters, x.parameters) << "floats come back exactly";
        EXPECT_EQ (y.isPluginNode, x.isPluginNode);
        EXPECT_EQ (y.gainDb, x.gainDb);
        EXPECT_EQ (y.pan, x.pan);
        EXPECT_EQ (y.pluginState.isValid(), x.pluginState.isValid());
    }

    EXPECT_EQ (b.modSnapshot.depths, a.modSnapshot.depths);
    EXPECT_EQ (b.modSnapshot.rateMultipliers, a.modSnapshot.rateMultipliers);
    EXPECT_EQ (b.modSnapshot.curveTypes, a.modSnapshot.curveTypes);
    EXPECT_TRUE (b.modSnapshot.routes.isEquivalentTo (a.modSnapshot.routes));
    EXPECT_TRUE (b.modSnapshot.sources.isEquivalentTo (a.modSnapshot.sources));
}

TEST (SceneFile, AProjectWithoutScenesWritesOnlyTheActiveIndex)
{
    SceneManager scenes;
    const auto tree = scenes.createXml();
    EXPECT_EQ (tree.getType().toString(), "SceneManager");
    EXPECT_EQ (tree.getNumChildren(), 0);
    EXPECT_EQ (tree.getNumProperties(), 1);
    // -1 stands for no active scene and is written out, not left off.
    EXPECT_EQ ((int) tree["activeSceneIndex"], -1);
}

// One document and what reading it must give. storedSlots is the full list: a slot not named in it
// has to be empty. check looks at details and may be left empty.
struct ReadCase
{
    const char* what;
    const char* xml;
    std::vector<int> storedSlots;
    int activeIndex;
    std::function<void (const SceneManager&)> check;
};

TEST (SceneFile, ReadingTakesWhatItCanAndIgnoresTheRest)
{
    // Without the attribute the active index reads -1. With it, the number is taken even if that
    // slot holds no scene, as 9 is in the row that stores only slot 5.
    const ReadCase cases[] = {
        { "out-of-range and missing slots are skipped",
          R"(<SceneManager activeSceneIndex="2"><Scene slot="16"/><Scene name="x"/><Scene slot="-1"/>
             <Scene slot="2" name="kept"/></SceneManager>)",
          { 2 },
          2,
          [] (const SceneManager& s) { EXPECT_EQ (s.getScene (2).name, "kept"); } },
        { "a later scene of the same slot wins",
          R"(<SceneManager><Scene slot="3" name="first"/><Scene slot="3" name="second"/></SceneManager>)",
          { 3 },
          -1,
          [] (const SceneManager& s) { EXPECT_EQ (s.getScene (3).name, "second"); } },
        { "a snapshot with only Params has no state",
          R"(<SceneManager><Scene slot="0"><NodeSnapshots><NodeSnapshot nodeId="0123456789abcdef0123456789abcdef">
             <Params><Param id="gain" value="0.5"/><Param id="gain" value="0.25"/></Params></NodeSnapshot>
             </NodeSnapshots></Scene></SceneManager>)",
          { 0 },
          -1,
          [] (const SceneManager& s)
          {
              const auto& n = s.getScene (0).nodeSnapshots.at (0);
              EXPECT_FALSE (n.state.isValid());
              EXPECT_FALSE (n.pluginState.isValid());
              // Both Param entries carry the same id; the later one, 0.25, replaces 0.5.
              EXPECT_EQ (n.parameters.at ("gain"), 0.25f);
              EXPECT_EQ (n.nodeId, juce::Uuid ("0123456789abcdef0123456789abcdef"));
          } },
        { "a node state loses its mastering chain",
          R"(<SceneManager><Scene slot="1"><NodeSnapshots><NodeSnapshot><CompositionNode type="5">
             <MasteringChain/><Connections/></CompositionNode><Params/><PluginState/></NodeSnapshot>
             </NodeSnapshots></Scene></SceneManager>)",
          { 1 },
          -1,
          [] (const SceneManager& s)
          {
              const auto& n = s.getScene (1).nodeSnapshots.at (0);
              EXPECT_TRUE (n.state.hasType ("CompositionNode"));
              // Only this child is taken out of the node's state; its sibling Connections stays.
              EXPECT_FALSE (n.state.getChildWithName ("MasteringChain").isValid());
              EXPECT_TRUE (n.state.getChildWithName ("Connections").isValid());
              EXPECT_FALSE (n.pluginState.isValid()) << "an empty PluginState holds none";
              // The snapshot has no nodeId attribute, and is kept with a null id instead of being
              // skipped.
              EXPECT_TRUE (n.nodeId.isNull());
          } },
        { "a depth entry with only its id reads 1, 1 and 0",
          R"(<SceneManager><Scene slot="4"><ModSnapshot><RouteDepths><Depth routeId="r"/></RouteDepths>
             </ModSnapshot></Scene></SceneManager>)",
          { 4 },
          -1,
          [] (const SceneManager& s)
          {
              const auto& m = s.getScene (4).modSnapshot;
              EXPECT_EQ (m.depths.at ("r"), 1.0f);
              EXPECT_EQ (m.rateMultipliers.at ("r"), 1.0f);
              EXPECT_EQ (m.curveTypes.at ("r"), 0);
              // The ModSnapshot has no element for sources, so that tree stays invalid while the
              // depths beside it are still read.
              EXPECT_FALSE (m.sources.isValid());
          } },
        { "defaults of a bare scene",
          R"(<SceneManager activeSceneIndex="9"><Scene slot="5"/></SceneManager>)",
          { 5 },
          9,
          [] (const SceneManager& s)
          {
              const auto& sc = s.getScene (5);
              EXPECT_EQ (sc.tempo, 120.0);
              EXPECT_EQ (sc.masterKeyScale, "Major");
              EXPECT_FALSE (sc.masterKeyEnabled);
              // Reading does not make up a name; "Scene 6" would be given only by a store.
              EXPECT_TRUE (sc.name.isEmpty());
          } },
        { "no scenes empty every slot and keep the index", R"(<SceneManager activeSceneIndex="6"/>)", {}, 6, {} },
    };

    for (const auto& c : cases)
    {
        SceneManager scenes;
        test::FakeSceneHost host;
        // No row lists slot 10, so a read that merged into the old scenes instead of replacing
        // them would fail the slot check.
        scenes.storeScene (10, host); // replaced by every read

        scenes.restoreFromXml (parse (c.xml));
        SCOPED_TRACE (c.what);

        for (int slot = 0; slot < SceneManager::numSlots; ++slot)
            EXPECT_EQ (scenes.hasScene (slot),
                       std::find (c.storedSlots.begin(), c.storedSlots.end(), slot) != c.storedSlots.end())
                << slot;

        EXPECT_EQ (scenes.getActiveSceneIndex(), c.activeIndex);

        // The last row has no function, and calling an empty std::function throws.
        if (c.check)
            c.check (scenes);
    }
}

TEST (SceneFile, ATreeOfAnotherTypeChangesNothing)
{
    test::FakeSceneHost host;
    SceneManager scenes;
    scenes.storeScene (2, host);

    // Neither a foreign root type, even with a readable index of 5, nor an invalid tree may clear
    // anything. The type is thus checked before the old scenes are dropped.
    scenes.restoreFromXml (parse ("<Scenes activeSceneIndex=\"5\"/>"));
    scenes.restoreFromXml ({});

    EXPECT_TRUE (scenes.hasScene (2));
    EXPECT_EQ (scenes.getActiveSceneIndex(), 2);
}

} // namespace
} // namespace kalvo
