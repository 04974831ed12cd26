/*
 * Runs migrateProjectSchema over small hand-built trees and checks the version it ends at, the
 * properties it adds or drops and the cases it refuses. Log lines tell which steps ran, because
 * the finished tree alone does not show that. The function changes the tree it is given, so tests
 * that compare before and after take a deep copy first. The last test goes through a whole
 * project, whose restoreFromState has to protect the caller's tree itself.
 */
#include "core/persistence/ProjectMigrations.h"

#include "base/Logger.h"
#include "support/ProjectTestHelpers.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

// A negative version leaves schemaVersion out, which the migration takes as schema 0. The empty
// Nodes child is there for tests that add nodes.
juce::ValueTree projectOfVersion (int version)
{
    juce::ValueTree root ("KalvoProject");

    if (version >= 0)
        root.setProperty ("schemaVersion", version, nullptr);

    root.appendChild (juce::ValueTree ("Nodes"), nullptr);
    return root;
}

// A void version leaves the property out, and a null list gives a document without children.
// Otherwise the list holds count plain items, which is enough for the size checks.
juce::ValueTree songDocument (const juce::var& version, const char* list = nullptr, int count = 0)
{
    juce::ValueTree document ("SongDocument");

    if (! version.isVoid())
        document.setProperty ("schemaVersion", version, nullptr);

    if (list != nullptr)
    {
        juce::ValueTree children (list);

        for (int i = 0; i < count; ++i)
            children.appendChild (juce::ValueTree ("Item"), nullptr);

        document.appendChild (children, nullptr);
    }

    return document;
}

int countInLog (const juce::String& text)
{
    // Flushed first so that lines still waiting are in the file when it is read. The log can hold
    // lines from earlier migrations, so callers compare a count with one taken before.
    Logger::instance().flush();
    const auto log = Logger::instance().getLogFile().loadFileAsString();
    int count = 0;

    for (auto i = log.indexOf (text); i >= 0; i = log.indexOf (i + 1, text))
        ++count;

    return count;
}

TEST (ProjectMigrations, ACurrentTreeRunsNoStepAndChangesNothing)
{
    auto tree = projectOfVersion (4);
    const auto before = tree.createCopy();

    ASSERT_TRUE (migrateProjectSchema (tree));
    EXPECT_TRUE (tree.isEquivalentTo (before));
}

TEST (ProjectMigrations, AnUnversionedTreeRunsAllFourStepsInOrder)
{
    auto tree = projectOfVersion (-1);
    const auto logged = countInLog ("Migrating project schema 0 -> 1: stamp pre-versioning project as schema 1");

    ASSERT_TRUE (migrateProjectSchema (tree));

    EXPECT_EQ ((int) tree["schemaVersion"], 4);
    EXPECT_EQ ((int) tree["arrangerEngineVersion"], 1);
    EXPECT_FALSE (tree.hasProperty ("defaultMasteringEngineVersion")); // set by step 2, removed by step 4
    EXPECT_EQ (countInLog ("Migrating project schema 0 -> 1: stamp pre-versioning project as schema 1"), logged + 1);
    EXPECT_GE (countInLog ("Migrating project schema 3 -> 4: use current mastering for all projects and scenes"), 1);
}

TEST (ProjectMigrations, AVersionThreeTreeRunsOnlyTheLastStep)
{
    auto tree = projectOfVersion (3);
    // Set by hand, since the step that would have set it lies behind version 3. Its removal shows
    // that the last step ran.
    tree.setProperty ("defaultMasteringEngineVersion", 1, nullptr);
    const auto stepsBefore = countInLog ("Migrating project schema 2 -> 3");

    ASSERT_TRUE (migrateProjectSchema (tree));
    EXPECT_EQ (countInLog ("Migrating project schema 2 -> 3"), stepsBefore);
    EXPECT_FALSE (tree.hasProperty ("defaultMasteringEngineVersion"));
    // An unversioned tree ends with this property, so its absence here shows that the step that
    // sets it was skipped.
    EXPECT_FALSE (tree.hasProperty ("arrangerEngineVersion"));
}

TEST (ProjectMigrations, CurrentChainsKeepTheirContentWithoutTheLegacySnapshotAlsoInScenes)
{
    juce::ValueTree chain ("MasteringChain", { { "engineVersion", 2 }, { "inputGainDb", 1.5 } });
    chain.appendChild (juce::ValueTree ("LegacySnapshot"), nullptr);
    chain.appendChild (juce::ValueTree ("Module", { { "kind", "eq" } }), nullptr);

    auto tree = projectOfVersion (3);
    juce::ValueTree scenes ("SceneManager");
    scenes.appendChild (juce::ValueTree ("Scene"), nullptr);
    scenes.getChild (0).appendChild (chain.createCopy(), nullptr);
    tree.appendChild (scenes, nullptr);

    ASSERT_TRUE (migrateProjectSchema (tree));

    const auto converted = tree.getChildWithName ("SceneManager").getChild (0).getChildWithName ("MasteringChain");
    EXPECT_DOUBLE_EQ ((double) converted["inputGainDb"], 1.5);
    EXPECT_FALSE (converted.getChildWithName ("LegacySnapshot").isValid());
    EXPECT_TRUE (converted.getChildWithName ("Module").isValid());
}

// The bypass of the new chain is worked out from the old one: on if globalBypassed was set, if all
// four stage flags were set, or if there was no chain. The gain of 9.0 in the first case is there
// to be lost.
TEST (ProjectMigrations, FirstEngineChainsAndMixersWithoutAChainGetTheDefaultChainKeepingOnlyTheBypass)
{
    struct Case
    {
        const char* what;
        juce::ValueTree mixerChild; // invalid: a Mixer node without a chain
        bool bypassed;
    };
    const Case cases[] = {
        { "first engine, playing",
          juce::ValueTree ("MasteringChain", { { "globalBypassed", false }, { "inputGainDb", 9.0 } }), false },
        { "first engine, bypassed", juce::ValueTree ("MasteringChain", { { "globalBypassed", true } }), true },
        { "first engine, every stage bypassed",
          juce::ValueTree ("MasteringChain", { { "stageBypassed_0", true },
                                               { "stageBypassed_1", true },
                                               { "stageBypassed_2", true },
                                               { "stageBypassed_3", true } }),
          true },
        { "no chain at all", {}, true },
    };

    for (const auto& c : cases)
    {
        auto tree = projectOfVersion (3);
        juce::ValueTree mixer ("CompositionNode", { { "type", 5 } });

        // A tree can have one parent only, so the project gets a copy and the table stays as it
        // is. The last case skips this and leaves the mixer without a chain.
        if (c.mixerChild.isValid())
            mixer.appendChild (c.mixerChild.createCopy(), nullptr);

        tree.getChildWithName ("Nodes").appendChild (mixer, nullptr);
        ASSERT_TRUE (migrateProjectSchema (tree)) << c.what;

        const auto chain = tree.getChildWithName ("Nodes").getChild (0).getChildWithName ("MasteringChain");
        ASSERT_TRUE (chain.isValid()) << c.what;
        EXPECT_EQ ((int) chain["engineVersion"], 2) << c.what;
        EXPECT_EQ ((bool) chain["globalBypassed"], c.bypassed) << c.what;
        EXPECT_NE ((double) chain.getProperty ("inputGainDb", 0.0), 9.0) << c.what; // nothing else survives
    }
}

TEST (ProjectMigrations, RefusalsLeaveTheTreeAsItWas)
{
    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        const char* reason;
    };

    auto tooNew = projectOfVersion (5);
    auto badSong = projectOfVersion (2);
    badSong.appendChild (songDocument (2), nullptr);
    auto bigSong = projectOfVersion (2);
    // One item over the limit is refused; SongDocumentsWithinTheLimitsAreAccepted covers the limit
    // itself.
    bigSong.appendChild (songDocument (1, "Clips", maxSongDocumentListSize + 1), nullptr);
    // Version 9 is too new as well, so this tree has two grounds for refusal and the reason
    // returned shows which is checked first.
    auto newAndBig = projectOfVersion (9);
    newAndBig.appendChild (songDocument (1, "SongAutomation", maxSongDocumentListSize + 1), nullptr);

    const Case cases[] = {
        { "newer schema", tooNew, "Refusing to load project: schema version 5 newer than supported 4" },
        { "song document version", badSong, "Refusing to load an unsupported Song document version" },
        { "oversized song document", bigSong, "Refusing to load an oversized Song document" },
        { "song checks come first", newAndBig, "Refusing to load an oversized Song document" },
    };

    for (const auto& c : cases)
    {
        // This copies the handle only, so the migration works on the table's own tree; before is
        // the deep copy to compare with.
        auto tree = c.tree;
        const auto before = tree.createCopy();
        juce::String refusal;

        EXPECT_FALSE (migrateProjectSchema (tree, &refusal)) << c.name;
        EXPECT_EQ (refusal, c.reason) << c.name;
        EXPECT_TRUE (tree.isEquivalentTo (before)) << c.name;
    }
}

TEST (ProjectMigrations, SongDocumentsWithinTheLimitsAreAccepted)
{
    // The first document has no version and the second holds exactly the allowed number of clips;
    // both must pass.
    for (auto document : { songDocument ({}), songDocument (1, "Clips", maxSongDocumentListSize) })
    {
        auto tree = projectOfVersion (3);
        tree.appendChild (document, nullptr);
        EXPECT_TRUE (migrateProjectSchema (tree));
    }
}

TEST (ProjectMigrations, RestoringAnOlderSnapshotMigratesACopy)
{
    test::ManualClockProject p;
    auto snapshot = p.project->saveToState();
    // Version 2 is older than the supported 4, so the restore has to migrate, and the tempo of 101
    // shows that the migrated state was applied.
    snapshot.setProperty ("schemaVersion", 2, nullptr);
    snapshot.setProperty ("tempo", 101.0, nullptr);
    const auto before = snapshot.createCopy();

    ASSERT_TRUE (p.project->restoreFromState (snapshot));
    EXPECT_DOUBLE_EQ (p.project->getTempo(), 101.0);
    EXPECT_TRUE (snapshot.isEquivalentTo (before)); // the history's tree is never changed

    // Version 5 is too new. The refusal must leave the open project alone, so the tempo stays at
    // 101 and does not become 150.
    snapshot.setProperty ("schemaVersion", 5, nullptr);
    snapshot.setProperty ("tempo", 150.0, nullptr);
    EXPECT_FALSE (p.project->restoreFromState (snapshot));
    EXPECT_DOUBLE_EQ (p.project->getTempo(), 101.0);
}

} // namespace
} // namespace kalvo
