/*
 * Drives the song view with mouse and key events and checks the song document, the view's layout
 * and pixels, the undo snapshots and the rendered sound. Tests set up clips, sections or lanes
 * through the controller before building the view, then act on points computed from the view's own
 * model and areas, so a change of zoom or scroll has to come before the points are taken.
 * Committed edits land in undoSnapshots through the view's callback, which makes the size of that
 * list the count of undo steps. Tests that need real focus, popup menus or peer events open a
 * window and skip without a display; the others send events straight to the view.
 */
#include "SongViewFixture.h"
#include "UiTestHelpers.h"

#include "composition/patterns/Pattern.h"
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "core/host/KalvoEngine.h"
#include "core/song/SongController.h"
#include "engine/dsp/StateVariableFilter.h"
#include "song/automation/AutomationRecorder.h"
#include "song/parameters/SongParameterIds.h"
#include "support/AudioFileTestHelpers.h"
#include "support/AudioMeasurements.h"
#include "support/KeyEvents.h"
#include "support/MidiRecorderPlugin.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"
#include "ui/look/KalvoTheme.h"
#include "ui/song/SongView.h"
#include "ui/song/panels/SongClipEditor.h"
#include "ui/editors/pattern/PatternEditorPanel.h"
#include "ui/song/SongViewImpl.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{

using test::SongViewFixture;

// Runs a table of edits in which each step starts from the clips and selection the step before
// left, so the steps cannot be reordered. After the forward pass the same expected clips and
// sounds are checked again in reverse, one undo at a time.
TEST_F (SongViewFixture, AClipMovedResizedSplitCopiedAndPastedThenUndoneStepByStep)
{
    controller().refreshParameterBridge();
    ASSERT_FALSE (controller().getStateChoices().empty());
    ASSERT_FALSE (controller().addClipForState (controller().getStateChoices().front(), 0.0, 16.0).isNull());
    makeView (1400, 900);
    // Pins the zoom that the drag distances are built on: at 22 px per beat a move of 16 beats is
    // a drag of 352 px.
    ASSERT_DOUBLE_EQ (impl().model.pixelsPerBeat, 22.0);
    ASSERT_TRUE (test::pumpUntil ([this] { return ! controller().isPreparing(); }));
    // undo() drops the newest snapshot and loads the one below it, so the list needs the starting
    // song at its bottom. Four steps make five snapshots, and the fourth undo goes from two to one
    // and loads this entry.
    undoSnapshots.push_back (controller().getDocumentXml()); // the song as the window last saved it

    struct Step
    {
        const char* what;
        std::function<void()> act;
        std::vector<juce::String> clips;
        // Spans of start and length in beats, turned into sample positions by expectedNoteSamples.
        // The span 16, 4 stands for notes on beats 16 to 19, which at 24000 samples per beat are
        // 384000, 408000, 432000 and 456000.
        std::vector<std::pair<double, double>> sounding;
    };

    const auto ppb = (float) impl().model.pixelsPerBeat;
    // The clip strings read start+length@offset and then the recipe's number by first use. After
    // the split, "20+4@4 r1" is a clip at beat 20, 4 beats long, that begins 4 beats into its
    // source and has a recipe of its own. The resize grabs the clip 3 px inside its right edge, as
    // a negative fromLeft counts from there.
    const std::vector<Step> steps = {
        { "drag the clip to bar 5",
          [&] { dragBy (clipPoint (0, 40.0f), 16.0f * ppb); },
          { "16+16@0 r0" },
          { { 16.0, 16.0 } } },
        { "resize it to 2 bars",
          [&] { dragBy (clipPoint (0, -3.0f), -8.0f * ppb); },
          { "16+8@0 r0" },
          { { 16.0, 8.0 } } },
        { "split it at beat 20",
          [&]
          {
              // Splitting needs both the playhead inside the clip and the clip selected, so the
              // ruler press and the click on the clip come before the key. Neither of the two may
              // commit, because the loop below allows one snapshot for the whole step.
              setCursor (20.0);
              click (clipPoint (0, 40.0f));
              EXPECT_TRUE (view->keyPressed (test::x11Key ('s')));
          },
          { "16+4@0 r0", "20+4@4 r1" },
          { { 16.0, 4.0 }, { 20.0, 4.0 } } },
        { "copy the second half and paste it at beat 36",
          [&]
          {
              // The copy works on the selection the split left behind. A failed ASSERT inside this
              // lambda leaves the lambda and not the test, so the loop's own checks still run
              // afterwards.
              ASSERT_EQ (impl().selectedClips.size(), 1u) << "the second half is selected after the split";
              EXPECT_TRUE (view->keyPressed (test::x11Key ('c', juce::ModifierKeys::commandModifier)));
              EXPECT_EQ (impl().statusLabel.getText(),
                         "Copied. Paste creates independent recipes; Shift+Paste makes linked copies.");
              // Paste goes to the playhead. The pasted clip keeps the source offset of 4 but gets
              // a third recipe, r2, as the plain paste is the independent one.
              setCursor (36.0);
              EXPECT_TRUE (view->keyPressed (test::x11Key ('v', juce::ModifierKeys::commandModifier)));
          },
          { "16+4@0 r0", "20+4@4 r1", "36+4@4 r2" },
          { { 16.0, 4.0 }, { 20.0, 4.0 }, { 36.0, 4.0 } } },
    };

    // Both lists start with the state before the first edit and so stay one entry longer than the
    // steps done: states[i] is the song before steps[i]. Undoing the paste, step 3, therefore
    // expects states[3], the result of the split.
    std::vector<std::vector<juce::String>> states { clips() };
    std::vector<std::vector<std::pair<double, double>>> sounds { { { 0.0, 16.0 } } };
    // Rendering 40 beats, 20 seconds at 120 BPM, reaches the end of the last clip the steps make,
    // which is pasted at 36 and is 4 beats long. A shorter render would miss its notes.
    EXPECT_EQ (renderedNoteSamples (40.0), expectedNoteSamples (sounds.back())) << "before any edit";

    for (const auto& step : steps)
    {
        // Revision and snapshot count are taken before the edit, as the checks are about the
        // difference one step makes and not about absolute numbers.
        const auto revision = controller().getDocument().revision;
        const auto snapshots = undoSnapshots.size();
        step.act();
        EXPECT_EQ (clips(), step.clips) << step.what;
        EXPECT_GT (controller().getDocument().revision, revision) << step.what;
        EXPECT_EQ (undoSnapshots.size(), snapshots + 1) << step.what << ": one undo step";
        EXPECT_EQ (renderedNoteSamples (40.0), expectedNoteSamples (step.sounding)) << step.what;
        states.push_back (step.clips);
        sounds.push_back (step.sounding);
    }

    // The condition tests i before lowering it, so the body sees 3, 2, 1 and 0 for four steps, and
    // the unsigned index is not used after it wraps at the end.
    for (size_t i = steps.size(); i-- > 0;)
    {
        undo();
        EXPECT_EQ (clips(), states[i]) << "undo of: " << steps[i].what;
        EXPECT_EQ (renderedNoteSamples (40.0), expectedNoteSamples (sounds[i])) << "undo of: " << steps[i].what;
    }
}

// Covers both sides of the commit rule: a gesture that is refused or changes nothing leaves
// revision and snapshots alone, while one that changes the song by even 2 px has to be committed.
// The snapshot count builds up through the test, so its parts depend on their order.
TEST_F (SongViewFixture, RefusedAndShortDragsLeaveNothingUncommitted)
{
    controller().refreshParameterBridge();
    const auto choice = controller().getStateChoices().front();
    ASSERT_FALSE (controller().addClipForState (choice, 0.0, 8.0).isNull());
    ASSERT_FALSE (controller().addClipForState (choice, 12.0, 8.0).isNull());
    makeView (1400, 900);
    const auto ppb = (float) impl().model.pixelsPerBeat;
    // Held by reference, so later reads of clips, loop end and revision see the song as it is
    // after each gesture.
    auto& doc = controller().getDocument();

    // Onto the other clip: refused, with the message, and nothing moves.
    auto revision = doc.revision;
    // The first clip would go from beats 0 to 8 to beats 8 to 16 and so run into the second, which
    // covers 12 to 20.
    dragBy (clipPoint (0, 40.0f), 8.0f * ppb);
    EXPECT_EQ (clips(), (std::vector<juce::String> { "0+8@0 r0", "12+8@0 r1" }));
    EXPECT_EQ (doc.revision, revision);
    EXPECT_EQ (impl().statusMessage,
               "That edit would overlap another clip. Move it to an empty range or another part.");
    EXPECT_TRUE (undoSnapshots.empty());

    // A clip drag of 2 px commits nothing; 3 px at one beat snap rounds to no move either, so snap off.
    impl().snapBox.setSelectedId (6, juce::sendNotificationSync);
    // Two drags from the same place on either side of the threshold: the 2 px one leaves the clip
    // at 0, the 3 px one moves it by 3 / 22, about 0.136 beat, and makes the first snapshot.
    dragBy (clipPoint (0, 40.0f), 2.0f);
    EXPECT_EQ (doc.clips[0].startBeat, 0.0);
    dragBy (clipPoint (0, 40.0f), 3.0f);
    EXPECT_NEAR (doc.clips[0].startBeat, 3.0 / ppb, 1e-6);
    EXPECT_EQ (undoSnapshots.size(), 1u);

    // A 2 px drag of the loop end changes it: it is committed, not left behind.
    const auto loopEndX = impl().model.xAtBeat (doc.loopEndBeat);
    // The revision is read again here because the 3 px clip drag has raised it since the first
    // reading.
    revision = doc.revision;
    // Height within the ruler decides what a press takes hold of: 4 px above its bottom edge is
    // the loop end, and 4 px below its top edge, used further down, is the song end. Two px at 22
    // px per beat move the loop end from 32 to about 32.09.
    dragBy ({ loopEndX, (float) impl().areas.ruler.getBottom() - 4.0f }, 2.0f);
    EXPECT_NEAR (doc.loopEndBeat, 32.0 + 2.0 / ppb, 1e-4);
    EXPECT_GT (doc.revision, revision);
    EXPECT_EQ (undoSnapshots.size(), 2u);
    // A press on the flag that does not move it makes no undo step.
    click ({ impl().model.xAtBeat (doc.loopEndBeat), (float) impl().areas.ruler.getBottom() - 4.0f });
    EXPECT_EQ (undoSnapshots.size(), 2u);

    // The song end cannot go below 1/960 beat.
    const auto endX = impl().model.xAtBeat (SongTimelineModel::songEndBeat (doc));
    // At 22 px per beat, 2000 px are about 91 beats to the left, far enough that the lower limit
    // and not the mouse decides the result.
    dragBy ({ endX, (float) impl().areas.ruler.getY() + 4.0f }, -2000.0f);
    EXPECT_DOUBLE_EQ (doc.endBeat, SongTimelineModel::minimumLength);

    // Split with the cursor outside the selected clip.
    click (clipPoint (1, 40.0f));
    // The cursor is written directly, without a ruler press, so the clip selected by the click
    // stays selected. Beat 2 lies inside the first clip, but the selected one starts at 12: the
    // split goes by the selection and not by whatever clip is under the playhead.
    impl().cursorBeat = 2.0;
    EXPECT_TRUE (view->keyPressed (test::x11Key ('s')));
    EXPECT_EQ (impl().statusMessage, "Place the playhead inside a selected clip to split it.");
    EXPECT_EQ (doc.clips.size(), 2u);
}

// Follows one lane from empty to an envelope of three points and back to empty. Each double click
// counts as one undo step, whether it adds a point, removes one or takes the envelope away with
// its last point.
TEST_F (SongViewFixture, DoubleClicksAddAndRemoveAutomationPointsInsideTheSection)
{
    controller().refreshParameterBridge();
    controller().addSection ("A", 16.0);
    controller().addSection ("B", 32.0); // beats 16 to 48
    const auto laneId =
        controller().getOrCreateAutomationLane (song::SongController::tempoParameterAddress(), juce::Uuid::null());
    makeView (1400, 900);
    auto& doc = controller().getDocument();
    // Looks the lane up again on each call, so the test holds no reference to the lane itself
    // across edits. The id has to exist, as the result is dereferenced unchecked.
    auto lane = [&]() -> song::SongAutomationLane& { return *impl().findLane (laneId); };
    lane().envelopes.clear(); // an empty lane, as after deleting its envelopes
    // Zoom and envelopes are written behind the view's back, so refresh() has to follow before
    // rows and positions are read. At 12 px per beat the section's end at beat 48 lies 576 px from
    // beat 0.
    impl().model.pixelsPerBeat = 12.0; // the whole section in view
    view->refresh();

    // The row is a reference into the model, so its bounds are copied into b right away and the
    // later clicks use only that copy.
    const auto& row = impl().model.rows.front();
    ASSERT_EQ (row.laneId, laneId);
    const auto b = impl().model.rowBounds (row);
    // The value band leaves out 18 px at the row's top and 14 px at its foot. Value 1 is at
    // bandTop and 0 at bandTop + bandHeight, so a quarter of the way down is 0.75.
    const auto bandTop = (float) b.getY() + 18.0f, bandHeight = (float) b.getHeight() - 32.0f;
    const juce::Point<float> at (impl().model.xAtBeat (20.0), bandTop + bandHeight * 0.25f); // value 0.75
    const auto revision = doc.revision;
    view->mouseDoubleClick (test::mouseEventOn (*view, at, at, juce::ModifierKeys::leftButtonModifier, 2));

    // With no envelope under the click, one is made over the section that holds beat 20, with a
    // point at each end. Point beats count from the envelope's start: the click at 20 in an
    // envelope starting at 16 gives 4, and the end point is at 32, not 48.
    ASSERT_EQ (lane().envelopes.size(), 1u);
    const auto& envelope = lane().envelopes.front();
    EXPECT_DOUBLE_EQ (envelope.startBeat, 16.0) << "the section's range";
    EXPECT_DOUBLE_EQ (envelope.lengthBeats, 32.0);
    ASSERT_EQ (envelope.points.size(), 3u);
    EXPECT_DOUBLE_EQ (envelope.points[0].beat, 0.0);
    EXPECT_DOUBLE_EQ (envelope.points[1].beat, 4.0);
    EXPECT_NEAR (envelope.points[1].value, 0.75f, 0.02f);
    EXPECT_DOUBLE_EQ (envelope.points[2].beat, 32.0);
    EXPECT_FLOAT_EQ (envelope.points[0].value, envelope.points[2].value) << "both ends at the parameter's value";
    // Points are kept in beat order, so the clicked one sits between the two ends at index 1.
    EXPECT_EQ (impl().selectedPoint, 1);
    EXPECT_GT (doc.revision, revision);
    EXPECT_EQ (undoSnapshots.size(), 1u);

    // The same place again removes the point; removing the others removes the envelope.
    view->mouseDoubleClick (test::mouseEventOn (*view, at, at, juce::ModifierKeys::leftButtonModifier, 2));
    ASSERT_EQ (lane().envelopes.size(), 1u);
    EXPECT_EQ (lane().envelopes.front().points.size(), 2u);
    // The value is read afresh in each pass because front() changes: at first it is the point at
    // beat 16, and once that is gone it is the one at 48. The click position is worked out before
    // the click that may erase the envelope e refers to.
    for (const auto beat : { 16.0, 48.0 })
    {
        const auto& e = lane().envelopes.front();
        const juce::Point<float> p (impl().model.xAtBeat (beat),
                                    bandTop + bandHeight * (1.0f - e.points.front().value));
        view->mouseDoubleClick (test::mouseEventOn (*view, p, p, juce::ModifierKeys::leftButtonModifier, 2));
    }
    EXPECT_TRUE (lane().envelopes.empty());
    // One added point and three removed ones make four undo steps; the envelope's disappearance
    // with its last point adds none.
    EXPECT_EQ (undoSnapshots.size(), 4u);
}

// Builds a new view per window size and runs the three themes over it. Layout is checked by the
// child components' bounds, and drawing by sampling a few pixels whose colour can be worked out
// from the theme and the part's colour.
TEST_F (SongViewFixture, TheViewPaintsEveryThemeAtBothSizesWithoutOverlappingControls)
{
    controller().refreshParameterBridge();
    controller().addSection ("Intro", 16.0);
    controller().addSection ("Verse with a long name", 16.0);
    ASSERT_FALSE (controller().addClipForState (controller().getStateChoices().front(), 0.0, 16.0).isNull());
    controller().getOrCreateAutomationLane (song::SongController::tempoParameterAddress(), juce::Uuid::null());
    ASSERT_TRUE (test::pumpUntil ([this] { return ! controller().isPreparing(); }));

    struct Size
    {
        int width, height;
    };
    for (const auto size : { Size { 1024, 700 }, Size { 2560, 1440 } })
    {
        makeView (size.width, size.height);
        click (clipPoint (0, 60.0f)); // a clip selected: the selection buttons show
        // The part row below the tempo lane, scrolled into the short lanes area of the small window.
        impl().model.rowScroll = SongTimelineModel::automationRowHeight;
        // The scroll offset was set directly in the model, so the scroll bars have to be brought
        // in line with it.
        impl().updateScrollBars();

        // The order matters: the theme is chosen first, then the look and feel takes over its
        // colours, then the view is told of the change and refreshed. A snapshot taken earlier
        // could still show the colours of the theme before.
        for (int theme = 0; theme < 3; ++theme)
        {
            const auto what = juce::String (size.width) + " theme " + juce::String (theme);
            KalvoTheme::setTheme (theme);
            look.lookAndFeel.applyThemeColours();
            view->sendLookAndFeelChange();
            view->refresh();

            std::vector<juce::Component*> shown;
            for (auto* child : view->getChildren())
                if (child->isVisible() && ! child->getBounds().isEmpty() && child != &impl().nameEditor)
                    shown.push_back (child);
            // Guards the loops below against passing on an almost empty view, where there would be
            // few pairs to compare. With 21 controls there are 210 pairs.
            ASSERT_GT (shown.size(), 20u) << what;
            for (size_t i = 0; i < shown.size(); ++i)
            {
                EXPECT_TRUE (view->getLocalBounds().contains (shown[i]->getBounds())) << what << " " << i;
                // Starting at i + 1 compares each pair once and no control with itself. Rectangles
                // that merely share an edge do not intersect, so controls may touch.
                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE (shown[i]->getBounds().intersects (shown[j]->getBounds()))
                        << what << ": " << shown[i]->getTitle() << shown[i]->getName() << " / " << shown[j]->getName()
                        << " " << shown[i]->getBounds().toString() << " " << shown[j]->getBounds().toString();
            }
            for (auto* label : { &impl().positionLabel, &impl().tempoLabel })
                EXPECT_LE (label->getFont().getStringWidthFloat (label->getText()),
                           (float) label->getWidth() - label->getBorderSize().getLeftAndRight())
                    << what << " " << label->getText();
            // The text is measured in a fixed UI font against the button's full width, so the test
            // fails when a caption grows beyond its button and would otherwise be cut or squeezed.
            for (auto* b : { &impl().playButton, &impl().duplicateButton, &impl().lockButton, &impl().returnButton })
                EXPECT_LE (KalvoLookAndFeel::getUiFont (14.0f, 2).getStringWidthFloat (b->getButtonText()),
                           (float) b->getWidth())
                    << what << " " << b->getButtonText();

            const auto image = view->createComponentSnapshot (view->getLocalBounds(), true, 1.0f);
            test::savePng (image, "song-view-" + juce::String (size.width) + "-theme" + juce::String (theme));

            const auto surface = view->findColour (KalvoLookAndFeel::panelColourId);
            const auto& areas = impl().areas;
            EXPECT_EQ (image.getPixelAt (areas.toolbar.getX() + 4, areas.toolbar.getBottom() - 4), surface) << what;
            const auto& doc = controller().getDocument();
            const auto clip = impl().model.clipBounds (doc.clips[0], doc, nullptr, {});
            // Sampled 26 px below the clip's top, under the 22 px header, so the pixel shows the
            // body's tint and not the name.
            const auto tint = image.getPixelAt ((int) clip.getCentreX(), (int) clip.getY() + 26);
            const auto bg = view->findColour (juce::ResizableWindow::backgroundColourId);
            const auto partColour = juce::Colour (doc.parts[0].colour);
            // A selected clip's body is the part's colour at 0.32 over the background; an
            // unselected one uses 0.17, as the waveform test below expects. The check allows a
            // summed difference of 6 over the three channels for rounding in the blend.
            const auto expectedTint = bg.overlaidWith (partColour.withAlpha (0.32f));
            EXPECT_LE (std::abs (tint.getRed() - expectedTint.getRed())
                           + std::abs (tint.getGreen() - expectedTint.getGreen())
                           + std::abs (tint.getBlue() - expectedTint.getBlue()),
                       6)
                << what << ": selected clip body " << tint.toString() << " " << expectedTint.toString();
            // Beat 24 is the middle of the second section, which covers beats 16 to 32, clear of
            // both its borders.
            const auto sectionPixel =
                image.getPixelAt ((int) impl().model.xAtBeat (24.0), areas.sectionBand.getCentreY());
            EXPECT_NE (sectionPixel, surface) << what << ": the second section is drawn";
            const auto ruler = image.getClippedImage (areas.ruler.withLeft (areas.lanes.getX()));
            EXPECT_GT (test::countPixelsUnlike (ruler, surface), 20) << what << ": ruler labels";
        }
        // The old view goes before the next size is built. Leaving it to makeView would have both
        // alive for a moment, as the new one is constructed before the pointer is replaced.
        view.reset();
    }
    // The theme is set through a static call and not through the fixture, so it is put back for
    // tests that run later in the same process.
    KalvoTheme::setTheme (0);
    look.lookAndFeel.applyThemeColours();
}

// Compares the drawn waveform with the known shape of a generated file by counting, in columns one
// pixel wide, the pixels that differ from the clip's plain tint. A second clip names a file that
// does not exist.
TEST_F (SongViewFixture, AnAudioClipDrawsItsWaveformAndAClipOfAMissingFileOnlyItsHeader)
{
    // 8 beats of audio: a tone swelling and fading over 4 beats, then silence.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kalvo-songwave-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("take.wav");
    const auto frames = (int) (8 * samplesPerBeat);
    ASSERT_TRUE (test::writeWavFile (
        file,
        test::makeBuffer (2, frames,
                          [] (int, int i)
                          {
                              // t runs from 0 to 1 over the first 4 beats, so the half sine peaks
                              // at 0.9 on beat 2 and is back at zero on beat 4. The fast sine
                              // under it fills the swell, and from t = 1 on the samples are zero.
                              const auto t = (double) i / (4 * samplesPerBeat);
                              return t < 1.0 ? (float) (0.9 * std::sin (juce::MathConstants<double>::pi * t))
                                                   * std::sin ((float) i * 0.3f)
                                             : 0.0f;
                          }),
        48000.0));

    controller().refreshParameterBridge();
    ASSERT_FALSE (controller().getStateChoices().empty());
    const auto choice = controller().getStateChoices().front();
    ASSERT_FALSE (controller().addClipForState (choice, 0.0, 16.0).isNull());
    ASSERT_FALSE (controller().addClipForState (choice, 16.0, 8.0).isNull());
    ASSERT_TRUE (test::pumpUntil ([this] { return ! controller().isPreparing(); }));
    auto& doc = controller().getDocument();
    // Describes 8 beats, 192000 samples, for whatever file it is given and does not look at the
    // file, which lets the second clip point at one that is not there.
    auto audioTake = [] (const juce::File& f)
    {
        auto take = std::make_shared<song::PerformanceRevision>();
        take->lengthBeats = 8.0;
        take->audioFile = f;
        take->sampleRate = 48000.0;
        take->numSamples = (juce::int64) (8 * samplesPerBeat);
        return take;
    };
    doc.clips[0].performance = audioTake (file);
    // Without looping, the 8 beats of audio are drawn once in a clip of 16 beats, which leaves
    // beats 8 to 16 empty for the column at beat 12.
    doc.clips[0].loop = false;
    doc.clips[1].performance = audioTake (folder.getChildFile ("gone.wav"));
    doc.clips[1].loop = false;
    // The clips were changed directly in the document and not by a controller edit, so the
    // revision is raised by hand.
    ++doc.revision;

    makeView (1280, 800);
    impl().model.pixelsPerBeat = 30.0;
    view->refresh();
    const auto* preview = impl().previewFor (doc.clips[0]);
    ASSERT_NE (preview, nullptr);
    ASSERT_NE (preview->thumbnail, nullptr);
    // The thumbnail fills in over time; a snapshot taken before it is fully loaded could lack part
    // of the waveform.
    ASSERT_TRUE (test::pumpUntil ([&] { return preview->thumbnail->isFullyLoaded(); }));
    EXPECT_EQ (impl().previewFor (doc.clips[1])->thumbnail, nullptr);

    const auto image = view->createComponentSnapshot (view->getLocalBounds(), true, 1.0f);
    test::savePng (image, "song-view-audio-clip");

    const auto bg = view->findColour (juce::ResizableWindow::backgroundColourId);
    const auto tint = bg.overlaidWith (juce::Colour (doc.parts[0].colour).withAlpha (0.17f));
    /** The pixels of a column of a clip's body that are not the body's tint. */
    auto inkInColumn = [&] (int clip, double beat)
    {
        const auto r = impl().model.clipBounds (doc.clips[(size_t) clip], doc, nullptr, {});
        const auto x = (int) impl().model.xAtBeat (beat);
        // The column starts 31 px below the clip's top, past the header, and ends 5 px above its
        // bottom, so neither the name nor the clip's lower edge counts as ink.
        return test::countPixelsUnlike (image.getClippedImage ({ x, (int) r.getY() + 31, 1, (int) r.getHeight() - 36 }),
                                        tint);
    };
    const auto r = impl().model.clipBounds (doc.clips[0], doc, nullptr, {});
    const auto bodyHeight = (int) r.getHeight() - 36;

    struct Column
    {
        int clip;
        double beat;
        int minInk, maxInk;
        const char* what;
    };
    // The limits follow the swell. At beat 2 the level is 0.9, so at least half the body is inked;
    // at beats 0.5 and 3.5 it is 0.9 * sin(pi / 8), about 0.34, which lies between an eighth and
    // four tenths. At 30 px per beat one column covers 800 samples, dozens of cycles of the tone,
    // so it shows the envelope and not single waves.
    const Column columns[] = {
        { 0, 2.0, bodyHeight / 2, bodyHeight, "the swell's peak fills most of the body" },
        { 0, 0.5, bodyHeight / 8, bodyHeight * 4 / 10, "its start is lower" },
        { 0, 3.5, bodyHeight / 8, bodyHeight * 4 / 10, "and so is its end" },
        { 0, 6.0, 0, 3, "silence is a line at most" },
        { 0, 12.0, 0, 0, "nothing past the end of the audio" },
        { 1, 20.0, 0, 0, "a missing file leaves the body empty" },
    };
    for (const auto& c : columns)
    {
        const auto ink = inkInColumn (c.clip, c.beat);
        EXPECT_GE (ink, c.minInk) << c.what << " at beat " << c.beat;
        EXPECT_LE (ink, c.maxInk) << c.what << " at beat " << c.beat;
    }
    // Both clips keep their header with the name.
    for (int clip = 0; clip < 2; ++clip)
    {
        const auto cr = impl().model.clipBounds (doc.clips[(size_t) clip], doc, nullptr, {}).toNearestInt();
        EXPECT_GT (test::countPixelsUnlike (image.getClippedImage (cr.withHeight (22).reduced (8, 4)), tint), 10)
            << clip;
    }

    // The view is dropped before the folder is deleted, as its preview was made from a file in
    // there.
    view.reset();
    folder.deleteRecursively();
}

// Goes the whole way from mouse to sound: the lane is drawn in the view, the song is rendered, and
// the loudness of each beat's note must follow the curve, since the low-pass lets more or less of
// the note through.
TEST_F (SongViewFixture, ASongLaneDrawnWithTheMouseOnTheSynthsCutoffPlaysBackInTheRender)
{
    auto* plugin = synth->getPlugin();
    plugin->state.setProperty ("filterType", (int) engine::StateVariableFilter::lowPass, nullptr);
    auto cutoff = plugin->getAutomatableParameterByID ("filterFreq");
    ASSERT_NE (cutoff, nullptr);
    cutoff->setParameter (40.0f, juce::sendNotification); // closed: the notes all but silent
    controller().refreshParameterBridge();
    controller().addSection ("A", 16.0);
    ASSERT_FALSE (controller().getStateChoices().empty());
    ASSERT_FALSE (controller().addClipForState (controller().getStateChoices().front(), 0.0, 16.0).isNull());
    const auto laneId = controller().getOrCreateAutomationLane (
        { synth->getId(), song::SongParameterIds::plugin ("filterFreq") }, juce::Uuid::null());
    ASSERT_FALSE (laneId.isNull());

    makeView (1400, 900);
    impl().model.pixelsPerBeat = 40.0;
    // Emptied so that the first double click makes a new envelope over the section, with the
    // cutoff's own value at both ends.
    impl().findLane (laneId)->envelopes.clear();
    view->refresh();
    const auto row = std::find_if (impl().model.rows.begin(), impl().model.rows.end(),
                                   [&] (const SongTimelineRow& r) { return r.laneId == laneId; });
    ASSERT_NE (row, impl().model.rows.end());
    // The lane has to lie in the visible part of the timeline, or the double clicks below would
    // miss it.
    ASSERT_TRUE (impl().model.rowBounds (*row).intersects (impl().areas.lanes));

    // Double clicks in the lane: wide open at beat 8, closed again at beat 12 (the ends keep the closed value).
    const auto b = impl().model.rowBounds (*row);
    const auto bandTop = (float) b.getY() + 18.0f, bandHeight = (float) b.getHeight() - 32.0f;
    // The first pass clicks at the top of the band for value 1, the second at its foot for value
    // 0. Together with the section's ends this gives points at beats 0, 8, 12 and 16, so index 1
    // is the open one at beat 8.
    for (const auto& [beat, value] : { std::pair { 8.0, 1.0f }, std::pair { 12.0, 0.0f } })
    {
        const juce::Point<float> at (impl().model.xAtBeat (beat), bandTop + bandHeight * (1.0f - value));
        view->mouseDoubleClick (test::mouseEventOn (*view, at, at, juce::ModifierKeys::leftButtonModifier, 2));
    }
    const auto& envelopes = impl().findLane (laneId)->envelopes;
    ASSERT_EQ (envelopes.size(), 1u);
    ASSERT_EQ (envelopes.front().points.size(), 4u);
    EXPECT_GT (envelopes.front().points[1].value, 0.95f);
    EXPECT_EQ (undoSnapshots.size(), 2u);

    ASSERT_TRUE (test::pumpUntil ([this] { return ! controller().isPreparing(); }));
    // Eight seconds at 120 BPM are the 16 beats of the section.
    const auto audio = test::renderProject (p, 8.0, {}, 480, [&] { EXPECT_EQ (controller().startPlayback (0.0), ""); });
    // The level of each beat's note (note 60 for a quarter beat on every beat, 120 BPM).
    auto noteDb = [&] (int beat)
    { return engine::audiotest::rmsDb (audio, 0, (int) (beat * samplesPerBeat) + 480, (int) (samplesPerBeat / 4)); };
    // The index is the beat. Each level is taken over 6000 samples, the note's quarter beat,
    // starting 480 samples in: beat 3 is measured from sample 72480 to 78480.
    std::vector<float> levels;
    for (int beat = 0; beat < 16; ++beat)
        levels.push_back (noteDb (beat));

    // The curve as drawn: up from the cutoff's own value to wide open at beat 8 (the low-pass stops mattering
    // on the way), down to the bottom of the range at 12, then back towards its own value at the section's end.
    for (int beat = 1; beat <= 8; ++beat)
        EXPECT_GE (levels[(size_t) beat], levels[(size_t) beat - 1] - 0.2f) << "opening at beat " << beat;
    EXPECT_GT (levels[3], levels[0] + 15.0f);
    for (int beat = 10; beat <= 12; ++beat)
        EXPECT_LT (levels[(size_t) beat], levels[(size_t) beat - 1] - 1.0f) << "closing at beat " << beat;
    // The point at beat 12 is the bottom of the parameter's range, which is lower than the 40 it
    // was set to, so this note has to be quieter than the first one.
    EXPECT_LT (levels[12], levels[0] - 20.0f) << "below the cutoff's own value";
    for (int beat = 13; beat < 16; ++beat)
        EXPECT_GT (levels[(size_t) beat], levels[(size_t) beat - 1] + 3.0f) << "reopening at beat " << beat;
    // The curve returns to the cutoff's own value only at beat 16, so the note on beat 15 is still
    // below the level it had on beat 0.
    EXPECT_LT (levels[15], levels[0]);
}

} // namespace

// X11 hands on a Ctrl+letter with its control code as the text character (Ctrl+A is 0x01).
TEST_F (SongViewFixture, CtrlLettersSelectCopyDuplicateCutPasteAndLoopAsX11DeliversThem)
{
    controller().refreshParameterBridge();
    const auto choice = controller().getStateChoices().front();
    ASSERT_FALSE (controller().addClipForState (choice, 0.0, 8.0).isNull());
    ASSERT_FALSE (controller().addClipForState (choice, 8.0, 8.0).isNull());
    if (! showOnDesktop (1400, 900))
        GTEST_SKIP() << "needs a display (xvfb-run)";
    // Keys go in through the window's peer and reach whichever component has the focus, so without
    // it the shortcuts would not arrive at the view.
    ASSERT_TRUE (view->hasKeyboardFocus (false));

    // Sorted by number, so the result does not depend on the order of clips in the document: "8"
    // comes before "16", which a plain text sort would turn round.
    auto starts = [this]
    {
        juce::StringArray out;
        for (const auto& clip : controller().getDocument().clips)
            out.add (juce::String (clip.startBeat));
        out.sortNatural();
        return out.joinIntoString (" ").toStdString();
    };
    // Follows the order of the selection, so two calls with the same clips selected can be
    // compared entry by entry. The selected ids have to be in the document, as the found clip is
    // dereferenced.
    auto selectedLoop = [this]
    {
        std::vector<bool> out;
        for (const auto& id : impl().selectedClips)
            out.push_back (controller().getDocument().findClip (id)->loop);
        return out;
    };
    std::vector<bool> loopBefore;
    // On Linux JUCE's command modifier is the Ctrl key.
    const auto ctrl = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;
    struct Step
    {
        const char* what;
        int key, mods;
        std::function<void()> before;
        std::function<void()> check;
    };
    // The steps feed one another. Duplicating the clips at 0 and 8 selects the copies at 16 and
    // 24, the cut removes exactly those, and the paste at cursor 40 keeps their distance of 8
    // beats, giving 40 and 48.
    const std::vector<Step> steps = {
        { "Ctrl+A selects every clip", 'a', ctrl, {}, [&] { EXPECT_EQ (impl().selectedClips.size(), 2u); } },
        { "Ctrl+C copies them",
          'c',
          ctrl,
          {},
          [&]
          {
              EXPECT_EQ (impl().statusLabel.getText(),
                         "Copied. Paste creates independent recipes; Shift+Paste makes linked copies.");
          } },
        { "Ctrl+D duplicates them after themselves", 'd', ctrl, {}, [&] { EXPECT_EQ (starts(), "0 8 16 24"); } },
        { "Ctrl+X cuts the copies, which are selected", 'x', ctrl, {}, [&] { EXPECT_EQ (starts(), "0 8"); } },
        { "Ctrl+Shift+V pastes them at the cursor", 'v', ctrl | shift, [&] { setCursor (40.0); },
          [&] { EXPECT_EQ (starts(), "0 8 40 48"); } },
        { "Ctrl+L acts as L: the pasted clips' loop switches", 'l', ctrl, [&] { loopBefore = selectedLoop(); },
          [&]
          {
              ASSERT_EQ (loopBefore.size(), 2u);
              EXPECT_EQ (selectedLoop(), (std::vector<bool> { ! loopBefore[0], ! loopBefore[1] }));
          } },
    };

    for (const auto& step : steps)
    {
        // Steps without preparation hold an empty function, and calling one would throw.
        if (step.before)
            step.before();
        view->grabKeyboardFocus();
        // press() also runs the pending messages, so an action that the key sets off through a
        // button's posted click is done before check() looks.
        EXPECT_TRUE (press (step.key, step.mods)) << step.what;
        step.check();
    }
}

// Shows a lane in three ways and checks after each that a control gesture is recorded there. The
// gesture goes through the parameter registry, so no knob has to be on screen.
TEST_F (SongViewFixture, TheLaneShownOrDoubleClickedIsTheOneAControlsMovesWriteInto)
{
    controller().refreshParameterBridge();
    const song::ParameterAddress gain { synth->getId(), "gain" }, pan { synth->getId(), "pan" };
    const auto gainLane = controller().getOrCreateAutomationLane (gain, juce::Uuid::null());
    const auto panLane = controller().getOrCreateAutomationLane (pan, juce::Uuid::null());
    ASSERT_FALSE (gainLane.isNull());
    ASSERT_FALSE (panLane.isNull());
    makeView (1400, 900);
    impl().automationModeBox.setSelectedId (2, juce::sendNotificationSync); // Touch
    ASSERT_EQ (controller().getAutomationMode(), song::AutomationRecordMode::touch);

    // Returns the bounds by value, so they outlast a rebuild of the rows; a lane without a row
    // gives an empty rectangle.
    auto rowOf = [this] (const juce::Uuid& lane)
    {
        for (const auto& row : impl().model.rows)
            if (row.laneId == lane)
                return impl().model.rowBounds (row).toFloat();
        return juce::Rectangle<float>();
    };
    auto envelopes = [this] (const juce::Uuid& lane) { return impl().findLane (lane)->envelopes.size(); };
    // The user moves the synth's gain from beat 1 to beat 2.
    auto moveGain = [&]
    {
        // Touch recording takes its range from the playback position at the time of the gesture
        // calls, so the position is set before begin and moved on before change and end.
        auto& registry = controller().getParameterRegistry();
        controller().setPlaybackPosition (1.0);
        registry.notifyGesture (gain, song::ParameterGesturePhase::begin, -12.0f);
        controller().setPlaybackPosition (2.0);
        registry.notifyGesture (gain, song::ParameterGesturePhase::change, 0.0f);
        registry.notifyGesture (gain, song::ParameterGesturePhase::end, 0.0f);
    };

    struct Case
    {
        const char* what;
        std::function<void()> show;
    };
    const Case cases[] = {
        { "a press on the lane's header",
          [&] {
              click ({ (float) impl().areas.laneHeader.getX() + 20.0f, rowOf (gainLane).getY() + 20.0f });
          } },
        { "the song controller asking to show it", [&] { view->focusNode (gainLane); } },
        // As JUCE reports it after the presses of the double click.
        { "a double click on the lane",
          [&]
          {
              const auto at = rowOf (gainLane).getCentre();
              view->mouseDoubleClick (test::mouseEventOn (*view, at, at, juce::ModifierKeys::leftButtonModifier, 2));
          } },
    };

    for (const auto& c : cases)
    {
        // Arming the other lane first makes each case prove itself. Otherwise the gain lane armed
        // by the case before would still be the target and a case that did nothing would pass.
        controller().setAutomationTargetLane (panLane); // another lane was armed before
        c.show();
        EXPECT_EQ (impl().selectedLane, gainLane) << c.what;
        // The cases share one document and the gain lane gains an envelope in each, so the counts
        // are compared with those just before the move.
        const auto gainBefore = envelopes (gainLane), panBefore = envelopes (panLane);
        moveGain();
        EXPECT_EQ (envelopes (gainLane), gainBefore + 1) << c.what << ": the move is written into the lane";
        EXPECT_EQ (envelopes (panLane), panBefore) << c.what;
    }
}

// Pressing a lane's header expands every part: the rows the press found are rebuilt under it.
TEST_F (SongViewFixture, ALaneHeaderPressedBelowACollapsedPartArmsThatLane)
{
    controller().refreshParameterBridge();
    controller().addSection ("A", 16.0);
    ASSERT_FALSE (controller().getStateChoices().empty());
    ASSERT_FALSE (controller().addClipForState (controller().getStateChoices().front(), 0.0, 16.0).isNull());
    const auto partId = controller().getDocument().parts.front().id;
    auto* mixer = project.findMixerNode();
    ASSERT_NE (mixer, nullptr);
    // The synth's gain belongs to its part; the mixer channel's volume to no part, so its row is below.
    const song::ParameterAddress partsGain { synth->getId(), "gain" },
        volume { mixer->getId(),
                 song::SongParameterIds::channel (mixer->getChannelId (0), song::SongParameterIds::volumeDb) };
    juce::Uuid gainLane, volumeLane;
    // Called at one of two points, before the view exists or after the part is collapsed, and
    // stores the new ids in the variables above for the checks to use.
    auto addLanes = [&]
    {
        gainLane = controller().getOrCreateAutomationLane (partsGain, juce::Uuid::null());
        volumeLane = controller().getOrCreateAutomationLane (volume, juce::Uuid::null());
        ASSERT_FALSE (gainLane.isNull());
        ASSERT_FALSE (volumeLane.isNull());
    };
    // The pointer leads into the model's list of rows and is valid only until the rows are
    // rebuilt, so callers look the row up anew after a refresh or a click.
    auto rowOf = [this] (const juce::Uuid& lane) -> const SongTimelineRow*
    {
        for (const auto& row : impl().model.rows)
            if (row.laneId == lane)
                return &row;
        return nullptr;
    };
    auto envelopes = [this] (const juce::Uuid& lane) { return impl().findLane (lane)->envelopes.size(); };

    struct Case
    {
        const char* what;
        bool lanesBeforeView; // the rows had room for the expanded part, else they grow when it expands
    };
    const Case cases[] = { { "lanes shown expanded first", true }, { "lanes added under the collapsed part", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The second case must begin without lanes, so those of the first are removed and the
        // controller is told before a view is built.
        controller().getDocument().automation.clear();
        controller().documentChanged (false);

        if (c.lanesBeforeView)
            addLanes();

        // On the second pass the view of the first case still exists; it is detached from the
        // project before makeView replaces it.
        if (view != nullptr)
            view->setProject (nullptr);
        makeView (1400, 900);
        impl().automationModeBox.setSelectedId (2, juce::sendNotificationSync); // Touch

        // "- Automation" at the foot of the part's header collapses it.
        const auto* part = impl().model.partRow (partId);
        ASSERT_NE (part, nullptr);
        click (
            { (float) impl().areas.laneHeader.getX() + 20.0f, (float) impl().model.rowBounds (*part).getY() + 75.0f });
        ASSERT_EQ (impl().model.collapsedParts.count (partId.toString()), 1u);

        if (! c.lanesBeforeView)
        {
            addLanes();
            // The lanes were added through the controller while the view was up, so the view
            // rebuilds its rows before they are looked up.
            view->refresh();
        }

        ASSERT_EQ (rowOf (gainLane), nullptr) << "hidden in the collapsed part";
        const auto* volumeRow = rowOf (volumeLane);
        ASSERT_NE (volumeRow, nullptr);
        // With no lane armed, only the press below can make one the target of the recorded move.
        controller().setAutomationTargetLane (juce::Uuid::null());

        // The press position is computed in full before the click, and volumeRow is not used
        // afterwards, because the press expands the parts and so replaces the rows it points into.
        click ({ (float) impl().areas.laneHeader.getX() + 20.0f,
                 (float) impl().model.rowBounds (*volumeRow).getY() + 20.0f });
        EXPECT_EQ (impl().selectedLane, volumeLane);
        EXPECT_TRUE (impl().model.collapsedParts.empty());

        // The user moves the channel's volume: the move is written into the lane pressed, and no other.
        const auto volumeBefore = envelopes (volumeLane), gainBefore = envelopes (gainLane);
        auto& registry = controller().getParameterRegistry();
        controller().setPlaybackPosition (1.0);
        registry.notifyGesture (volume, song::ParameterGesturePhase::begin, -12.0f);
        controller().setPlaybackPosition (2.0);
        registry.notifyGesture (volume, song::ParameterGesturePhase::change, -3.0f);
        registry.notifyGesture (volume, song::ParameterGesturePhase::end, -3.0f);
        EXPECT_EQ (envelopes (volumeLane), volumeBefore + 1);
        EXPECT_EQ (envelopes (gainLane), gainBefore);
    }
}

// Tells a rebuilt panel from a kept one by a property set on the panel component: a change from
// outside must replace the panel, while the panel's own edit must leave it in place.
TEST_F (SongViewFixture, TheClipEditorFollowsItsRecipeTakesThePanelsHeightAndShowsItsTexts)
{
    controller().refreshParameterBridge();
    const auto clip = controller().addClipForState (controller().getStateChoices().front(), 0.0, 16.0);
    ASSERT_FALSE (clip.isNull());
    if (! showOnDesktop (1400, 868))
        GTEST_SKIP() << "needs a display (xvfb-run)";
    ASSERT_TRUE (test::pumpUntil ([this] { return ! controller().isPreparing(); }));
    // Goes from the clip's id to its recipe on each call, so the checks read the recipe the clip
    // uses at that moment and not one found before an edit.
    auto recipe = [&]
    {
        auto& doc = controller().getDocument();
        return doc.findRecipe (doc.findClip (clip)->recipeId);
    };

    click (clipPoint (0, 60.0f));
    auto* editor = impl().clipEditor.get();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (editor->isOpen());
    EXPECT_EQ (editor->getEditorRecipeRevision(), recipe()->revision);

    // "New variation": a new seed and revision; the panel is built again from the recipe.
    static const juce::Identifier seen ("seenByTest");
    editor->getPanel()->getProperties().set (seen, true);
    // Seed and revision are copied as values, since the click changes the recipe they are read
    // from.
    const auto seed = recipe()->seed;
    const auto revision = recipe()->revision;
    impl().variationButton.triggerClick();
    // triggerClick posts the click and returns; the handler has run only once the messages are
    // flushed.
    test::flushMessages();
    EXPECT_NE (recipe()->seed, seed);
    EXPECT_GT (recipe()->revision, revision);
    ASSERT_TRUE (editor->isOpen());
    EXPECT_EQ (editor->getEditorRecipeRevision(), recipe()->revision);
    EXPECT_FALSE (editor->getPanel()->getProperties().contains (seen)) << "the panel of the old revision is gone";

    // The splitter dragged far up: the pane takes the panel's preferred height, within what the view leaves.
    const auto splitter = impl().areas.splitter;
    ASSERT_FALSE (splitter.isEmpty());
    dragBy (splitter.getCentre().toFloat(), 0.0f, -600.0f);
    // At this height the three limits are 608, the preferred height plus 10, and 793 - 116 - 190 =
    // 487. The first can't be the smallest, so the pane gets either what the panel asks for or
    // 487.
    const auto rest = 868 - 52 - 23, strip = 116;
    const auto expected = std::min ({ 868 - 260, editor->getPreferredHeight() + 10, rest - strip - 190 });
    EXPECT_GT (expected, 290);
    EXPECT_EQ (impl().areas.editorPane.getHeight(), expected);
    EXPECT_EQ (impl().editorViewport.getHeight(), expected - 10);
    EXPECT_GE (editor->getHeight(), impl().editorViewport.getHeight()) << "the panel fills the pane";

    const auto image = view->createComponentSnapshot (view->getLocalBounds(), true, 1.0f);
    test::savePng (image, "song-view-clip-editor-1400x868");
    // The panel paints the pane to its lowest rows: its piano roll, not the view's background.
    const auto pane = impl().areas.editorPane.reduced (5);
    const auto lowest = image.getClippedImage (pane.withTop (pane.getBottom() - 60));
    // More than ten full rows' worth of the lowest 60 must differ from the background, which a
    // pane left unpainted at its foot would not reach.
    EXPECT_GT (test::countPixelsUnlike (lowest, view->findColour (juce::ResizableWindow::backgroundColourId)),
               lowest.getWidth() * 10);

    // Dragging the panel's Length knob shows its value in the view's status line, and writes the recipe.
    editor->getPanel()->getProperties().set (seen, true);
    auto* patternPanel = dynamic_cast<PatternEditorPanel*> (editor->getPanel());
    ASSERT_NE (patternPanel, nullptr);
    auto& length = patternPanel->getLengthSlider();
    const auto at = view->getLocalPoint (&length, length.getLocalBounds().getCentre()).toFloat();
    // The drag goes through the window at this point, so the knob has to be scrolled into view, or
    // the press would land on something else.
    ASSERT_TRUE (impl().editorViewport.getBounds().toFloat().contains (at));
    const auto lengthBefore = length.getValue();
    const auto revisionBefore = recipe()->revision;
    juce::String shown;
    // The status text is read by the callback while the button is still down, as the value is
    // shown during the drag. The 60 px are covered in four moves of 15 px.
    peerDrag (at, at + juce::Point<float> (0.0f, -60.0f), [&] { shown = impl().statusLabel.getText(); });
    EXPECT_NE (length.getValue(), lengthBefore);
    EXPECT_TRUE (shown.startsWith ("Length: ")) << shown;
    EXPECT_GT (recipe()->revision, revisionBefore);
    EXPECT_EQ (editor->getEditorRecipeRevision(), recipe()->revision);
    // A rebuild that is merely pending would not show yet, so UI frames and messages run before
    // the mark is looked for.
    test::runUiFrames();
    test::flushMessages();
    ASSERT_TRUE (editor->isOpen());
    EXPECT_TRUE (editor->getPanel()->getProperties().contains (seen)) << "its own write-back keeps the panel";
}

TEST_F (SongViewFixture, DraggingAStateRowCarriesAPictureOfThatRow)
{
    controller().refreshParameterBridge();
    ASSERT_FALSE (controller().getStateChoices().empty());
    if (! showOnDesktop (1400, 900))
        GTEST_SKIP() << "needs a display (xvfb-run)";
    ASSERT_FALSE (impl().visibleSourceRows.empty());
    const auto list = impl().areas.sourceList;
    const juce::Point<float> from ((float) list.getX() + 40.0f, (float) list.getY() + 20.0f);
    const auto to = from + juce::Point<float> (60.0f, 200.0f);
    // JUCE adds the drag picture as a child of the container, so the child that is missing from
    // this set during the drag is the picture.
    std::set<juce::Component*> before (view->getChildren().begin(), view->getChildren().end());

    // The checks run before the release, because the drag and its picture end with it. The ASSERTs
    // in the callback leave the callback only, so the release is still sent.
    peerDrag (from, to,
              [&]
              {
                  ASSERT_TRUE (view->isDragAndDropActive());
                  EXPECT_EQ (view->getCurrentDragDescription().toString(), "kalvo-song:0:0");
                  juce::Component* dragged = nullptr;
                  for (auto* child : view->getChildren())
                      if (before.count (child) == 0)
                          dragged = child;
                  ASSERT_NE (dragged, nullptr);
                  EXPECT_EQ (dragged->getWidth(), list.getWidth());
                  EXPECT_EQ (dragged->getHeight(), 57);
                  // Held where it was pressed: 40 px right of its left edge, 20 px below its top.
                  EXPECT_NEAR (dragged->getX(), to.x - 40.0f, 2.0f);
                  // The press is 20 px below the list's top and the drag goes down 200 px, so the
                  // picture's top belongs 200 px below the list's top.
                  EXPECT_NEAR (dragged->getY(), to.y - 20.0f, 2.0f);

                  juce::Image picture (juce::Image::ARGB, dragged->getWidth(), dragged->getHeight(), true);
                  {
                      juce::Graphics g (picture);
                      dragged->paintEntireComponent (g, false);
                  }
                  test::savePng (picture, "song-view-dragged-state-row");
                  // The row's title in the view's text colour, at the row's title place.
                  const auto title = picture.getClippedImage ({ 12, 7, dragged->getWidth() - 24, 20 });
                  // A pixel 3 px above the foot of the 57 px row serves as its plain surface;
                  // title pixels that differ from it are the text.
                  const auto raised = picture.getPixelAt (dragged->getWidth() / 2, 54);
                  EXPECT_GT (test::countPixelsUnlike (title, raised), 20);
              });
}

// Checks the top of the list twice, once by where a press lands and once by what is painted, so
// that the clickable rows and the drawn ones agree.
TEST_F (SongViewFixture, TheStatesListStartsRightUnderTheSearchBox)
{
    controller().refreshParameterBridge();
    ASSERT_FALSE (controller().getStateChoices().empty());
    makeView (1400, 900);
    ASSERT_FALSE (impl().visibleSourceRows.empty());
    const auto search = impl().searchBox.getBounds();

    // A press just below the search box picks the first state.
    click ({ (float) search.getX() + 40.0f, (float) search.getBottom() + 2.0f });
    ASSERT_EQ (impl().selectedSourceRow, impl().visibleSourceRows.front());

    juce::Image image (juce::Image::ARGB, view->getWidth(), view->getHeight(), true);
    {
        juce::Graphics g (image);
        view->paintEntireComponent (g, false);
    }
    test::savePng (image, "song-view-states-list-top");
    // The chosen row's raised surface reaches up to the search box; left of its titles nothing else is drawn.
    const auto x = search.getX() + 7;
    // The column is 7 px right of the search box's left edge, where no title is drawn. The pixel
    // right at the box's lower edge must match one 30 px further down in the same row, and a gap
    // above the row would break that.
    EXPECT_EQ (image.getPixelAt (x, search.getBottom()), image.getPixelAt (x, search.getBottom() + 30));
    EXPECT_NE (image.getPixelAt (x, search.getBottom()), image.getPixelAt (x, search.getY() - 4))
        << "the library's own background";
}

TEST_F (SongViewFixture, TheTimelinesContextMenuOpensAtTheMouse)
{
    controller().refreshParameterBridge();
    controller().addSection ("A", 16.0);
    if (! showOnDesktop (1400, 900))
        GTEST_SKIP() << "needs a display (xvfb-run)";

    const auto lanes = impl().areas.lanes;
    // Empty lanes, the section band and the ruler (on a 1280 px screen, where a menu fits to the right and
    // below): each opens its menu where the right button went down.
    for (const auto at :
         { juce::Point<float> ((float) lanes.getCentreX(), (float) lanes.getBottom() - 60.0f),
           juce::Point<float> ((float) lanes.getX() + 600.0f, (float) impl().areas.sectionBand.getCentreY()),
           juce::Point<float> ((float) lanes.getX() + 300.0f, (float) impl().areas.ruler.getCentreY()) })
    {
        SCOPED_TRACE (at.toString());
        const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
        // A move, a right press and a release, sent through the peer. The clock then jumps by 500
        // ms so that the next press is not taken as part of a double click.
        peerMouse (at, {});
        peerMouse (at, right);
        peerMouse (at, {});
        mouseTime += 500;
        juce::ModifierKeys::currentModifiers = {};
        // The menu's window appears only after messages have run, so it is waited for and not
        // expected right after the press.
        ASSERT_TRUE (test::pumpUntil ([] { return test::findPopupMenuWindow() != nullptr; }));
        const auto menu = test::findPopupMenuWindow()->getScreenBounds();
        const auto pressed = view->localPointToGlobal (at.toInt());
        // The menu reports screen coordinates while the press was in the view's, so the point is
        // converted first. Up to 12 px of difference is allowed on each axis.
        EXPECT_LE (std::abs (menu.getX() - pressed.x), 12) << menu.toString() << " for " << pressed.toString();
        EXPECT_LE (std::abs (menu.getY() - pressed.y), 12) << menu.toString() << " for " << pressed.toString();
        juce::PopupMenu::dismissAllActiveMenus();
        // The old menu's window has to be gone before the next pass, or the search there would
        // find it and compare it with the new point.
        ASSERT_TRUE (test::pumpUntil ([] { return test::findPopupMenuWindow() == nullptr; }));
    }
}
