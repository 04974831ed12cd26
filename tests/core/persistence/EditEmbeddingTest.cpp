/*
 * Tests how the engine's edit is embedded in a project tree and made again from it, including what
 * happens to media files that have moved or gone. The path tests call resolveEditFilePath on real
 * folders. The edit tests build a project tree by hand, create an edit from it and look at its
 * state or its sampler.
 */
#include "core/persistence/EditEmbedding.h"

#include "ProjectFixtures.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

struct ResolveEditFilePathTest : public ::testing::Test
{
    // Creating the three folders also creates root, their parent, which so far is only a unique
    // path.
    ResolveEditFilePathTest()
    {
        for (auto* f : { &temp, &fallback, &elsewhere })
            f->createDirectory();
    }

    ~ResolveEditFilePathTest() override { root.deleteRecursively(); }

    // Has to stay the first member, since the other three paths are built from it.
    juce::File root = juce::File::createTempFile ("kalvo_resolve");
    juce::File temp = root.getChildFile ("project temp");
    juce::File fallback = root.getChildFile ("edit folder");
    juce::File elsewhere = root.getChildFile ("elsewhere");
};

TEST_F (ResolveEditFilePathTest, FindsMediaWhereverTheyAreLeft)
{
    const auto existing = elsewhere.getChildFile ("here.wav");
    existing.replaceWithText ("x");
    temp.getChildFile ("moved.wav").replaceWithText ("x");
    fallback.getChildFile ("sub/relative.wav").create();
    temp.getChildFile ("windows.wav").replaceWithText ("x");

    struct Case
    {
        juce::String stored;
        juce::File expected;
    };
    // A stored path that still exists wins. Otherwise an absolute path is looked up by file name
    // in the temp folder, so "gone/moved.wav" is found as "moved.wav", and a Windows path is cut
    // at its backslashes too. If nothing is found the absolute path comes back unchanged. A
    // relative path is taken from the fallback folder, whether the file exists or not.
    const Case cases[] = {
        { "", {} },
        { existing.getFullPathName(), existing },
        { elsewhere.getChildFile ("gone/moved.wav").getFullPathName(), temp.getChildFile ("moved.wav") },
        { "sub/relative.wav", fallback.getChildFile ("sub/relative.wav") },
        { "C:\\Users\\me\\Samples\\windows.wav", temp.getChildFile ("windows.wav") },
        { elsewhere.getChildFile ("never.wav").getFullPathName(), elsewhere.getChildFile ("never.wav") },
        { "missing/relative.wav", fallback.getChildFile ("missing/relative.wav") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (resolveEditFilePath (c.stored, temp, fallback), c.expected) << c.stored;
}

TEST (EditEmbedding, TheFirstMarkedChildIsTheEdit)
{
    juce::ValueTree project ("KalvoProject");
    project.appendChild (juce::ValueTree ("Nodes"), nullptr);
    // Two children carry the marker, but only this one has "first", which shows which of them was
    // picked.
    project.appendChild (juce::ValueTree ("EDIT", { { "kalvoEditMarker", true }, { "first", true } }), nullptr);
    project.appendChild (juce::ValueTree ("EDIT", { { "kalvoEditMarker", true } }), nullptr);

    EXPECT_TRUE ((bool) EditEmbedding::findEmbeddedState (project)["first"]);
    // A project without a marked child gives an invalid tree.
    EXPECT_FALSE (EditEmbedding::findEmbeddedState (juce::ValueTree ("KalvoProject")).isValid());

    auto engine = engine::test::makeTestEngine();
    const auto temp = juce::File::createTempFile ("kalvo_embedded");
    auto edit = EditEmbedding::createEdit (*engine, project, temp);
    ASSERT_NE (edit, nullptr);
    // The marker belongs to the project file and is taken off before the state becomes a live
    // edit.
    EXPECT_FALSE (edit->state.hasProperty ("kalvoEditMarker"));
}

TEST (EditEmbedding, SamplerSoundsAreKeptInTheStoreAndComeBackWhenTheirFileIsGone)
{
    test::ScopedSampleStore store;
    auto engine = engine::test::makeTestEngine();
    auto edit = engine::Edit::createEmpty (*engine);
    auto* track = edit->insertNewAudioTrack();
    auto sampler = edit->getPluginCache().createNewPlugin (engine::SamplerPlugin::xmlTypeName, {});
    track->pluginList.insertPlugin (sampler, 0);

    const auto take = test::writeSineWav (store.folder.getChildFile ("takes/kick.wav"), 80.0);
    dynamic_cast<engine::SamplerPlugin*> (sampler.get())->addSound (take.getFullPathName(), "kick", 0.0, 0.0, 0.0f);

    juce::ValueTree project ("KalvoProject");
    // Embedding has to happen while the take still exists, because this is when its audio goes
    // into the store. Only then is the take deleted, which leaves the store as the source for the
    // restore.
    project.appendChild (EditEmbedding::createEmbeddedState (*edit), nullptr);
    take.deleteFile();

    const auto temp = store.folder.getChildFile ("project temp");
    auto restored = EditEmbedding::createEdit (*engine, project, temp);
    ASSERT_NE (restored, nullptr);

    auto* restoredSampler =
        restored->getAudioTracks()[0]->pluginList.getPluginsOfType<engine::SamplerPlugin>().getFirst();
    ASSERT_NE (restoredSampler, nullptr);
    const auto file = restoredSampler->getSoundFile (0);
    EXPECT_TRUE (file.existsAsFile());
    // The sound is played from a file in the project's temp folder under its old name, neither
    // from the store nor from the path it had before.
    EXPECT_TRUE (file.isAChildOf (temp));
    EXPECT_EQ (file.getFileName(), "kick.wav");
}

} // namespace
} // namespace kalvo
