/*
 * Tests how a Slicer loads audio, places slice markers, imports REX loops and restores itself from
 * a saved state, with a short round trip for Granular at the end. The fixture gives each test its
 * own folder, writes silent WAV files into it on request and holds a fake REX library, which a
 * test must pass to initialiseSdk before a loop can load. Markers are sample positions, and a
 * change to them has to appear both in getSliceMarkers and in the published audio snapshot.
 */
#include "audio/samples/RexFileLoader.h"
#include "composition/sampling/Granular.h"
#include "composition/sampling/Slicer.h"
#include "support/AudioFileTestHelpers.h"
#include "support/FakeRexLibrary.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
struct SlicerNode : public ::testing::Test
{
    test::FakeRexLibrary library; // outlives the loader's shutdown in the destructor
    SlicerNode()
    {
        // createTempFile only picks an unused name, so the directory has to be made before a test
        // can write into it.
        folder.createDirectory();
        node.tempFolder = folder.getChildFile ("waves");
    }

    ~SlicerNode() override
    {
        // Doing this in the destructor covers tests that a failed ASSERT ends early, and it also
        // runs for tests that never set up the library.
        RexFileLoader::shutdownSdk();
        folder.deleteRecursively();
    }

    juce::File writeSilence (const juce::String& name, double seconds)
    {
        auto f = folder.getChildFile (name);
        juce::AudioBuffer<float> b (1, (int) (seconds * 44100.0));
        b.clear();
        EXPECT_TRUE (test::writeWavFile (f, b, 44100.0));
        return f;
    }

    juce::File folder = juce::File::createTempFile ("kalvo_slicer_test");
    Slicer node;
};
} // namespace

TEST_F (SlicerNode, StraightSlicesDivideTheLoopEvenly)
{
    juce::String error;
    ASSERT_TRUE (node.loadAudioFile (writeSilence ("two.wav", 2.0), &error)) << error;
    // Two seconds give a length of 4.0, which is two beats per second, or 120 BPM.
    EXPECT_DOUBLE_EQ (node.length, 4.0);

    // An argument of 1 cuts two slices per unit of length: 4.0 * 2 = 8 slices of 88200 / 8 = 11025
    // samples, the last one starting at 7 * 11025 = 77175. An argument of 2 doubles that to 16.
    node.applyStraightSlices (1);
    const auto eighths = node.getSliceMarkers();
    ASSERT_EQ (eighths.size(), 8u);
    EXPECT_EQ (eighths[1], 11025);
    EXPECT_EQ (eighths[7], 77175);

    node.applyStraightSlices (2);
    EXPECT_EQ (node.getSliceMarkers().size(), 16u);
    EXPECT_EQ (node.getAudioSnapshot()->sliceMarkers, node.getSliceMarkers()) << "published";

    // 0.5 * 2 leaves one slice, so the only marker is the start of the audio.
    node.length = 0.5;
    node.applyStraightSlices (1);
    EXPECT_EQ (node.getSliceMarkers(), std::vector<std::int64_t> { 0 });
}

TEST_F (SlicerNode, DamagedMarkersFromAFileAreMadeSafe)
{
    ASSERT_TRUE (node.loadAudioFile (writeSilence ("one.wav", 1.0)));
    node.setSliceMarkers ({ 0, 1000, 2000 });
    auto tree = node.saveState();
    // The marker list is replaced inside a genuinely saved tree, so the audio still loads and
    // gives the limit for the positions.
    auto markers = tree.getChildWithName ("SliceMarkers");
    markers.removeAllChildren (nullptr);

    for (juce::int64 pos :
         { (juce::int64) 30000, (juce::int64) -500, (juce::int64) 10000, (juce::int64) 10000, (juce::int64) 999999999 })
    {
        juce::ValueTree m ("Marker");
        m.setProperty ("pos", pos, nullptr);
        markers.appendChild (m, nullptr);
    }

    Slicer restored;
    restored.loadState (tree);
    // One second has 44100 samples, so the last valid position is 44099. The -500 becomes 0, the
    // huge value becomes 44099, the repeated 10000 is kept once and the rest is sorted.
    const std::vector<std::int64_t> expected { 0, 10000, 30000, 44099 };
    EXPECT_EQ (restored.getSliceMarkers(), expected) << "sorted, unique, inside the audio";
    EXPECT_EQ (restored.getAudioSnapshot()->sliceMarkers, expected);

    restored.setSliceMarkers ({ 50000, -3 });
    EXPECT_EQ (restored.getSliceMarkers(), (std::vector<std::int64_t> { 0, 44099 })) << "edits too";
}

TEST_F (SlicerNode, RefusedAudioLeavesAnEmptySnapshotWithAReason)
{
    const auto bad = folder.getChildFile ("bad.wav");
    bad.replaceWithText ("RIFF....WAVEfmt not really");
    juce::String error;
    EXPECT_FALSE (node.loadAudioFile (bad, &error));
    EXPECT_TRUE (error.isNotEmpty());
    // A refused file leaves a snapshot without audio, not a null one, so it can be read without a
    // null check.
    EXPECT_FALSE (node.getAudioSnapshot()->hasAudio());

    // The same string is passed in again, so it must now hold the reason for this file and not the
    // earlier one.
    EXPECT_FALSE (node.loadAudioFile (folder.getChildFile ("missing.wav"), &error));
    EXPECT_TRUE (error.contains ("missing.wav"));
}

TEST_F (SlicerNode, ARexLoopBringsItsSlicesAndTempoAndAWavCopy)
{
    ASSERT_TRUE (RexFileLoader::initialiseSdk (library));
    test::FakeRexLoop loop;
    // The tempo is in thousandths of a BPM, so this is 95 BPM.
    loop.tempoMilliBpm = 95000;
    loop.sliceLengths = { 22050, 22050, 22050, 22050 }; // 2 s at 44.1 kHz
    const auto rex = folder.getChildFile ("Break.rx2");
    ASSERT_TRUE (rex.replaceWithData (loop.toBytes().getData(), loop.toBytes().getSize()));

    juce::String error;
    ASSERT_TRUE (node.loadRexFile (rex, &error)) << error;
    // Each marker is the sum of the slice lengths before it. The end of the loop, 88200, is not a
    // marker.
    EXPECT_EQ (node.getSliceMarkers(), (std::vector<std::int64_t> { 0, 22050, 44100, 66150 }));
    // Two seconds at 95 BPM are 95 / 60 * 2, or about 3.17 beats, so the length comes from the
    // loop's tempo and not from the 120 BPM used for a plain WAV.
    EXPECT_NEAR (node.length, 95.0 / 60.0 * 2.0, 1.0e-6);
    EXPECT_EQ (node.audioFile.getFileName(), "Break.wav");
    EXPECT_TRUE (node.audioFile.existsAsFile());
    EXPECT_EQ (node.name, "Break");

    // The audio goes where a project saves it: the reloaded node plays the same loop.
    Slicer reloaded;
    reloaded.loadState (node.saveState());
    EXPECT_EQ (reloaded.getAudioBuffer().getNumSamples(), 88200);
    EXPECT_EQ (reloaded.getSliceMarkers(), node.getSliceMarkers());
}

TEST_F (SlicerNode, AFailedRexImportIsReportedAndChangesNothing)
{
    ASSERT_TRUE (node.loadAudioFile (writeSilence ("before.wav", 1.0)));
    const auto before = node.audioFile;

    juce::String error;
    EXPECT_FALSE (node.loadRexFile (folder.getChildFile ("loop.rx2"), &error)) << "no library";
    EXPECT_TRUE (error.isNotEmpty());

    ASSERT_TRUE (RexFileLoader::initialiseSdk (library));
    test::FakeRexLoop loop;
    loop.sliceLengths = { 1000 };
    const auto rex = folder.getChildFile ("loop.rx2");
    ASSERT_TRUE (rex.replaceWithData (loop.toBytes().getData(), loop.toBytes().getSize()));

    // A waves "folder" that is a file: the WAV copy cannot be written.
    node.tempFolder = folder.getChildFile ("not a folder");
    ASSERT_TRUE (node.tempFolder.replaceWithText ("x"));
    EXPECT_FALSE (node.loadRexFile (rex, &error));
    EXPECT_TRUE (error.contains ("could not be saved")) << error;
    // The loop itself is readable and the import fails while saving the copy, so the node may not
    // take over the new audio before that succeeds. It must still hold the 44100 samples of the
    // first file, not the loop's 1000.
    EXPECT_EQ (node.audioFile, before);
    EXPECT_EQ (node.getAudioBuffer().getNumSamples(), 44100);
}

TEST (GranularNode, SettingsReadBackAsSavedAndTheNameStays)
{
    struct Case
    {
        int mode, envelope;
    };

    for (const auto& c : { Case { 1, 2 }, Case { 0, 7 } })
    {
        Granular node;
        node.granularMode = c.mode;
        node.envelopeType = c.envelope;
        // Pitch goes through the parameter list while the mode and envelope are plain fields, so
        // both kinds of setting are covered.
        node.setParameterValue ("pitch", -7.0f);

        Granular restored;
        restored.loadState (node.saveState());
        EXPECT_EQ (restored.granularMode, c.mode);
        EXPECT_EQ (restored.envelopeType, c.envelope) << "no range is forced on the window";
        EXPECT_FLOAT_EQ (restored.getParameterValue ("pitch"), -7.0f);
        EXPECT_EQ (restored.name, "Granular");
    }
}
