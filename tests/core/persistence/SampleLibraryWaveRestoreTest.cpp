/*
 * Saves projects whose nodes play a wave from the library, loads them into a second project and
 * checks that the wave is back and that the user's own settings were kept. The fixture builds a
 * content folder with one generated wave and points KALVO_RESOURCES_DIR at it. Each test saves
 * from one project, loads in another and calls reconnectNodesAfterLoad before it looks at the
 * nodes.
 */
#include "ProjectFixtures.h"

#include "audio/samples/GranularPlugin.h"
#include "audio/samples/SlicerPlugin.h"
#include "base/FactoryResources.h"
#include "composition/sampling/Granular.h"
#include "composition/plugins/MixerNode.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"
#include "support/AudioFileTestHelpers.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::ManualClockProject;

constexpr double waveRate = 44100.0;
// 44100 frames at 44100 Hz are exactly one second, which the length check in the Waveform test
// relies on.
constexpr int waveFrames = 44100;

/** A content folder whose only library wave, "01", is a second of a sine. */
struct LibraryWaveTest : public ::testing::Test
{
    // Members are set up before this body runs, so the environment variable already names the
    // folder. The reset comes after the wave is written, so that the next lookup can find it.
    LibraryWaveTest()
    {
        const auto wave = content.getChildFile (resources::probeFilePath);
        wave.getParentDirectory().createDirectory();
        test::writeWavFile (
            wave, test::makeBuffer (1, waveFrames, [] (int, int i) { return 0.5f * (float) std::sin (0.03 * i); }),
            waveRate, 16);
        resources::resetForTesting();
    }

    // Runs before the members are destroyed, so the folder path is still valid. The reset keeps
    // later tests from using what was looked up here.
    ~LibraryWaveTest() override
    {
        content.deleteRecursively();
        resources::resetForTesting();
    }

    // Gives the first node of the type, or null if there is none. The project keeps ownership, so
    // the pointer must not outlive it.
    template <typename Node>
    static Node* findNode (KalvoProject& project)
    {
        for (const auto& node : project.getNodes())
            if (auto* found = dynamic_cast<Node*> (node.get()))
                return found;

        return nullptr;
    }

    test::ScopedSampleStore store;
    // Order of declaration matters here: content is built from store, and variable from content.
    juce::File content = store.folder.getChildFile ("content");
    test::ScopedEnvironmentVariable variable { "KALVO_RESOURCES_DIR", content.getFullPathName() };
    juce::File file = store.folder.getChildFile ("songs/library waves.klv");
};

TEST_F (LibraryWaveTest, SlicerAndGranularNodesGetTheirLibraryWaveBackAfterALoad)
{
    ASSERT_FALSE (getWaveLibrary().empty());
    ASSERT_EQ (getWaveLibrary().front().id, "01");
    // Quarters of the wave: 44100 / 4 = 11025. Four markers starting at 0 give the four slices
    // expected of the plug-in.
    const std::vector<std::int64_t> markers { 0, 11025, 22050, 33075 };

    {
        // The block ends this project before the other one loads, so the second project depends on
        // the saved file.
        ManualClockProject a;
        auto slicer = std::make_unique<Slicer>();
        slicer->tempFolder = a.project->getTempFolder();
        slicer->loadLibraryWave (getWaveLibrary().front());
        slicer->presetWaveId = "01";
        slicer->setName ("Chops");
        slicer->length = 8.0;
        slicer->setSliceMarkers (markers);

        auto granular = std::make_unique<Granular>();
        granular->tempFolder = a.project->getTempFolder();
        granular->loadLibraryWave (getWaveLibrary().front());
        granular->presetWaveId = "01";
        granular->setName ("Cloud");

        a.project->addNode (std::move (slicer));
        a.project->addNode (std::move (granular));

        juce::String failure;
        ASSERT_TRUE (a.project->saveToFile (file, &failure)) << failure;
    }

    ManualClockProject b;
    // Registers the plug-in types with this engine, so that it can create them for the loaded
    // nodes.
    b.engine->getPluginManager().createBuiltInType<SlicerPlugin>();
    b.engine->getPluginManager().createBuiltInType<GranularPlugin>();
    juce::String failure;
    ASSERT_TRUE (b.project->loadFromFile (file, &failure)) << failure;
    b.project->reconnectNodesAfterLoad();

    auto* slicer = findNode<Slicer> (*b.project);
    auto* granular = findNode<Granular> (*b.project);
    ASSERT_NE (slicer, nullptr);
    ASSERT_NE (granular, nullptr);

    EXPECT_EQ (slicer->getAudioBuffer().getNumSamples(), waveFrames);
    EXPECT_EQ (slicer->getSliceMarkers(), markers) << "the saved markers stand";
    EXPECT_EQ (slicer->name, "Chops");
    EXPECT_DOUBLE_EQ (slicer->length, 8.0) << "the saved length stands";
    EXPECT_EQ (slicer->presetWaveId, "01");
    EXPECT_EQ (granular->getAudioBuffer().getNumSamples(), waveFrames);
    EXPECT_EQ (granular->name, "Cloud");

    auto* slicerPlugin = b.project->findSlicerPlugin (*slicer);
    auto* granularPlugin = b.project->findGranularPlugin (*granular);
    ASSERT_NE (slicerPlugin, nullptr);
    ASSERT_NE (granularPlugin, nullptr);
    EXPECT_EQ (slicerPlugin->getNumSlices(), 4);
    EXPECT_EQ (slicerPlugin->getAudioSnapshot()->getNumFrames(), waveFrames) << "the plug-in plays the wave";
    EXPECT_EQ (granularPlugin->getAudioSnapshot()->getNumFrames(), waveFrames);
}

TEST_F (LibraryWaveTest, AWaveformKeepsItsLoopLengthAndNameThroughALibraryWaveReload)
{
    {
        ManualClockProject a;
        auto node = std::make_unique<Waveform>();
        node->tempFolder = a.project->getTempFolder();
        node->loadLibraryWave (getWaveLibrary().front());
        node->presetWaveId = "01";
        node->setName ("Bed");
        // A fresh load of one second at two beats a second would give 2.0, so 4.0 afterwards has
        // to be the saved value.
        node->length = 4.0;
        a.project->addNode (std::move (node));

        juce::String failure;
        ASSERT_TRUE (a.project->saveToFile (file, &failure)) << failure;
    }

    ManualClockProject b;
    juce::String failure;
    ASSERT_TRUE (b.project->loadFromFile (file, &failure)) << failure;
    b.project->reconnectNodesAfterLoad();

    auto* waveform = findNode<Waveform> (*b.project);
    ASSERT_NE (waveform, nullptr);
    EXPECT_TRUE (waveform->audioFile.existsAsFile());
    EXPECT_NEAR (waveform->lengthInSeconds, 1.0, 1.0e-9);
    EXPECT_DOUBLE_EQ (waveform->length, 4.0) << "not the two beats a second a fresh load gives";
    EXPECT_EQ (waveform->name, "Bed");
}

} // namespace
} // namespace kalvo
