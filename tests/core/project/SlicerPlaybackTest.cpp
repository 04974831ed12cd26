/*
 * Sends single notes into a Slicer node while the project renders, and measures the peak level of
 * the output to tell which slice sounded, when and how loud. The fixture builds the chain Pattern,
 * Slicer, Mixer around a WAV file that a test has just written. The notes do not come from the
 * Pattern's own content: a render callback hands them to the note router with the Pattern as their
 * source, so they take the connection to the Slicer.
 */
#include "audio/samples/SlicerPlugin.h"
#include "composition/plugins/MixerNode.h"
#include "composition/patterns/Pattern.h"
#include "composition/sampling/Slicer.h"
#include "support/AudioFileTestHelpers.h"
#include "support/ProjectTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
struct SlicerPlayback : public ::testing::Test, public test::ManualClockProject
{
    SlicerPlayback()
    {
        // createTempFile just picks an unused path; the folder has to be made here before a test
        // writes its WAV file into it.
        folder.createDirectory();
        engine->getPluginManager().createBuiltInType<SlicerPlugin>();
    }
    ~SlicerPlayback() override { folder.deleteRecursively(); }

    /** A Slicer of the file, `beats` long, played by a Pattern and heard through the Mixer. */
    Slicer* addPlayedSlicer (const juce::File& file, double beats, int straightSlices = 0)
    {
        auto slicerNode = std::make_unique<Slicer>();
        // Keeps the node's own files under the test folder, so the destructor removes them with
        // the rest.
        slicerNode->tempFolder = folder.getChildFile ("waves");
        // EXPECT and not ASSERT, as ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE (slicerNode->loadAudioFile (file));
        slicerNode->length = beats;

        // The argument is not the number of slices: 2 cuts one beat into four sixteenths. With 0
        // the step is skipped.
        if (straightSlices > 0)
            slicerNode->applyStraightSlices (straightSlices);

        auto* slicer = dynamic_cast<Slicer*> (project->addNode (std::move (slicerNode)));
        source = project->addNode (std::make_unique<Pattern>());
        auto* mixer = project->addNode (std::make_unique<MixerNode>());

        project->wireUpNodeForPlayback (slicer);
        project->connectNodes (source, 0, slicer, 0);
        project->connectNodes (slicer, 0, mixer, 0);
        return slicer;
    }

    CompositionNode* source = nullptr;

    juce::File folder = juce::File::createTempFile ("kalvo_slicer_playback");
};
} // namespace

TEST_F (SlicerPlayback, ANoteFromAConnectedSourcePlaysItsSliceOnTheSlicersTrack)
{
    // Four slices of 0.25 s, slice i holding the constant 0.1 x (i + 1).
    const auto file = folder.getChildFile ("steps.wav");
    // The division is on integers, so the level goes up in steps: samples 0 to 11999 hold 0.1, and
    // sample 24000 gives 24000 / 12000 + 1 = 3, thus 0.3 for slice 2.
    ASSERT_TRUE (test::writeWavFile (
        file, test::makeBuffer (1, 48000, [] (int, int i) { return 0.1f * (float) (i / 12000 + 1); }), 48000.0, 24));

    auto* slicer = addPlayedSlicer (file, 1.0, 2); // four sixteenths of one beat
    ASSERT_NE (project->findSlicerPlugin (*slicer), nullptr);
    EXPECT_EQ (project->findSlicerPlugin (*slicer)->getNumSlices(), 4);

    // Wiring twice leaves one track with one slicer plug-in.
    project->wireUpNodeForPlayback (slicer);
    project->wireUpSlicer (slicer);
    project->updateSlicerRouting (slicer);
    int tracks = 0;
    // Counts tracks by the node's name, so a second track made by the repeated wiring would show
    // up as 2.
    for (auto* t : project->getEdit()->getAudioTracks())
        tracks += t->getName() == slicer->name ? 1 : 0;
    EXPECT_EQ (tracks, 1);

    bool sent = false;
    int activity = 0;
    const auto out = test::renderProject (*this, 0.6,
                                          [&] (double seconds)
                                          {
                                              // The callback runs many times during the render;
                                              // the flag lets one note through, at the first call
                                              // from 0.1 s on. That time sets the windows measured
                                              // below: silence up to 0.1 s, the slice within 0.15
                                              // to 0.3 s, and silence again from 0.45 s.
                                              if (sent || seconds < 0.1)
                                                  return;

                                              NoteEvent e;
                                              e.note.pitch = 50; // slice 2
                                              e.note.velocity = 1.0f;
                                              // The note is routed with the graph lock held, as
                                              // the router goes through the project's connections.
                                              const juce::ScopedLock sl (project->getGraphLock());
                                              project->getNoteRouter().routeNoteEvent (source, e, -1, 0);
                                              sent = true;
                                              activity = slicer->getActivityCount();
                                          });

    ASSERT_TRUE (sent);
    EXPECT_LT (test::peakBetween (out, 0.0, 0.1), 1.0e-4f) << "silent before the note";
    EXPECT_EQ (activity, 1) << "the node counts the notes that reach it";
    const auto level = test::peakBetween (out, 0.15, 0.3);
    EXPECT_GT (level, 0.15f) << "slice 2 (0.3) sounds, through volume and pan";
    EXPECT_LT (level, 0.35f);
    EXPECT_LT (test::peakBetween (out, 0.45, 0.6), 1.0e-4f) << "the slice ends after its 0.25 s";
}

TEST_F (SlicerPlayback, AHalfVelocityNoteOnAnyChannelPlaysItsSliceAtSixtyThreeOf127)
{
    // Four slices of 0.25 s, each holding the constant 0.5.
    const auto file = folder.getChildFile ("level.wav");
    ASSERT_TRUE (test::writeWavFile (file, test::makeBuffer (1, 48000, [] (int, int) { return 0.5f; }), 48000.0, 24));

    addPlayedSlicer (file, 1.0, 2);

    // Renders afresh for each call with its own sent flag, so each level comes from exactly one
    // note. Pitch 48 is slice 0, counted as in the test above where 50 is slice 2.
    const auto levelAt = [&] (float velocity, int channel)
    {
        bool sent = false;
        const auto out = test::renderProject (*this, 0.4,
                                              [&] (double seconds)
                                              {
                                                  if (sent || seconds < 0.1)
                                                      return;

                                                  NoteEvent e;
                                                  e.note.pitch = 48;
                                                  e.note.velocity = velocity;
                                                  e.note.channel = channel;
                                                  const juce::ScopedLock sl (project->getGraphLock());
                                                  project->getNoteRouter().routeNoteEvent (source, e, -1, 0);
                                                  sent = true;
                                              });
        return test::peakBetween (out, 0.15, 0.3);
    };

    const auto full = levelAt (1.0f, 1);
    // The level is the divisor below, so a silent render has to stop the test here.
    ASSERT_GT (full, 0.1f);
    // Dividing by the full level cancels the file's 0.5 and the volume and pan on the way. 0.5 x
    // 127 = 63.5 has to end as 63: 63/127 is 0.4961, and the tolerance of 0.001 is tight enough to
    // refuse both 0.5 and 64/127 = 0.5039.
    EXPECT_NEAR (levelAt (0.5f, 7) / full, 63.0f / 127.0f, 0.001f);
}
