/*
 * Places stored scenes in the song and converts a whole arrangement into song sections, checking
 * the sections, the clips and the pattern state that a clip's recipe carries. The fixture stores
 * three scenes that differ in the pattern's active state, so the state number tells which scene a
 * clip came from. A refused call returns a message and an empty one means success; for refusals
 * the tests compare the document's value tree before and after to show that nothing changed.
 */
#include "support/ProjectTestHelpers.h"

#include "composition/modulation/AutomationSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/plugins/MixerNode.h"
#include "core/host/KalvoEngine.h"
#include "core/project/ProjectHistory.h"
#include "core/song/SongController.h"
#include "song/compiler/RecipeGraph.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

/** A pattern of three states into a synth; scene n (0..2) holds the pattern in state n. */
struct SceneFixture : public ::testing::Test
{
    void SetUp() override
    {
        KalvoEngine::registerBuiltInPluginTypes (*p.engine);
        auto* mixer = project.addNode (std::make_unique<MixerNode>());
        auto node = std::make_unique<Pattern>();
        // A new pattern already has one state, so two more make three.
        node->addStateWithNotes ({}, 4.0);
        node->addStateWithNotes ({}, 4.0);
        pattern = dynamic_cast<Pattern*> (project.addNode (std::move (node)));
        project.wireUpPattern (pattern);
        synth = test::loadPlainQuadrel (project);
        ASSERT_NE (synth, nullptr);
        project.connectNodes (pattern, 0, synth, 0);
        project.connectNodes (synth, 0, mixer, 0);

        auto& scenes = project.getSceneManager();

        for (int i = 0; i < 3; ++i)
        {
            // storeScene takes the state that the project is in at that moment, so the pattern is
            // switched first; swap the two calls and the scenes hold the wrong states.
            pattern->setActiveState (i);
            scenes.storeScene (i, project);
            scenes.setSceneName (i, sceneNames[i]);
        }

        pattern->setActiveState (1); // the live graph is elsewhere
    }

    song::SongController& song() { return *project.getSongController(); }

    /** The state the recipe of a clip holds the pattern in, -1 when it has none. */
    int recipeState (const song::SongClip& clip)
    {
        const auto* recipe = song().getDocument().findRecipe (clip.recipeId);

        if (recipe == nullptr)
            return -1;

        // The recipe holds saved node trees, not live nodes. Each is rebuilt as a temporary node
        // until one has the pattern's id, and a tree that gives no node is skipped. A result of -1
        // therefore means either no recipe or a recipe without the pattern.
        const auto nodes = recipe->graph.getChildWithName (song::RecipeGraph::nodes);

        for (const auto& tree : nodes)
            if (auto node = createFromState (tree); node != nullptr && node->getId() == pattern->getId())
                return node->getActiveState();

        return -1;
    }

    test::ManualClockProject p;
    // Refers into p, so p has to be declared, and thus constructed, before it.
    KalvoProject& project = *p.project;
    Pattern* pattern = nullptr;
    PluginNode* synth = nullptr;
    const char* const sceneNames[3] = { "Intro", "Verse", "Chorus" };
};

TEST_F (SceneFixture, PlacedScenesBecomeSectionsInTheirStatesAndUndoRemovesThem)
{
    ProjectHistory history;
    history.push (project.saveToStateWithEdit());

    for (int i = 0; i < 3; ++i)
        ASSERT_EQ (song().placeScene (i, 8.0 * i, 8.0), "") << i;

    // Both states are now on the history: undo goes back to the one pushed before the placements,
    // redo to this one.
    history.push (project.saveToStateWithEdit());

    const auto& document = song().getDocument();
    ASSERT_EQ (document.sections.size(), 3u);
    ASSERT_EQ (document.clips.size(), 3u);

    for (int i = 0; i < 3; ++i)
    {
        const auto& section = document.sections[(size_t) i];
        EXPECT_EQ (section.name, sceneNames[i]);
        EXPECT_DOUBLE_EQ (section.startBeat, 8.0 * i);
        EXPECT_DOUBLE_EQ (section.lengthBeats, 8.0);

        const auto clip = std::find_if (document.clips.begin(), document.clips.end(),
                                        [&] (const song::SongClip& c) { return c.sectionId == section.id; });
        ASSERT_NE (clip, document.clips.end()) << i;
        EXPECT_DOUBLE_EQ (clip->startBeat, 8.0 * i);
        EXPECT_EQ (recipeState (*clip), i) << i;
        EXPECT_TRUE (clip->name.startsWith (juce::String (sceneNames[i]) + " / ")) << clip->name;
    }

    // The live graph is left as it was.
    EXPECT_EQ (pattern->getActiveState(), 1);

    ASSERT_TRUE (project.restoreFromState (history.undo()));
    EXPECT_TRUE (project.getSongDocument().sections.empty());
    EXPECT_TRUE (project.getSongDocument().clips.empty());
    ASSERT_TRUE (project.restoreFromState (history.redo()));
    EXPECT_EQ (project.getSongDocument().sections.size(), 3u);
}

TEST_F (SceneFixture, APlacementThatCannotBeMadeChangesNothing)
{
    ASSERT_EQ (song().placeScene (0, 0.0, 8.0), "");
    const auto before = song().getDocument().toValueTree();

    // Scene 0 already fills beats 0 to 8, so the last case, at beats 4 to 12, overlaps it. Scenes
    // 5 and -1 were never stored. A NaN start is not caught by a test such as start < 0, because
    // that comparison is false for NaN.
    const struct
    {
        int scene;
        double start, length;
        const char* reason;
    } cases[] = {
        { 5, 16.0, 8.0, "That scene is empty." },
        { -1, 16.0, 8.0, "That scene is empty." },
        { 1, -1.0, 8.0, "Choose a valid song range for this scene." },
        { 1, 16.0, 0.0, "Choose a valid song range for this scene." },
        { 1, std::nan (""), 8.0, "Choose a valid song range for this scene." },
        { 1, 4.0, 8.0, "Make space on the part lanes before placing this scene." },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (song().placeScene (c.scene, c.start, c.length), c.reason) << c.scene << " at " << c.start;
        EXPECT_TRUE (song().getDocument().toValueTree().isEquivalentTo (before)) << c.reason;
    }

    // Inside an existing section: the clips join it and no section is added.
    song().getDocument().sections[0].lengthBeats = 32.0;
    // The section now spans beats 0 to 32 while the first clip still ends at beat 8, so beats 8 to
    // 16 are free and lie inside it.
    ASSERT_EQ (song().placeScene (2, 8.0, 8.0), "");
    ASSERT_EQ (song().getDocument().sections.size(), 1u);
    EXPECT_EQ (song().getDocument().clips[1].sectionId, song().getDocument().sections[0].id);
}

TEST_F (SceneFixture, AnArrangementConvertsIntoSections)
{
    auto& arrangement = project.getArrangement();
    const auto add = [&] (const char* name, int bars, int scene, int repeats, bool muted = false)
    {
        ArrangementSection s;
        s.id = juce::Uuid();
        s.name = name;
        s.lengthBars = bars;
        s.sceneIndex = scene;
        s.repeats = repeats;
        s.muted = muted;
        // A known seed lets the checks below follow the value into each clip's recipe.
        s.randomSeed = 77;
        arrangement.sections.push_back (s);
    };

    // A bar is 4 beats. Lead-in has no scene and none before it, so it becomes a section without a
    // clip. A becomes three sections, one per repeat. The muted section and the one with zero
    // repeats take up no time. Same again names no scene either, but expects state 1, the scene of
    // those two left-out sections, and not state 0 of A.
    add ("Lead-in", 1, -1, 1);
    add ("A", 1, 0, 3);
    add ("Skipped", 2, 1, 1, true);
    add ("Gone", 2, 1, 0);
    add ("Same again", 2, -1, 1);
    add ("B", 1, 2, 1);
    // This section is not among the expected ones: the conversion replaces the sections that the
    // song held.
    song().addSection ("Old", 8.0);

    ASSERT_EQ (song().convertArrangement (true), "");
    const auto& document = song().getDocument();

    const std::vector<std::tuple<juce::String, double, double, int>> expected = {
        { "Lead-in", 0.0, 4.0, -1 }, { "A", 4.0, 4.0, 0 },           { "A", 8.0, 4.0, 0 },
        { "A", 12.0, 4.0, 0 },       { "Same again", 16.0, 8.0, 1 }, { "B", 24.0, 4.0, 2 },
    };

    ASSERT_EQ (document.sections.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& [name, start, length, state] = expected[i];
        const auto& section = document.sections[i];
        EXPECT_EQ (section.name, name) << i;
        EXPECT_DOUBLE_EQ (section.startBeat, start) << i;
        EXPECT_DOUBLE_EQ (section.lengthBeats, length) << i;

        const auto clip = std::find_if (document.clips.begin(), document.clips.end(),
                                        [&] (const song::SongClip& c) { return c.sectionId == section.id; });

        if (state < 0)
        {
            EXPECT_EQ (clip, document.clips.end()) << i;
            continue;
        }

        ASSERT_NE (clip, document.clips.end()) << i;
        EXPECT_EQ (recipeState (*clip), state) << i;
        EXPECT_EQ (document.findRecipe (clip->recipeId)->seed, 77) << i;
    }

    EXPECT_TRUE (document.enabled);
    // B starts at beat 24 and lasts one bar, so the loop ends with it at beat 28.
    EXPECT_DOUBLE_EQ (document.loopEndBeat, 28.0);
    EXPECT_TRUE (document.legacyBackup.isValid());
}

TEST_F (SceneFixture, ArrangementsTheSongCannotReproduceAreRefused)
{
    struct Case
    {
        const char* name;
        std::function<void (SceneFixture&)> setUp;
        bool exact;
        const char* reason;
    };

    // The first two cases are refused even when exact is false; the other two are tried with it
    // set. Only scenes 0 to 2 are stored, so index 9 is empty. The loop resets the sections but
    // not the modulation matrix, so the curve from the last case stays, and a case added after it
    // would run with that curve in place.
    const Case cases[] = {
        { "follow action", [] (SceneFixture& f) { f.project.getArrangement().sections[0].followMode = 1; }, false,
          "This arrangement has live follow actions. Use Record to Song to capture its chosen order." },
        { "empty scene", [] (SceneFixture& f) { f.project.getArrangement().sections[0].sceneIndex = 9; }, false,
          "This arrangement references an empty scene. Restore that scene or use Record to Song." },
        { "crossfade", [] (SceneFixture& f) { f.project.getArrangement().sections[0].crossfadeBeats = 2.0; }, true,
          "This arrangement crossfades live scene states. Record to Song preserves those transitions exactly." },
        { "legacy automation",
          [] (SceneFixture& f)
          {
              auto* source = f.project.getModulationMatrix().addAutomationSource ("Curve");
              source->addBreakpoint (0.0, 0.5f);
          },
          true,
          "This arrangement contains legacy modulation automation. Record to Song preserves its performed result." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& arrangement = project.getArrangement();
        arrangement.sections.clear();
        ArrangementSection s;
        s.sceneIndex = 0;
        arrangement.sections.push_back (s);
        // Runs after the section is added, since the cases may change sections[0].
        c.setUp (*this);
        song().clearSong();
        // Gives the song some content, so that a refused conversion that had cleared it would show
        // up in the comparison.
        song().addSection ("Kept", 8.0);
        const auto before = song().getDocument().toValueTree();

        EXPECT_EQ (song().convertArrangement (c.exact), c.reason);
        EXPECT_TRUE (song().getDocument().toValueTree().isEquivalentTo (before));
    }

    // Not exact (the structure generator's way): crossfades and curves are left behind.
    EXPECT_EQ (song().convertArrangement (false), "");
}

} // namespace
} // namespace kalvo
