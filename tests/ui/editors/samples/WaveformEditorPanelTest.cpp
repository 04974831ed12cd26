/*
 * Exercises the waveform editor panel on a real project: loading by drop or from the library,
 * length and mode buttons, region export, rendered playback, drawing and scrubbing. The fixture
 * records change reports in changes and messages in statusMessages, so a test can tell one undo
 * step from none and an accepted file from a refused one. A load through the panel has to leave
 * the node wired to its tracks, whether it succeeds or fails. With an EditorPanelActions object
 * attached, the panel also tells the window when to let go of the tracks, and the last test checks
 * the order of those calls.
 */
#include "WaveformPanelFixture.h"

#include "audio/samples/TapewalkPlugin.h"
#include "base/FactoryResources.h"
#include "base/Logger.h"
#include "composition/sampling/SampleImport.h"
#include "composition/sampling/WaveLibrary.h"
#include "core/host/KalvoEngine.h"
#include "ui/editors/EditorPanelActions.h"
#include "support/SoxHelpers.h"
#include "UiTestHelpers.h"
#include "ui/editors/samples/WaveformRegionExport.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

#include <filesystem>
#include <sys/stat.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// Given to findOnsets, whose results are compared in seconds. It has to equal the rate of the
// rendered buffer, or the measured gaps between hits would be scaled; it is independent of the
// 44,100 Hz of the source files.
constexpr double renderRate = 48000.0;

using WaveformPanel = WaveformPanelFixture;
} // namespace

TEST_F (WaveformPanel, ADropLoadsTheFirstAudioFileInListOrderAsOneStep)
{
    const auto wav = writeOneHit ("DRUMS.WAV");
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("not audio");
    open();

    // The paths under /x need not exist: interest in a drag is decided from the extension,
    // whatever its case, and one audio file in the list is enough.
    EXPECT_FALSE (panel->isInterestedInFileDrag ({ text.getFullPathName(), "/x/readme.md" }));
    EXPECT_TRUE (panel->isInterestedInFileDrag ({ text.getFullPathName(), "/x/loop.Flac" }));

    // The text file comes first and is passed over; b.mp3 is a second audio name that is never
    // created, so loading it instead of the WAV would show up as a failure.
    panel->filesDropped (
        { text.getFullPathName(), wav.getFullPathName(), folder.getChildFile ("b.mp3").getFullPathName() }, 10, 10);

    EXPECT_EQ (waveform->name, "DRUMS");
    EXPECT_TRUE (waveform->audioFile.existsAsFile());
    EXPECT_NEAR (waveform->lengthInSeconds, 2.0, 1.0e-3);
    // A drop of three files still gives one commit, so a single undo takes it back.
    EXPECT_EQ (changes, juce::StringArray ({ "commit" }));
    EXPECT_EQ (statusMessages.joinIntoString ("|"), "Loaded audio: DRUMS");
    EXPECT_TRUE (project->hasWaveformTracks (*waveform)) << "the node is wired again after the load";
}

TEST_F (WaveformPanel, ACorruptEmptyOrHugeFileIsRefusedWithAMessageAndChangesNothing)
{
    loadAndWire (writeOneHit());
    open();
    const auto before = waveform->audioFile;
    const auto beforeName = waveform->name;

    const auto garbage = folder.getChildFile ("garbage.wav");
    garbage.replaceWithText (juce::String::repeatedString ("RIFF? no.", 500));
    const auto empty = folder.getChildFile ("empty.wav");
    empty.create();
    const auto huge = folder.getChildFile ("huge.wav");
    huge.create();
    // The cast binds before the shift, so 4 << 30 is computed in the wide type and gives 4 GiB; as
    // a plain int it would overflow.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(),
                                  (std::uintmax_t) 4 << 30); // sparse: no disk used

    // A folder with an audio extension passes a check by name but is not a file, so the log
    // reports it as a source that does not exist.
    const auto notAFile = folder.getChildFile ("loops.wav");
    ASSERT_TRUE (notAFile.createDirectory());
    // The log names the copy in the node's waves folder, not the dropped file: the source is
    // copied first and opened afterwards, so garbage.wav is refused only after the copy step.
    const auto copyOf = [this] (const juce::File& f)
    { return SampleImport::getWavesFolder (*waveform).getChildFile (f.getFileName()).getFullPathName(); };

    struct Case
    {
        juce::File file;
        const char* inMessage;
        juce::String logged; // "" for a warning of the file check
    };

    const Case cases[] = {
        { garbage, "garbage.wav", "loadAudioFile: failed to create reader for " + copyOf (garbage) },
        { empty, "empty.wav", {} },
        { huge, "huge.wav", {} },
        { folder.getChildFile ("missing.wav"), "missing.wav",
          "loadAudioFile: source does not exist: " + folder.getChildFile ("missing.wav").getFullPathName() },
        { notAFile, "loops.wav", "loadAudioFile: source does not exist: " + notAFile.getFullPathName() },
    };

    for (const auto& c : cases)
    {
        // Cleared for each case, so that the single message expected below belongs to this file.
        changes.clear();
        statusMessages.clear();
        panel->filesDropped ({ c.file.getFullPathName() }, 0, 0);

        // The node still points to the file loaded at the start, so a refused load must not have
        // replaced any of its fields on the way.
        EXPECT_EQ (waveform->audioFile, before) << c.file.getFileName();
        EXPECT_EQ (waveform->name, beforeName) << c.file.getFileName();
        EXPECT_TRUE (changes.isEmpty()) << c.file.getFileName() << ": no undo step";
        ASSERT_EQ (statusMessages.size(), 1) << c.file.getFileName();
        EXPECT_TRUE (statusMessages[0].startsWith ("Could not load ")) << statusMessages[0];
        EXPECT_TRUE (statusMessages[0].contains (c.inMessage)) << statusMessages[0];
        EXPECT_TRUE (project->hasWaveformTracks (*waveform)) << c.file.getFileName() << ": tracks kept";
        // Flushed so that lines still waiting in the logger are in the file before it is read. The
        // log grows over the cases, but each expected text holds its own file name and cannot
        // match an earlier entry.
        Logger::instance().flush();
        EXPECT_TRUE (c.logged.isEmpty() || Logger::instance().getLogFile().loadFileAsString().contains (c.logged))
            << c.logged;
    }
}

TEST_F (WaveformPanel, HalveAndDoubleChangeTheLengthWithinItsLimits)
{
    open();

    struct Case
    {
        double length;
        bool halve;
        double expected;
    };

    // The length has a floor of 1 beat: 1.5 halved would be 0.75 and becomes 1.0. Halving 1.0
    // changes nothing, yet it still reports a commit.
    for (const auto& c :
         { Case { 1.5, true, 1.0 }, Case { 1.0, true, 1.0 }, Case { 8.0, true, 4.0 }, Case { 64.0, false, 128.0 } })
    {
        waveform->length = c.length;
        changes.clear();
        c.halve ? panel->halveLength() : panel->doubleLength();
        EXPECT_DOUBLE_EQ (waveform->length, c.expected) << c.length << (c.halve ? " /2" : " x2");
        EXPECT_EQ (changes, juce::StringArray ({ "commit" }));
    }
}

TEST_F (WaveformPanel, ModeButtonsReadTheNodeAndTogglesAreOneStepEach)
{
    open();
    EXPECT_EQ (panel->getStretchButton()->getButtonText(), "Repitch");
    EXPECT_EQ (panel->getRoutingButton()->getButtonText(), "Merged");

    panel->getStretchButton()->triggerClick();
    panel->getRoutingButton()->triggerClick();
    // Both clicks arrive as messages, so the node and the button texts are current only once two
    // reports have come in.
    ASSERT_TRUE (pumpUntil ([&] { return changes.size() == 2; }));

    EXPECT_EQ (waveform->timeStretchMode, 1);
    EXPECT_EQ (waveform->outputRouting, 1);
    EXPECT_EQ (panel->getStretchButton()->getButtonText(), "Stretch");
    EXPECT_EQ (panel->getRoutingButton()->getButtonText(), "Per-Lane");
    EXPECT_EQ (changes, juce::StringArray ({ "commit", "commit" }));

    EXPECT_FALSE (panel->getDownloadButton()->isEnabled()) << "no web download is offered";
    EXPECT_EQ (panel->getDownloadButton()->getButtonText(), "YT");
    EXPECT_TRUE (panel->getDownloadButton()->getTooltip().contains ("not available"));
    EXPECT_TRUE (panel->getDownloadButton()->getTooltip().contains ("makes no downloads from the web")) << "and why";
}

TEST_F (WaveformPanel, RegionExportWritesThePlayingPartThatSoxReadsBack)
{
    // 80,000 samples over 8 beats; the region plays beats 2 to 6.
    const auto source = folder.getChildFile ("ramp.wav");
    // The ramp makes a sample's value tell its index: i / 100,000 on the left and the negative on
    // the right, which also shows swapped channels. The highest value is about 0.8, so nothing
    // clips.
    ASSERT_TRUE (writeWavFile (
        source, makeBuffer (2, 80000, [] (int c, int i) { return (c == 0 ? 1.0f : -1.0f) * (float) i / 100000.0f; }),
        fileRate, 16));
    ASSERT_TRUE (waveform->loadAudioFile (source));

    struct Case
    {
        double length, sampleStart, loopStart, loopEnd, sampleEnd;
        juce::int64 first, count; // count 0: refused
    };

    // One beat is 10,000 samples here. The part written runs from the later of the two starts to
    // the earlier of the two ends: sample start 3, loop start 0 and sample end 5 give 20,000
    // samples from 30,000. A length of 0 offers no beat-to-sample ratio and a loop from 4 to 4 is
    // empty, so both are refused.
    const Case cases[] = {
        { 8.0, 1.0, 2.0, 6.0, -1.0, 20000, 40000 }, { 8.0, 0.0, 0.0, -1.0, -1.0, 0, 80000 },
        { 8.0, 3.0, 0.0, -1.0, 5.0, 30000, 20000 }, { 0.0, 0.0, 0.0, -1.0, -1.0, 0, 0 },
        { 8.0, 4.0, 4.0, 4.0, -1.0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        waveform->length = c.length;
        waveform->sampleStart = c.sampleStart;
        waveform->loopStart = c.loopStart;
        waveform->loopEnd = c.loopEnd;
        waveform->sampleEnd = c.sampleEnd;
        const auto target = folder.getChildFile ("region"); // ".wav" is added
        const auto written = target.withFileExtension ("wav");
        // The cases share one target, so a file left by an earlier case would make a refused
        // export look as if it had written something.
        written.deleteFile();

        const auto ok = writeRegionAsWav (*waveform, target);
        EXPECT_EQ (ok, c.count > 0) << c.length << " " << c.sampleStart << " " << c.loopStart;

        if (c.count == 0)
        {
            EXPECT_FALSE (written.existsAsFile());
            continue;
        }

        const auto frames = readWithSox (written);
        ASSERT_EQ ((juce::int64) frames.size(), c.count);
        ASSERT_EQ (frames.front().size(), 2u);
        // The tolerance of 1.0e-4 equals ten steps of the ramp, as one 16-bit step already spans
        // about three samples.
        EXPECT_NEAR (frames.front()[0], (float) c.first / 100000.0f, 1.0e-4f) << "starts at sample " << c.first;
        // The last frame is first + count - 1, for the first case 59,999, read from the negated
        // right channel.
        EXPECT_NEAR (frames.back()[1], -(float) (c.first + c.count - 1) / 100000.0f, 1.0e-4f);
        EXPECT_EQ (soxInfo (written, "-b"), "16");
    }

    // The regions may be valid, but without a source file there is nothing to read and the export
    // reports failure.
    waveform->audioFile = folder.getChildFile ("gone.wav");
    EXPECT_FALSE (writeRegionAsWav (*waveform, folder.getChildFile ("none.wav")));
}

TEST_F (WaveformPanel, ALoopDraggedInTheRulerPlaysAtItsNewLengthAsOneStep)
{
    loadAndWire (writeOneHit()); // 4 beats at 120 BPM: one hit every 2 s
    open();

    // A press in the empty ruler makes a one-beat loop from beat 0; its end dragged to 1.5.
    drag (at (0.1, true), at (1.5, true));

    EXPECT_DOUBLE_EQ (waveform->loopStart, 0.0);
    // 1024 samples in seconds, times 2 beats per second at 120 BPM: about 0.046 beats.
    EXPECT_NEAR (waveform->loopEnd, 1.5, 1024.0 / fileRate * 2.0) << "snapped to a zero crossing nearby";
    EXPECT_EQ (changes, juce::StringArray ({ "commit" })) << "one undo step for the drag";

    // With a loop of about 0.75 s, hits fall near 0, 0.75, 1.5, 2.25 and 3.0 s, so 3.3 s holds at
    // least four. The unlooped 2 s file would give only two.
    const auto out = renderProject (*this, 3.3);
    const auto onsets = findOnsets (out, renderRate, 0.1f, 0.1);
    ASSERT_GE (onsets.size(), 4u);
    const auto loopSeconds = waveform->loopEnd * 0.5;

    // Gaps are compared rather than absolute times, so a constant delay in the render does not
    // matter.
    for (size_t i = 1; i < onsets.size(); ++i)
        EXPECT_NEAR (onsets[i] - onsets[i - 1], loopSeconds, 0.02) << "onset " << i;
}

TEST_F (WaveformPanel, TheRenderShowsTheAudioTheRegionsAndTheLoopInTheRuler)
{
    loadAndWire (writeSlowSine());
    waveform->sampleStart = 0.5;
    waveform->loopStart = 1.0;
    waveform->loopEnd = 3.0;
    open();
    // Declared in the test, so it is destroyed before the fixture's panel; the panel must drop it
    // again at the end of the test.
    KalvoLookAndFeel lookAndFeel;
    panel->setLookAndFeel (&lookAndFeel);
    panel->resized();
    // The thumbnail is filled in the background, and a snapshot taken earlier could lack the
    // audio.
    ASSERT_TRUE (pumpUntil ([&] { return waveform->getThumbnail().isFullyLoaded(); }));

    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    savePng (image, "waveform-panel-loop");

    auto& d = display();
    // beatsToX and the frame are in the display's coordinates while the image shows the whole
    // panel, so the display's position is added to both axes.
    const auto origin = d.getBoundsInParent().getPosition().toFloat();
    const auto rulerY = (int) (origin.y + d.getFrame().getY() + 7.0f);
    const auto rulerPixel = [&] (double beats)
    { return image.getPixelAt ((int) (origin.x + d.beatsToX (beats)), rulerY); };
    const auto accent = KalvoTheme::accent();
    // The result is a distance summed over the three channels: a smaller value means more alike.
    const auto closeness = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
               + std::abs (a.getBlue() - b.getBlue());
    };

    // The loop runs from beat 1 to 3, so 2.0 lies inside and 3.6 outside. Comparing the two avoids
    // depending on an exact blended colour.
    EXPECT_LT (closeness (rulerPixel (2.0), accent), closeness (rulerPixel (3.6), accent))
        << "the ruler is accent-coloured inside the loop only";

    // The audio is drawn: the waveform area holds accent pixels at the sine's peaks.
    const auto area = d.getWaveformArea().translated (origin.x, origin.y).toNearestInt();
    // A 40 px strip from the middle of the area; the pixel in its second row serves as background,
    // so it has to stay clear of the drawn wave. More than four differing pixels per column on
    // average count as audio.
    const auto inside = image.getClippedImage (area.withTrimmedLeft (area.getWidth() / 2).withWidth (40));
    const auto background = inside.getPixelAt (inside.getWidth() / 2, 1);
    EXPECT_GT (countPixelsUnlike (inside, background), inside.getWidth() * 4) << "waveform drawn";
    panel->setLookAndFeel (nullptr);
}

TEST_F (WaveformPanel, TheScrubberFollowsTheMouseAndLeavingWithoutATakeKeepsTheAudio)
{
    open();
    panel->toggleScrubMode();
    EXPECT_FALSE (panel->isScrubMode()) << "no audio: nothing to scrub";

    // Has to run before scrub mode is switched on, because the engine can create the plugin only
    // once its type is known.
    KalvoEngine::registerBuiltInPluginTypes (*engine); // the scrubber is one
    loadAndWire (writeOneHit ("hit.wav", 2.0));
    open (1200);
    const auto wideHeight = panel->getPreferredHeight();
    panel->toggleScrubMode();
    ASSERT_TRUE (panel->isScrubMode());
    // The project has this plugin only during scrub mode. The pointer is borrowed and must not be
    // used after the second toggle, when the lookup returns null.
    auto* scrubber = dynamic_cast<TapewalkPlugin*> (project->getTapewalkPlugin (waveform));
    ASSERT_NE (scrubber, nullptr);
    EXPECT_EQ (panel->getScrubButton()->getButtonText(), "Done");
    EXPECT_TRUE (panel->getScrubWindowSlider().isVisible());
    EXPECT_GT (panel->getPreferredHeight(), wideHeight) << "scrub mode lays the panel out narrow";

    // A press at the top of the display plays four times as fast at the pointer.
    auto& d = display();
    // Beat 1 of 4 is a quarter of the audio, hence the target 0.25. The height sets the speed; the
    // point is 1 px below the top edge, so the rate may fall slightly short of 4.
    const juce::Point<float> top ((float) d.beatsToX (1.0), d.getFrame().getY() + 1.0f);
    d.mouseDown (mouseEventOn (d, top, top));
    EXPECT_NEAR (scrubber->target.load(), 0.25, 0.01);
    EXPECT_NEAR (scrubber->rate.load(), 4.0, 0.15);
    EXPECT_TRUE (scrubber->scrubbing.load());

    d.mouseUp (mouseEventOn (d, top, top));
    EXPECT_FALSE (scrubber->scrubbing.load());

    const auto audio = waveform->audioFile;
    changes.clear();
    panel->toggleScrubMode();
    EXPECT_FALSE (panel->isScrubMode());
    EXPECT_EQ (panel->getScrubButton()->getButtonText(), "Tapewalk");
    EXPECT_FALSE (panel->getScrubWindowSlider().isVisible());
    EXPECT_TRUE (changes.isEmpty()) << "nothing recorded: no reload";
    EXPECT_EQ (waveform->audioFile, audio);
    EXPECT_EQ (project->getTapewalkPlugin (waveform), nullptr);
}

TEST_F (WaveformPanel, ALibraryItemLoadsThatEntryUnderItsNameAndADismissedMenuNothing)
{
    const auto& library = getWaveLibrary();
    ASSERT_GE (library.size(), 3u);
    loadAndWire (writeOneHit());
    open();

    // Ids are menu ids that count from 1. 0 is what JUCE returns for a dismissed menu, and the
    // other two fall just outside the valid range.
    for (const auto id : { 0, -1, (int) library.size() + 1 })
    {
        panel->loadLibraryWave (id);
        EXPECT_EQ (waveform->name, "one hit") << id;
    }
    EXPECT_TRUE (changes.isEmpty());

    // Id 3 is the entry at index 2.
    panel->loadLibraryWave (3);
    EXPECT_EQ (waveform->name, library[2].displayName);
    EXPECT_EQ (waveform->presetWaveId, library[2].id);
    EXPECT_TRUE (waveform->audioFile.existsAsFile());
    EXPECT_EQ (changes, juce::StringArray ({ "commit" }));
    EXPECT_TRUE (project->hasWaveformTracks (*waveform));
}

TEST_F (WaveformPanel, ALibraryWaveThatCannotBeReadLeavesTheNodeAsItWas)
{
    // Factory content whose second wave is a pipe: it is listed, but nothing can be read from it.
    const auto content = folder.getChildFile ("content");
    const auto waves = content.getChildFile ("waves");
    ASSERT_TRUE (waves.createDirectory());
    ASSERT_TRUE (
        writeWavFile (waves.getChildFile ("01.wav"), makeBurstLoop (fileRate, 1.0, 2, 600.0, 0.1), fileRate, 16));
    ASSERT_EQ (::mkfifo (waves.getChildFile ("02.wav").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (resources::chooseContentFolder (content));
    // The content folder is global state. The guard restores it even when a failing ASSERT leaves
    // the test early, so later tests see the usual library.
    const juce::ScopeGuard contentBack { [] { resources::resetForTesting(); } };
    // Confirms that the pipe is listed; otherwise id 2 would be refused as out of range and the
    // read failure would not be reached.
    ASSERT_EQ (getWaveLibrary().size(), 2u);

    loadAndWire (writeOneHit());
    open();
    const auto file = waveform->audioFile;

    panel->loadLibraryWave (2);
    EXPECT_EQ (waveform->name, "one hit");
    EXPECT_EQ (waveform->audioFile, file);
    EXPECT_EQ (waveform->presetWaveId, "");
    EXPECT_TRUE (changes.isEmpty()) << "no undo step";
    EXPECT_EQ (statusMessages.joinIntoString ("|"), "Could not load Breeze: the library wave cannot be read");
    EXPECT_TRUE (project->hasWaveformTracks (*waveform));

    // A readable entry still loads after the failure, and the list then holds this one commit, so
    // the failed attempt left none behind.
    panel->loadLibraryWave (1);
    EXPECT_EQ (waveform->name, "Amber");
    EXPECT_EQ (waveform->presetWaveId, "01");
    EXPECT_EQ (changes, juce::StringArray ({ "commit" }));
}

namespace
{
/** Records what a panel asks of the window. */
struct RecordingActions : public EditorPanelActions
{
    void nodeOutputsChanged (const juce::Uuid&) override { calls.add ("outputs"); }
    // The empty overrides leave no trace, so the exact call lists below say nothing about them.
    void setNoteRecordArmed (const juce::Uuid&, bool) override {}
    void setAudioRecording (const juce::Uuid&, bool on) override { calls.add (on ? "record on" : "record off"); }
    void releaseNodeTracks (const juce::Uuid&) override { calls.add ("release"); }
    void nodeTracksRebuilt (const juce::Uuid&) override { calls.add ("rebuilt"); }
    void rewireWaveform (const juce::Uuid&) override { calls.add ("rewire"); }
    void convertToSlicer (const juce::File& f) override { calls.add ("slicer " + f.getFileName()); }
    void convertToWaveform (const juce::File&) override {}
    void bounceToNewNode (const juce::File&, const juce::String&) override {}
    void bounceToNode (const juce::File&, const juce::Uuid&) override {}
    void savePreset (const juce::Uuid&) override {}
    void browsePresets (const juce::Uuid&) override {}
    void audioInputDeviceChanged (const juce::Uuid&) override {}
    void rebuildNodeComponent (const juce::Uuid&) override {}

    juce::StringArray calls;
};
} // namespace

TEST_F (WaveformPanel, RecordIsHeldAndReloadsAndRoutingLetTheWindowsTracksGoFirst)
{
    loadAndWire (writeOneHit());
    open();
    RecordingActions actions;
    panel->actions = &actions;

    auto& rec = panel->getRecordButton();
    const juce::Point<float> centre (10.0f, 10.0f);
    // The events go to the panel but name the button as their component, which is how the panel
    // can tell what was pressed.
    panel->mouseDown (mouseEventOn (rec, centre, centre)); // as JUCE hands the button's events to its listener
    panel->mouseUp (mouseEventOn (rec, centre, centre));
    EXPECT_EQ (actions.calls, juce::StringArray ({ "record on", "record off" })) << "held to record";

    actions.calls.clear();
    panel->loadFile (writeOneHit ("second.wav"));
    // The release has to precede the file change and the rebuilt report follows it, so the window
    // holds no tracks of the node while they are replaced.
    EXPECT_EQ (actions.calls, juce::StringArray ({ "release", "rebuilt" }));

    actions.calls.clear();
    panel->toggleRouting();
    // StringArray equality includes the order. A routing change also needs new wiring between
    // release and rebuilt, and reports the node's outputs last, when the tracks are in place.
    EXPECT_EQ (actions.calls, juce::StringArray ({ "release", "rewire", "rebuilt", "outputs" }));

    actions.calls.clear();
    panel->convertToSlicer();
    EXPECT_EQ (actions.calls, juce::StringArray ({ "slicer " + waveform->audioFile.getFileName() }));
}
