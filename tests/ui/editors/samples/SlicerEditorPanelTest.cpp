/*
 * Drives the slicer's editor panel with simulated mouse, button, slider and file-drop input, then
 * looks for the result in the Slicer node's markers, the plug-in's snapshot and the recorded
 * change reports. Where a test starts from loaded audio, it loads and wires the file before
 * opening the panel. Reports pile up in the fixture's lists, so loops over cases clear them before
 * each action. Two tests go on to render sound and work out from the samples which audio was
 * played. The last test passes a panel factory to the shared theme check.
 */
#include "SamplePanelLooks.h"
#include "SlicerPanelFixture.h"

#include "audio/samples/RexFileLoader.h"
#include "audio/samples/SlicerPlugin.h"
#include "audio/samples/TapewalkPlugin.h"
#include "engine/MidiMessageArray.h"
#include "engine/PluginRenderContext.h"
#include "support/FakeRexLibrary.h"
#include "UiTestHelpers.h"
#include "ui/editors/samples/SliceMarkerLimits.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// Turns sample indices of a rendered buffer into seconds and back. It differs from the fixture's
// fileRate, so rendered positions and file frames must not be mixed.
constexpr double renderRate = 48000.0;

using SlicerPanel = SlicerPanelFixture;

// Checks the rules for a whole marker list: it starts at frame 0, and neighbours and the end of
// the audio are at least minGap apart. The ASSERT leaves only this helper, not the calling test,
// so a caller that goes on to index the list has to check its size itself.
void expectSafeMarkers (const std::vector<std::int64_t>& markers, std::int64_t frames, const char* what)
{
    ASSERT_FALSE (markers.empty()) << what;
    EXPECT_EQ (markers.front(), 0) << what;

    for (size_t i = 1; i < markers.size(); ++i)
        EXPECT_GE (markers[i] - markers[i - 1], SliceMarkerLimits::minGap) << what << ": marker " << i;

    EXPECT_LE (markers.back(), frames - SliceMarkerLimits::minGap) << what << ": the last slice has audio";
}

/** The span of the render where it sounds, in seconds. */
juce::Range<double> soundingSpan (const juce::AudioBuffer<float>& out, float threshold = 0.02f)
{
    // -1 means nothing loud enough has been found yet. The span runs from the first loud sample to
    // the last, so quiet samples between them, such as a sine's zero crossings, do not split it.
    // Silence gives an empty range.
    int first = -1, last = -1;
    for (int i = 0; i < out.getNumSamples(); ++i)
        if (std::abs (out.getSample (0, i)) > threshold)
        {
            if (first < 0)
                first = i;
            last = i;
        }
    return first < 0 ? juce::Range<double>() : juce::Range<double> (first / renderRate, last / renderRate);
}

// Counts sign changes on the left channel inside the span. A sine changes sign twice per cycle, so
// callers halve the count: about 1400 crossings in 0.7 s is 1400 / 2 / 0.7 = 1000 Hz. The loop
// starts one sample into the span because it looks back at i - 1.
int zeroCrossings (const juce::AudioBuffer<float>& out, juce::Range<double> span)
{
    int count = 0;
    for (int i = (int) (span.getStart() * renderRate) + 1; i < (int) (span.getEnd() * renderRate); ++i)
        if ((out.getSample (0, i - 1) < 0.0f) != (out.getSample (0, i) < 0.0f))
            ++count;
    return count;
}
} // namespace

TEST_F (SlicerPanel, ADraggedMarkerStaysBetweenItsNeighboursAndInsideTheAudio)
{
    loadAndWire (writeSine());
    open();
    const std::vector<std::int64_t> start { 0, 22050, 44100, 66150 };
    const auto frames = (std::int64_t) slicer->getAudioBuffer().getNumSamples();
    const auto frame = display().getFrame();

    // The landing place is a range, not one frame, because the pointer moves in pixels and one
    // pixel of the display covers many frames.
    struct DragCase
    {
        const char* what;
        size_t marker;
        float toX; // display x
        std::int64_t lowest, highest; // where the marker may land
    };
    // In the stopped cases one bound is the marker's own start and the other lies 64 frames short
    // of the obstacle. Marker 1 dragged to 60000 must end between 22050 and 44100 - 64 = 44036.
    const DragCase cases[] {
        { "past the next marker", 1, (float) display().fracToX (60000.0 / frames), 22050, 44100 - 64 },
        { "past the marker before", 2, (float) display().fracToX (1000.0 / frames), 22050 + 64, 44100 },
        { "the last marker off the right end", 3, frame.getRight() + 80.0f, 66150, frames - 64 },
        { "the last marker off the left end", 3, frame.getX() - 80.0f, 44100 + 64, 66150 },
        { "a free move lands near the pointer", 1, (float) display().fracToX (30000.0 / frames), 30000 - 1024,
          30000 + 1024 },
    };

    for (const auto& c : cases)
    {
        // Every case starts from the same markers, and clearing the reports keeps those of the
        // previous drag out of this one.
        slicer->setSliceMarkers (start);
        changes.clear();
        const auto from = at ((double) start[c.marker]);
        drag (from, { c.toX, from.y });

        const auto markers = slicer->getSliceMarkers();
        ASSERT_EQ (markers.size(), start.size()) << c.what;
        expectSafeMarkers (markers, frames, c.what);
        EXPECT_GE (markers[c.marker], c.lowest) << c.what;
        EXPECT_LE (markers[c.marker], c.highest) << c.what;
        // Takes the last word of the joined reports, so "live live commit" gives "commit". Live
        // reports during the drag are allowed, but the commit has to come last.
        EXPECT_EQ (changes.joinIntoString (" ").fromLastOccurrenceOf (" ", false, false), "commit")
            << c.what << ": the release is one undo step";
        EXPECT_EQ (pluginMarkers(), markers) << c.what << ": the plug-in plays the new slices";
    }

    // The first marker cannot be grabbed: a press on it auditions slice 0 and moves nothing.
    slicer->setSliceMarkers (start);
    // Pressing one pixel to the right of frame 0 keeps the press just inside slice 0 while still
    // on top of the first marker.
    drag (at (0.0) + juce::Point<float> (1.0f, 0.0f), at (20000.0));
    EXPECT_EQ (slicer->getSliceMarkers(), start);
}

TEST_F (SlicerPanel, TheSlicingButtonsGiveTheirSlicesWithoutStoppingTheTransport)
{
    // One hit each half second: detection finds four.
    const auto hits = folder.getChildFile ("hits.wav");
    ASSERT_TRUE (writeWavFile (hits, makeBurstLoop (fileRate, 2.0, 4, 800.0, 0.05), fileRate, 16));
    loadAndWire (hits);
    open();
    const auto frames = (std::int64_t) slicer->getAudioBuffer().getNumSamples();

    struct SliceCase
    {
        const char* button;
        double length;
        int count, mode;
    };
    // The count is the node's length in beats times the slices per beat, four for 1/16 and two for
    // 1/8: 3.0 beats at 1/16 give 12, and 0.5 beats at 1/8 give 1. Detect ignores the length and
    // finds the four hits.
    const SliceCase cases[] {
        { "1/16", 4.0, 16, 2 }, { "1/8", 4.0, 8, 1 },    { "1/8", 0.5, 1, 1 },
        { "1/16", 3.0, 12, 2 }, { "Detect", 4.0, 4, 0 },
    };

    for (const auto& c : cases)
    {
        slicer->length = c.length;
        // Two markers match none of the expected counts, so a button that did nothing would fail
        // the count check.
        slicer->setSliceMarkers ({ 0, 1000 });
        project->startPlayback();
        changes.clear();
        auto* button = findButton (panel->getToolbar(), c.button);
        ASSERT_NE (button, nullptr) << c.button;
        // Calling the handler directly runs it before the next line, whereas triggerClick would
        // post a message and need the message loop to be pumped.
        button->onClick();

        const auto markers = slicer->getSliceMarkers();
        ASSERT_EQ ((int) markers.size(), c.count) << c.button << " at " << c.length;
        EXPECT_EQ (slicer->sliceMode, c.mode) << c.button;

        // Even slices are cut at i / count of the audio, rounded down. With 88200 frames and 16
        // slices, marker 1 is 5512.5, stored as 5512. The expected value has to be truncated in
        // the same way, since the comparison is exact.
        for (size_t i = 0; c.mode != 0 && i < markers.size(); ++i)
            EXPECT_EQ (markers[i], (std::int64_t) ((double) i / c.count * (double) frames)) << c.button << " " << i;

        for (size_t i = 0; c.mode == 0 && i < markers.size(); ++i)
            EXPECT_NEAR ((double) markers[i], (double) i * (double) frames / 4.0, 1024.0)
                << "a slice at each hit, within one analysis frame";

        EXPECT_EQ (pluginMarkers(), markers) << c.button;
        EXPECT_TRUE (project->isPlaying()) << c.button << ": re-slicing keeps the transport running";
        EXPECT_EQ (changes, juce::StringArray ({ "commit" })) << c.button;
        project->stopPlayback();
    }

    // The sensitivity re-detects at each change, as a live edit; a higher one never finds fewer.
    const auto before = slicer->getSliceMarkers().size();
    // The last case above was Detect, so the slider now acts on a node in mode 0 whose markers
    // came from detection.
    changes.clear();
    // Synchronous notification runs the slider's listeners inside setValue, so the new markers can
    // be read straight afterwards.
    panel->getSensitivitySlider().setValue (0.95, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (slicer->transientSensitivity, 0.95f);
    EXPECT_GE (slicer->getSliceMarkers().size(), before);
    EXPECT_EQ (changes, juce::StringArray ({ "live" }));
}

TEST_F (SlicerPanel, APressInASlicePlaysThatSliceAndItsAudio)
{
    // 220 Hz, except slice 2 (0.8 s to 1.5 s) at 1000 Hz.
    const auto file = writeTone ("two tones.wav", 2.0, [] (int i) { return i >= 35280 && i < 66150 ? 1000.0 : 220.0; });
    loadAndWire (file);
    slicer->setSliceMarkers ({ 0, 22050, 35280, 66150 });
    project->updateSlicerRouting (slicer);
    open();

    auto& d = display();
    // Frame 50000 lies between the markers 35280 and 66150, which is slice 2.
    const auto inside = at (50000.0);
    d.mouseDown (mouseEventOn (d, inside, inside));
    EXPECT_EQ (d.getAuditionedSlice(), 2);

    // Rendered while the mouse button is still down. The slice lasts (66150 - 35280) / 44100 = 0.7
    // s, so 1.2 s leaves room to see it end by itself.
    const auto out = renderProject (*this, 1.2);
    const auto span = soundingSpan (out);
    EXPECT_NEAR (span.getStart(), 0.0, 0.03) << "the slice starts at once";
    EXPECT_NEAR (span.getLength(), (66150 - 35280) / fileRate, 0.03) << "as long as the slice";
    EXPECT_NEAR (zeroCrossings (out, span) / 2.0 / span.getLength(), 1000.0, 50.0) << "the slice's own audio";

    d.mouseUp (mouseEventOn (d, inside, inside));
    EXPECT_EQ (d.getAuditionedSlice(), -1);
    EXPECT_EQ (slicer->getSliceMarkers(), (std::vector<std::int64_t> { 0, 22050, 35280, 66150 }));
}

TEST_F (SlicerPanel, ScrubbingStartsEachGrainThatEntersASliceAtTheSlicesStart)
{
    // A ramp at 48 kHz: the value heard is the frame it was read from, over 8000.
    constexpr int frames = 8000;
    constexpr double rampRate = 48000.0;
    const auto ramp = folder.getChildFile ("ramp.wav");
    // Neighbouring frames differ by 1/8000, and 24 bits keep the rounding error far below that, so
    // a sample value can be turned back into its frame.
    ASSERT_TRUE (
        writeWavFile (ramp, makeBuffer (1, frames, [] (int, int i) { return (float) i / frames; }), rampRate, 24));
    loadAndWire (ramp);
    slicer->setSliceMarkers ({ 0, 1000, 5000 });
    open();
    panel->toggleScrubMode();
    ASSERT_TRUE (panel->isScrubMode());
    auto* scrubber = dynamic_cast<TapewalkPlugin*> (project->getTapewalkPlugin (slicer));
    ASSERT_NE (scrubber, nullptr);

    // Without a device the take is recorded at 44.1 kHz, whatever the audio's rate.
    if (engine->getDeviceManager().getSampleRate() <= 0.0)
    {
        EXPECT_DOUBLE_EQ (scrubber->getRecordSampleRate(), 44100.0);
    }

    // The device at the audio's rate; the shortest window: 480-frame grains.
    scrubber->baseClassInitialise ({ rampRate, 512, 0.0 });
    panel->getScrubWindowSlider().setValue (10.0, juce::sendNotificationSync);
    // Renders one block into a fresh, cleared buffer. The context points at locals of this lambda,
    // so it is good for this one call. Callers ask for 480 frames, a whole grain, which makes the
    // next call begin with a new grain.
    const auto render = [scrubber] (int n)
    {
        juce::AudioBuffer<float> out (2, n);
        out.clear();
        engine::MidiMessageArray midi;
        engine::PluginRenderContext rc;
        rc.destBuffer = &out;
        rc.bufferNumSamples = n;
        rc.bufferForMidiMessages = &midi;
        rc.isPlaying = true;
        scrubber->applyToBuffer (rc);
        return out;
    };
    // Where a grain began: its 100th frame (past the fade-in) less the 100 steps since.
    const auto grainStart = [scrubber] (const juce::AudioBuffer<float>& block)
    { return block.getSample (0, 100) * frames - 100.0 * scrubber->rate.load(); };

    // A press in slice 1 plays from the pointer; a grain moved into slice 2 starts at its beginning.
    auto& d = display();
    // The press aims at frame 4000, inside slice 1 (1000 to 5000), and the move at frame 5600,
    // inside slice 2.
    const auto press = at (0.5 * frames), moved = at (0.7 * frames);
    d.mouseDown (mouseEventOn (d, press, press));
    // The target is a fraction of the last frame index. It is read back from the scrubber because
    // pixel rounding can shift it slightly from 4000.
    const auto pressedAt = (frames - 1) * scrubber->target.load();
    ASSERT_GT (pressedAt, 1000.0);
    ASSERT_LT (pressedAt, 5000.0);
    // For example, at rate 1 a grain from frame 4000 holds 4100 / 8000 = 0.5125 at its 100th
    // frame, and 0.5125 * 8000 - 100 gives 4000 again.
    EXPECT_NEAR (grainStart (render (480)), pressedAt, 2.0) << "the first grain starts at the pointer";

    d.mouseDrag (mouseEventOn (d, moved, press));
    // The target must lie well past 5000. Otherwise a grain that simply started at the pointer
    // could pass the snap check below.
    ASSERT_GT ((frames - 1) * scrubber->target.load(), 5100.0);
    EXPECT_NEAR (grainStart (render (480)), 5000.0, 2.0) << "the next grain snaps to the slice it enters";
    d.mouseUp (mouseEventOn (d, moved, press));
}

TEST_F (SlicerPanel, ADropLoadsRexLoopsWithTheirSlicesAndAudioSlicedAtItsHits)
{
    // The fake library has to stay alive until shutdownSdk at the end of the test, because the REX
    // drop is decoded through it.
    FakeRexLibrary library;
    ASSERT_TRUE (RexFileLoader::initialiseSdk (library));
    FakeRexLoop loop;
    loop.sliceLengths = { 22050, 11025, 11025, 44100 };
    const auto rex = folder.getChildFile ("BREAK.RX2");
    ASSERT_TRUE (rex.replaceWithData (loop.toBytes().getData(), loop.toBytes().getSize()));
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("not audio");
    open();

    EXPECT_FALSE (panel->isInterestedInFileDrag ({ text.getFullPathName() }));
    // One loadable file among those dragged is enough. The extension is matched without regard to
    // case, and the name alone decides, since these paths do not exist.
    EXPECT_TRUE (panel->isInterestedInFileDrag ({ text.getFullPathName(), "/x/loop.REX" }));
    EXPECT_TRUE (panel->isInterestedInFileDrag ({ "/x/take.Ogg" }));

    // The text file comes first to show that it is passed over. The markers are running sums of
    // the slice lengths: 0, 22050, 22050 + 11025 = 33075, then 44100.
    panel->filesDropped ({ text.getFullPathName(), rex.getFullPathName() }, 4, 4);
    EXPECT_EQ (slicer->name, "BREAK");
    EXPECT_EQ (slicer->getSliceMarkers(), (std::vector<std::int64_t> { 0, 22050, 33075, 44100 }));
    EXPECT_EQ (changes, juce::StringArray ({ "commit" }));
    EXPECT_EQ (pluginMarkers(), slicer->getSliceMarkers()) << "the node is wired again";

    const auto hits = folder.getChildFile ("three hits.wav");
    ASSERT_TRUE (writeWavFile (hits, makeBurstLoop (fileRate, 1.5, 3, 800.0, 0.05), fileRate, 16));
    panel->filesDropped ({ hits.getFullPathName() }, 4, 4);
    EXPECT_EQ (slicer->name, "three hits");
    EXPECT_EQ (slicer->getSliceMarkers().size(), 3u) << "audio is sliced at its transients";
    // The reports were not cleared between the two drops, so the list holds one commit for each.
    EXPECT_EQ (changes, juce::StringArray ({ "commit", "commit" }));
    RexFileLoader::shutdownSdk();
}

TEST_F (SlicerPanel, AHostileOrMissingFileIsRefusedWithAMessageAndChangesNothing)
{
    loadAndWire (writeSine());
    slicer->setSliceMarkers ({ 0, 30000, 60000 });
    // Sends the three markers to the plug-in before the bad loads, so that the check at the end of
    // the loop can tell they survived.
    project->updateSlicerRouting (slicer);
    open();
    const auto audio = slicer->audioFile;

    // Each bad file carries an audio extension, so it cannot be turned away for its name and has
    // to fail when it is read.
    const auto garbage = folder.getChildFile ("garbage.wav");
    garbage.replaceWithText (juce::String::repeatedString ("RIFF? no.", 500));
    const auto empty = folder.getChildFile ("empty.aiff");
    empty.create();
    const auto fakeRex = folder.getChildFile ("loop.rx2");
    fakeRex.replaceWithText ("FREX but nothing after it");

    for (const auto& file : { garbage, empty, fakeRex, folder.getChildFile ("gone.wav") })
    {
        changes.clear();
        statusMessages.clear();
        EXPECT_FALSE (panel->loadFile (file)) << file.getFileName();
        EXPECT_EQ (slicer->name, "sine") << file.getFileName();
        EXPECT_EQ (slicer->audioFile, audio) << file.getFileName();
        EXPECT_EQ (slicer->getSliceMarkers(), (std::vector<std::int64_t> { 0, 30000, 60000 })) << file.getFileName();
        EXPECT_TRUE (changes.isEmpty()) << file.getFileName() << ": no undo step";
        ASSERT_EQ (statusMessages.size(), 1) << file.getFileName();
        EXPECT_TRUE (statusMessages[0].startsWith ("Could not load " + file.getFileName() + ": ")) << statusMessages[0];
        EXPECT_EQ (pluginMarkers().size(), 3u) << "the track was kept";
    }
}

TEST_F (SlicerPanel, LabelsNameTheNoteThatPlaysEachSlice)
{
    // Slice 0 is C2 and each slice is one semitone higher. Slice 79 is 6 * 12 + 7, six octaves and
    // a fifth up, which is G8.
    const std::pair<int, const char*> labels[] { { 0, "C2" },   { 1, "C#2" }, { 11, "B2" }, { 12, "C3" },
                                                 { 13, "C#3" }, { 24, "C4" }, { 79, "G8" } };
    for (const auto& [slice, text] : labels)
        EXPECT_EQ (SlicerWaveformDisplay::sliceLabel (slice), text) << slice;
}

TEST_F (SlicerPanel, ThePanelReadsInEachThemeWideAndNarrow)
{
    loadAndWire (writeSine());
    slicer->applyStraightSlices (2);
    // The thumbnail loads in the background. A snapshot taken too early would lack the waveform
    // and fail the pixel count in checkPanelInThemes.
    ASSERT_TRUE (pumpUntil ([&] { return slicer->getThumbnail().isFullyLoaded(); }));
    checkPanelInThemes (
        [this] (int width)
        {
            auto p = std::make_unique<SlicerEditorPanel> (slicer);
            p->project = project.get();
            p->setNode (slicer);
            // The width is set first with a dummy height, so that the preferred height is asked
            // for at the final width.
            p->setSize (width, 1);
            p->setSize (width, p->getPreferredHeight());
            return std::unique_ptr<NodeEditorPanel> (std::move (p));
        },
        "slicer-panel", "Slicer Display", { 1200, 720 });
}
