/*
 * Drives the mastering editor inside a complete main window, from turning the chain on in the
 * Mixer to delivering a measured file. Tests press the editor's own controls, look them up in its
 * deck by name, and then compare the chain's state, the undo position, the snapshot or the file on
 * disk with what the press should have done. Clicks arrive as messages and the editor follows them
 * on frame ticks, so the usual order is click, flush, frame, then look. Long jobs are awaited by
 * ticking frames until the controller's model reports them finished. The tests with live playback
 * skip themselves unless the JACK variable is set. The later tests check that live analysis and
 * spectrum capture run only while somebody can see the Mixer.
 */
#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "audio/SpectrumCapturePlugin.h"
#include "audio/mastering/MasteringChainPlugin.h"
#include "audio/mastering/MasteringParameterTable.h"
#include "mastering/AudioImport.h"
#include "mastering/MasteringController.h"
#include "core/song/SongController.h"
#include "ui/mastering/ChoiceStrip.h"
#include "support/ChildProcessHelpers.h"
#include "support/AudioFileTestHelpers.h"
#include "support/ProjectTestHelpers.h"
#include "mastering/VisualTestSupport.h"
#include "ui/FileDialogs.h"
#include "ui/look/KalvoTheme.h"
#include "ui/mastering/MasteringEditorImpl.h"
#include "ui/panels/MasteringChainPanel.h"
#include "ui/panels/MixerPanel.h"
#include "ui/window/SidePanels.h"

#include <functional>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** The window with its own home folder: takes and previews stay in it. */
struct ScratchHome
{
    // Declaration order matters here: the name gives the folder, and the folder gives the value of
    // HOME, so each member is ready when the next one is initialised. The constructor body then
    // creates the folder.
    juce::TemporaryFile scratchName;
    juce::File scratch = scratchName.getFile();
    ScopedEnvironmentVariable home { "HOME", scratch.getFullPathName() };
    ScratchHome() { scratch.createDirectory(); }
    ~ScratchHome() { scratch.deleteRecursively(); }
};

// ScratchHome is the first base, so it is built before MainWindowTest and destroyed after it. HOME
// therefore already points at the scratch folder when the window's fixture is constructed, and the
// folder is deleted only once that fixture is gone. Swapping the bases would reverse both.
class MainWindowMasteringTest : protected ScratchHome, public MainWindowTest
{
public:
    void SetUp() override
    {
        // The base SetUp comes first because the lines below use the `main` window it provides.
        MainWindowTest::SetUp();
        main->setSize (1400, 900);
        // isShowing() is true only for a visible component whose parents reach a window on the
        // desktop. Without these two calls the checks on the Mixer and on the EQ plot would fail
        // however the panels were set.
        main->addToDesktop (0);
        main->setVisible (true);
    }

    void TearDown() override
    {
        // Playback ends while the window and its project are both still in place, also for a test
        // that a failed assertion left early.
        project().stopPlayback();
        main->removeFromDesktop();
    }

    MixerPanel& mixerPanel() { return main->getSidePanels().getMixer(); }

    /** Opens the Mixer, turns mastering on and opens its editor, as a person clicks them. */
    mastering::MasteringEditor::Impl& openMastering()
    {
        // The command is a toggle, so running it on an open Mixer would close it. The check lets a
        // test open the Mixer itself, set its faders, and then call this.
        if (! mixerPanel().isShowing())
        {
            EXPECT_TRUE (main->getCommands().runCommand ("toggleMixer"));
        }
        auto& panel = mixerPanel();
        // The first click makes the chain (it starts off); a person clicks until it reads "Mastering On".
        for (int i = 0;
             i < 2
             && (project().getMasteringChain() == nullptr || project().getMasteringChain()->getState().globalBypassed);
             ++i)
        {
            // triggerClick() posts the click as a message instead of running it. Without the flush
            // the loop condition would read the chain's state from before the click and could
            // press once too often. A chain that is already on gets no click at all.
            panel.getMasteringOnButton().triggerClick();
            flushMessages();
        }
        // These are expectations, not assertions, because a fatal gtest assertion returns without
        // a value and so cannot stand in a function that returns a reference.
        EXPECT_EQ (panel.getMasteringOnButton().getButtonText(), "Mastering On");
        panel.getMasteringButton().triggerClick();
        flushMessages();
        auto* chainPanel = panel.getMasteringPanel();
        EXPECT_NE (chainPanel, nullptr);
        frame();
        return chainPanel->getEditor().getImpl();
    }

    // Ticks the mastering panel directly, whether or not anyone can see it, and does nothing while
    // the panel does not exist. Tests about what is seen run the UI frame clock with runUiFrames()
    // instead.
    void frame()
    {
        if (auto* p = mixerPanel().getMasteringPanel())
            p->frameTick();
    }

    template <typename Condition>
    bool framesUntil (Condition condition, int timeoutMs = 120000)
    {
        // Each turn ticks the panel first and reads the condition after it, so the condition sees
        // the state that tick produced. It runs once per tick, which lets callers collect a value
        // per frame inside it. The long default timeout is meant for jobs such as rendering and
        // measuring.
        return pumpUntil (
            [&]
            {
                frame();
                return condition();
            },
            timeoutMs);
    }

    static juce::Label* valueBox (juce::Slider& slider)
    {
        // A JUCE slider keeps its text box as a child Label, so the first label among the children
        // is the box. A slider without a text box gives null.
        for (auto* child : slider.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child))
                return l;
        return nullptr;
    }

    static float eqGain (MasteringChainPlugin& chain, int band)
    {
        // Bands count from zero here and from one in the deck: the band with id 3 in the "EQ band"
        // box is "eq.2.gainDb" in the parameter table. The value is read through the table's own
        // getter, so the test and the table agree on the field. The band must have a row in the
        // table.
        const auto row = mastering::findParameterRow ("eq." + juce::String (band) + ".gainDb");
        return mastering::parameterSpecs()[(size_t) row].get (chain.getState());
    }
};
} // namespace

TEST_F (MainWindowMasteringTest, AnEqBandsGainSetInItsDeckIsOneUndoStep)
{
    auto& editor = openMastering();
    auto* chain = project().getMasteringChain();
    ASSERT_NE (chain, nullptr);
    EXPECT_FALSE (chain->getState().globalBypassed) << "Mastering On turned the chain on";
    EXPECT_TRUE (mixerPanel().getMasteringView()->isVisible());
    EXPECT_EQ (mixerPanel().getMasteringView()->getBounds(), mixerPanel().getLocalBounds());
    // Lets a job that is still running end before the deck is used, so that the edits below are
    // the only thing changing the model.
    ASSERT_TRUE (framesUntil ([&] { return ! editor.controller.getModel().jobRunning; }));

    // The EQ tile, then its first band's gain typed into the value box.
    auto& tile = editor.tiles[0];
    ASSERT_EQ (tile.moduleIndex, mastering::eqModule);
    tile.triggerClick();
    flushMessages();
    frame();
    // Band 3 is a bell at 400 Hz.
    auto* band = dynamic_cast<juce::ComboBox*> (editor.deck.findControl ("EQ band"));
    ASSERT_NE (band, nullptr);
    // The synchronous notification makes the deck hear the choice before the next frame. The
    // "Gain" slider is looked up only after that frame, so it belongs to the chosen band.
    band->setSelectedId (3, juce::sendNotificationSync);
    frame();
    auto* gain = dynamic_cast<juce::Slider*> (editor.deck.findControl ("Gain"));
    ASSERT_NE (gain, nullptr);
    ASSERT_TRUE (gain->isEnabled());
    const auto before = eqGain (*chain, 2);
    // Taken after the chain was switched on and the band chosen, so the difference checked below
    // counts the gain edit alone.
    const auto steps = main->getUndo().getHistory().getCurrentIndex();
    // The song hears the gesture, for automation recording.
    auto* songController = project().getSongController();
    ASSERT_NE (songController, nullptr);
    songController->refreshParameterBridge(); // registers the chain that is on now
    auto& registry = songController->getParameterRegistry();
    juce::StringArray gestures;
    // Records the parameter's id and the phase of each gesture call. One typed value must come
    // through as phases 0, 1 and 2, once each and in that order; a second edit hidden in the first
    // would lengthen the list.
    registry.onGesture = [&gestures] (const song::ParameterAddress& a, int phase, float, int)
    { gestures.add (a.parameterId + " " + juce::String (phase)); };
    // Setting the label's text with a synchronous notification takes the path of typed text. The
    // slider has applied the value and ended its gesture when the call returns, so the checks need
    // no flush.
    valueBox (*gain)->setText ("6", juce::sendNotificationSync);
    // The handler refers to the local `gestures`, so it is taken out as soon as the edit is over.
    // The undo further down is not recorded either.
    registry.onGesture = nullptr;
    EXPECT_FLOAT_EQ (eqGain (*chain, 2), 6.0f);
    EXPECT_EQ (main->getUndo().getHistory().getCurrentIndex(), steps + 1) << "one undo step";
    EXPECT_EQ (gestures.joinIntoString (","),
               "mastering:eq.2.gainDb 0,mastering:eq.2.gainDb 1,mastering:eq.2.gainDb 2");

    {
        const ScopedApplicationLook look;
        frame();
        const auto image = main->createComponentSnapshot (main->getLocalBounds());
        savePng (image, "main-window-mastering-editor");
        // Maps the title's area into window coordinates, which are also the snapshot's coordinates
        // because the snapshot covers the whole window. More than 40 pixels unlike the background
        // show that text was drawn there.
        const auto title = main->getLocalArea (&editor.titleLabel, editor.titleLabel.getLocalBounds());
        EXPECT_GT (countPixelsUnlike (image.getClippedImage (title), KalvoTheme::inputBackground()), 40);
    }

    main->getUndo().undo();
    flushMessages();
    // The chain is fetched again, and so is the slider below, so the checks hold even if undo put
    // other objects in place of those used for the edit.
    auto* restored = project().getMasteringChain();
    ASSERT_NE (restored, nullptr);
    EXPECT_FLOAT_EQ (eqGain (*restored, 2), before) << "undo restores the band";
    EXPECT_TRUE (mixerPanel().isMasteringVisible()) << "the editor the edit was undone in stays open";
    frame();
    frame();
    auto* shown =
        dynamic_cast<juce::Slider*> (mixerPanel().getMasteringPanel()->getEditor().getImpl().deck.findControl ("Gain"));
    ASSERT_NE (shown, nullptr);
    EXPECT_DOUBLE_EQ (shown->getValue(), (double) before) << "and the deck shows it";
}

TEST_F (MainWindowMasteringTest, ACapturedTakeDeliveredWithTheBalancedProposalMeetsItsTarget)
{
    // Decided before anything is built, so a run without the server spends no time on voices and
    // jobs.
    if (juce::SystemStats::getEnvironmentVariable ("KALVO_TEST_JACK", {}).isEmpty())
        GTEST_SKIP() << "needs the JACK dummy server for live playback (KALVO_TEST_JACK=1)";

    // Chords on every beat, so the take is loud enough to master.
    for (int pitch : { 48, 55, 60, 64 })
        ASSERT_NE (
            addPatternVoice (project(), &mixer(), { 0.0, 1.0, 2.0, 3.0 }, pitch, (int) mixer().inputConnections.size()),
            nullptr);
    // Their faders at -10 dB, so the take leaves the proposals room to raise it.
    ASSERT_TRUE (main->getCommands().runCommand ("toggleMixer"));
    mixerPanel().refresh();
    ASSERT_EQ (mixerPanel().getStrips().size(), 4u);
    for (auto& strip : mixerPanel().getStrips())
    {
        // setValue() moves the fader but does not end a drag, so onDragEnd is called by hand as a
        // released mouse would. It is a std::function, and calling an empty one throws, hence the
        // check.
        strip->getVolumeFader().setValue (-10.0, juce::sendNotificationSync);
        if (strip->getVolumeFader().onDragEnd)
            strip->getVolumeFader().onDragEnd();
    }
    auto& editor = openMastering();
    ASSERT_TRUE (framesUntil ([&] { return ! editor.controller.getModel().jobRunning; }));
    // Held as a reference, so the waits below see the model change while the jobs run.
    const auto& model = editor.controller.getModel();
    project().startPlayback();

    // Takes: capture four seconds of the playing project, then stop.
    editor.tabs[1]->triggerClick();
    flushMessages();
    frame();
    auto* capture = dynamic_cast<juce::Button*> (editor.deck.findControl ("Capture performance"));
    ASSERT_NE (capture, nullptr);
    ASSERT_TRUE (capture->isEnabled());
    capture->triggerClick();
    flushMessages();
    ASSERT_TRUE (model.capturing) << model.status;
    // The counter is an unsigned 32-bit value, and subtracting first keeps the wait right when it
    // wraps. Started 1000 ms before the wrap and read at 3001 after it, the difference is still
    // 4001.
    const auto started = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (framesUntil ([&] { return juce::Time::getMillisecondCounter() - started > 4000; }));
    frame();
    auto* stop = dynamic_cast<juce::Button*> (editor.deck.findControl ("Stop capture"));
    ASSERT_NE (stop, nullptr);
    ASSERT_TRUE (stop->isEnabled());
    stop->triggerClick();
    // Three things have to hold together: capturing has ended, a take is selected, and the job
    // that followed is finished. Waiting for the first alone would let the next step start before
    // there is a take to work on.
    ASSERT_TRUE (framesUntil ([&] { return ! model.capturing && model.selectedTake >= 0 && ! model.jobRunning; }))
        << model.status;
    project().stopPlayback();

    // Three proposals; "Balanced" taken in "Master settings".
    frame();
    dynamic_cast<juce::Button*> (editor.deck.findControl ("Suggest three masters"))->triggerClick();
    ASSERT_TRUE (framesUntil ([&] { return ! model.jobRunning && model.candidates.size() == 3; })) << model.status;
    frame();
    auto* settings = dynamic_cast<mastering::ChoiceStrip*> (editor.deck.findControl ("Master settings"));
    ASSERT_NE (settings, nullptr);
    int balanced = -1;
    for (size_t i = 0; i < settings->getButtons().size(); ++i)
        if (settings->getButtons()[i]->getButtonText() == "Balanced")
            balanced = (int) i;
    // Rejects both -1, when no button reads "Balanced", and 0, because the candidates start at the
    // second button. With "Balanced" on button 2, the model must report candidate 1.
    ASSERT_GT (balanced, 0);
    settings->getButtons()[(size_t) balanced]->triggerClick();
    flushMessages();
    frame();
    ASSERT_EQ (model.selectedCandidate, balanced - 1);
    // A copy, so the ceiling compared after the delivery is the one the proposal had when it was
    // chosen.
    const auto target = model.candidates[(size_t) model.selectedCandidate].state;

    // Deliver: a 24-bit WAV into a file of the test's own.
    editor.tabs[3]->triggerClick();
    flushMessages();
    frame();
    const auto output = scratch.getChildFile ("master.wav");
    // Stands in for the file chooser and answers at once with the test's own file, so no dialog
    // opens. The extension it is handed shows that a WAV delivery was asked for.
    editor.workflow.chooseDeliveryFile = [&] (const juce::String& extension, auto deliverTo)
    {
        EXPECT_EQ (extension, ".wav");
        deliverTo (output);
    };
    auto* render = dynamic_cast<juce::Button*> (editor.deck.findControl ("Render and verify..."));
    ASSERT_NE (render, nullptr);
    ASSERT_TRUE (render->isEnabled());
    render->triggerClick();
    flushMessages();
    EXPECT_TRUE (model.jobRunning);
    frame();
    EXPECT_TRUE (editor.cancelButton.isVisible());
    std::vector<double> shown; // the bar's value at every frame of the delivery
    ASSERT_TRUE (framesUntil (
        [&]
        {
            // The value is stored before the job is checked, so the frame on which the job ends is
            // in the list too.
            shown.push_back (editor.workflow.deliveryProgress);
            return ! model.jobRunning;
        }))
        << model.status;
    frame();
    EXPECT_TRUE (std::is_sorted (shown.begin(), shown.end())) << "the bar only moves forward";
    // A bar that jumped from 0 straight to 1 would pass the sorted check above. At least one value
    // strictly between the two proves that progress was reported on the way.
    EXPECT_TRUE (std::any_of (shown.begin(), shown.end(), [] (double v) { return v > 0.0 && v < 1.0; }))
        << "the bar moved part of the way while the delivery ran";
    EXPECT_EQ (model.status, "Rendered file measured. Delivery report is ready.");
    ASSERT_TRUE (output.existsAsFile());
    EXPECT_EQ (editor.workflow.deliveryProgress, 1.0);

    mastering::MasteringTake written;
    // An empty text means success here, as it does for the error of the measurement below. The
    // take it fills in is then measured, so the loudness comes from the written file and not from
    // the editor's own report.
    ASSERT_EQ (mastering::inspectAudioFile (output, written), "");
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The bit depth is read from the file by a separate JUCE reader, which is closed at the
        // end of this block before the measurement starts.
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (output));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, 24u);
    }
    const auto measured = mastering::measureTake (written, nullptr);
    ASSERT_EQ (measured.error, "");
    // The true peak may exceed the ceiling by 0.1 dB for measuring tolerance: with a ceiling of -1
    // dB, -0.95 passes and -0.8 fails.
    EXPECT_LE (measured.loudness.truePeakDb, target.ceilingDb + 0.1f);
    EXPECT_NEAR (measured.loudness.integratedLufs, -13.0f, 1.0f) << model.analysisReport;

    // Cancelled at once, a second delivery leaves no file.
    const auto cancelled = scratch.getChildFile ("cancelled.wav");
    // The second delivery gets a name of its own, so the file that was delivered and measured
    // above cannot be mistaken for it.
    editor.workflow.chooseDeliveryFile = [&] (const juce::String&, auto deliverTo) { deliverTo (cancelled); };
    render->onClick(); // the click itself, without a message loop between it and the cancel
    frame();
    ASSERT_TRUE (editor.cancelButton.isVisible());
    editor.cancelButton.onClick();
    ASSERT_TRUE (framesUntil ([&] { return ! model.jobRunning; }));
    frame();
    EXPECT_FALSE (cancelled.existsAsFile());
    // A finished delivery leaves the bar at 1, a cancelled one puts it back to 0.
    EXPECT_EQ (editor.workflow.deliveryProgress, 0.0);
}

TEST_F (MainWindowMasteringTest, DraggingAnEqHandleUpSixDecibelsRaisesTheBandAndTheSpectrumThere)
{
    if (juce::SystemStats::getEnvironmentVariable ("KALVO_TEST_JACK", {}).isEmpty())
        GTEST_SKIP() << "needs the JACK dummy server for live playback (KALVO_TEST_JACK=1)";

    // Notes on every half beat keep sound going while the spectrum is averaged. In MIDI numbering
    // 67 is about 392 Hz, close to the 400 Hz band that is raised below.
    for (int pitch : { 55, 60, 67, 72 })
        ASSERT_NE (addPatternVoice (project(), &mixer(), { 0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5 }, pitch,
                                    (int) mixer().inputConnections.size()),
                   nullptr);
    auto& editor = openMastering();
    ASSERT_TRUE (framesUntil ([&] { return ! editor.controller.getModel().jobRunning; }));
    auto* chain = project().getMasteringChain();
    ASSERT_NE (chain, nullptr);
    // The limiter and the glue compressor off, so that the output follows the EQ alone.
    for (const auto module : { mastering::dynamicsModule, mastering::maximizerModule })
        for (auto& tile : editor.tiles)
            if (tile.moduleIndex == module)
            {
                tile.triggerClick();
                flushMessages();
                frame();
                // The button toggles, so the click turns the module off only if it was on. The
                // assertion makes sure of that before pressing.
                ASSERT_EQ (editor.moduleOnButton.getButtonText(), "Enabled");
                editor.moduleOnButton.triggerClick();
                flushMessages();
                frame();
                EXPECT_FALSE (chain->getState().enabled[(size_t) module]);
            }
    editor.tiles[0].triggerClick();
    flushMessages();
    frame();
    auto& visual = editor.eqVisual;
    ASSERT_TRUE (visual.isShowing());
    const auto bandHz = chain->getState().eq[2].frequency;
    // Finds the last spectrum band whose lower edge is not above the EQ band's frequency. With
    // edges at 350, 390 and 430 Hz and a band at 400, the loop passes 390 and stops before 430.
    // The first condition keeps the index inside the snapshot's arrays.
    int bin = 0;
    while (bin + 1 < mastering::MasteringVisualSnapshot::numBands
           && mastering::MasteringVisualSnapshot::bandEdgeHz (bin + 1) <= bandHz)
        ++bin;

    // How far the output stands above the input at the band, over half a second of frames.
    const auto& model = editor.controller.getModel();
    // Averages output minus input in dB, so a louder or softer moment in the notes cancels out and
    // only what the chain adds is left. Frames without a new snapshot, or with input at -80 dB or
    // below, are left out, as a difference between near silences says nothing.
    const auto lift = [&]
    {
        double sum = 0.0;
        int frames = 0;
        const auto until = juce::Time::getMillisecondCounter() + 500;
        framesUntil (
            [&]
            {
                if (model.visual.updated && model.visual.inputSpectrumDb[(size_t) bin] > -80.0f)
                {
                    sum += model.visual.outputSpectrumDb[(size_t) bin] - model.visual.inputSpectrumDb[(size_t) bin];
                    ++frames;
                }
                // Needs both the half second and ten counted frames, so a slow machine waits
                // longer instead of averaging too few.
                return juce::Time::getMillisecondCounter() > until && frames >= 10;
            });
        // If the wait ran out with nothing counted, -1000 comes back instead of a division by
        // zero. The assertion on the first measurement turns that into a clear failure.
        return frames > 0 ? sum / frames : -1000.0;
    };

    project().startPlayback();
    const auto before = lift();
    ASSERT_GT (before, -100.0) << "the band carries audio";
    const auto gainBefore = eqGain (*chain, 2);
    const auto steps = main->getUndo().getHistory().getCurrentIndex();

    // Band 3's handle, dragged up by 6 dB of the plot, as the mouse does it.
    mastering::test::Mouse mouse { visual };
    const auto from = visual.handlePosition (2);
    // The calculation takes the plot's height as 36 dB, so 6 dB is a sixth of it: 60 pixels on a
    // plot 360 high. The sign is negative because y grows downwards.
    const auto to = from.translated (0.0f, -visual.plotArea().getHeight() * 6.0f / 36.0f);
    // The drag goes through a point on the way before it reaches its end, so the single undo step
    // checked below covers several moves and not just one.
    mouse.press (from);
    mouse.drag (from.translated (0.0f, -10.0f));
    mouse.drag (to);
    mouse.release (to);
    EXPECT_NEAR (eqGain (*chain, 2), gainBefore + 6.0f, 0.01f) << "the band's parameter reads +6 dB";
    EXPECT_NEAR (chain->getState().eq[2].frequency, bandHz, bandHz * 0.001f) << "a vertical drag keeps the frequency";
    EXPECT_EQ (main->getUndo().getHistory().getCurrentIndex(), steps + 1) << "the whole drag is one undo step";

    const auto after = lift();
    // Asks for 4 dB, not the full 6, because a bell reaches its full gain only at its centre and
    // the spectrum band also covers frequencies beside it.
    EXPECT_GT (after - before, 4.0) << "the output spectrum rises at the band: " << before << " dB -> " << after;
    {
        const ScopedApplicationLook look;
        frame();
        savePng (main->createComponentSnapshot (main->getLocalBounds()), "main-window-mastering-eq-drag");
    }

    main->getUndo().undo();
    flushMessages();
    auto* restored = project().getMasteringChain();
    ASSERT_NE (restored, nullptr);
    EXPECT_FLOAT_EQ (eqGain (*restored, 2), gainBefore) << "undo restores the band";
}

TEST_F (MainWindowMasteringTest, HidingTheMixerStopsTheMasteringViewsLiveAnalysis)
{
    auto& editor = openMastering();
    auto* chain = project().getMasteringChain();
    ASSERT_NE (chain, nullptr);
    auto& analyser = chain->getBridge().getAnalyser();
    ASSERT_TRUE (framesUntil ([&] { return analyser.isActive(); }, 10000)) << "shown, it analyses the live mix";

    // No frame is ticked between the command and the checks, so hiding the Mixer has to stop the
    // analyser by itself. It cannot wait for a later tick, which a hidden view may never get.
    ASSERT_TRUE (main->getCommands().runCommand ("toggleMixer"));
    EXPECT_FALSE (mixerPanel().isShowing());
    EXPECT_FALSE (analyser.isActive()) << "hidden, nothing is analysed for it";
    // The preview mode is untouched: the analysis stopped because the view is hidden, not because
    // the editor switched to another source.
    EXPECT_EQ (editor.controller.getModel().previewMode, mastering::liveMix);
}

namespace
{
/** The ways the Mixer stops being seen while it stays the shown side panel, and the way back. */
struct CoveringCase
{
    const char* what;
    // Each uncover must fully reverse its cover, because the cases run one after another on the
    // same window and each starts from a Mixer that is seen.
    std::function<void (MainComponent&)> cover, uncover;
};

std::vector<CoveringCase> coveringCases()
{
    const auto click = [] (juce::Button& b)
    {
        b.triggerClick();
        flushMessages();
    };
    // The functions keep `click` by value, since they are called after this function and its local
    // have gone. The minimised case swaps the frame clock's query for one that answers yes, so no
    // window manager is needed; a null query ends it.
    return {
        { "the Song view covers it", [click] (MainComponent& m) { click (m.getWorkspace().getSongTab()); },
          [click] (MainComponent& m) { click (m.getWorkspace().getCanvasTab()); } },
        { "the Performance view covers it",
          [click] (MainComponent& m) { click (m.getWorkspace().getPerformanceTab()); },
          [click] (MainComponent& m) { click (m.getWorkspace().getCanvasTab()); } },
        { "the window is minimised",
          [] (MainComponent&)
          { UiFrameClock::Pump::instance().setMinimisedQuery ([] (juce::ComponentPeer&) { return true; }); },
          [] (MainComponent&) { UiFrameClock::Pump::instance().setMinimisedQuery (nullptr); } },
    };
}
} // namespace

TEST_F (MainWindowMasteringTest, TheMasteringViewsLiveAnalysisStopsWhileNobodySeesTheMixer)
{
    // A failed assertion leaves the test at once and could skip the uncover. The guard still
    // removes the query, so the shared frame clock does not go on treating windows as minimised in
    // the tests that follow.
    const juce::ScopeGuard restore { [] { UiFrameClock::Pump::instance().setMinimisedQuery (nullptr); } };
    auto& editor = openMastering();
    auto* chain = project().getMasteringChain();
    ASSERT_NE (chain, nullptr);
    auto& analyser = chain->getBridge().getAnalyser();

    for (const auto& c : coveringCases())
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                // Runs the frame clock instead of calling frame(), which would tick the panel even
                // while nobody sees it and so hide what is being tested.
                runUiFrames();
                return analyser.isActive();
            },
            10000))
            << "seen, it analyses the live mix";

        c.cover (*main);
        runUiFrames();
        // Being visible and being seen are different things: the Mixer remains the chosen side
        // panel, yet isSeen() is false while another view or a minimised window keeps it from the
        // eye.
        EXPECT_TRUE (mixerPanel().isVisible()) << "the Mixer stays the shown panel";
        EXPECT_FALSE (mixerPanel().isSeen());
        EXPECT_FALSE (analyser.isActive()) << "nothing is analysed for a view nobody sees";
        EXPECT_EQ (editor.controller.getModel().previewMode, mastering::liveMix);

        c.uncover (*main);
        EXPECT_TRUE (pumpUntil (
            [&]
            {
                runUiFrames();
                return analyser.isActive();
            },
            10000))
            << "seen again, it analyses again";
    }
}

TEST_F (MainWindowMasteringTest, TheSpectrumsCaptureStopsWhileNobodySeesTheMixer)
{
    const juce::ScopeGuard restore { [] { UiFrameClock::Pump::instance().setMinimisedQuery (nullptr); } };
    ASSERT_NE (add (NodeCatalogue::firstInstrument), nullptr);
    ASSERT_TRUE (main->getCommands().runCommand ("toggleMixer"));
    auto& panel = mixerPanel();
    panel.getSpectrumButton().triggerClick();
    flushMessages();
    ASSERT_TRUE (panel.isSpectrumVisible());
    ASSERT_EQ (panel.getStrips().size(), 1u);
    auto* capture = panel.getStrips()[0]->getCapturePlugin();
    ASSERT_NE (capture, nullptr);

    auto cases = coveringCases();
    // Closing the Mixer is added here and not in the shared list, because the test above also
    // expects the Mixer to stay visible in each of its cases.
    cases.push_back ({ "the Mixer is closed",
                       [] (MainComponent& m) { ASSERT_TRUE (m.getCommands().runCommand ("toggleMixer")); },
                       [] (MainComponent& m) { ASSERT_TRUE (m.getCommands().runCommand ("toggleMixer")); } });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        runUiFrames();
        ASSERT_TRUE (capture->enabled.load()) << "seen, it captures";

        c.cover (*main);
        runUiFrames();
        EXPECT_FALSE (capture->enabled.load()) << "no audio is captured for a spectrum nobody sees";

        c.uncover (*main);
        runUiFrames();
        EXPECT_TRUE (capture->enabled.load()) << "seen again, it captures again";
        ASSERT_EQ (panel.getStrips().size(), 1u);
        // The same plug-in must still be there: capture is paused and resumed by its flag, not by
        // removing the plug-in and inserting a new one.
        EXPECT_EQ (panel.getStrips()[0]->getCapturePlugin(), capture);
    }
}

// Both imports go through the shared open dialog, with their titles and patterns.
TEST_F (MainWindowMasteringTest, ATakeAndAReferenceAreImportedThroughTheSharedOpenDialog)
{
    // One second of a 440 Hz sine, the same in both channels: 48000 samples at 48 kHz, with a peak
    // of 0.25, about -12 dBFS.
    const auto wav = scratch.getChildFile ("tone.wav");
    {
        juce::AudioBuffer<float> tone (2, 48000);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                tone.setSample (c, i,
                                0.25f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float) i / 48000.0f));
        ASSERT_TRUE (writeWavFile (wav, tone, 48000.0));
    }

    std::vector<dialogs::OpenDialogRequest> asked;
    // Every open dialog request now lands here, is noted, and is answered at once with the tone's
    // file.
    dialogs::setOpenDialogHandlerForTesting (
        [&] (const dialogs::OpenDialogRequest& request, auto reply)
        {
            asked.push_back (request);
            reply ({ juce::URL (wav) });
        });

    auto& editor = openMastering();
    ASSERT_TRUE (framesUntil ([&] { return ! editor.controller.getModel().jobRunning; }));
    const auto& model = editor.controller.getModel();

    struct Case
    {
        size_t tab;
        const char* button;
        const char* title;
        // A reference to the model's own list, so its size grows as the import adds to it. A copy
        // would stay at the old size and the wait below would run out.
        const std::vector<mastering::MasteringTake>& list;
    };
    const Case cases[] = { { 1, "Import audio", "Import a fixed take", model.takes },
                           { 2, "Import reference", "Import a reference", model.references } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        const auto before = c.list.size();
        editor.tabs[c.tab]->triggerClick();
        flushMessages();
        frame();
        auto* button = dynamic_cast<juce::Button*> (editor.deck.findControl (c.button));
        ASSERT_NE (button, nullptr);
        ASSERT_TRUE (button->isEnabled());
        button->triggerClick();
        flushMessages();

        ASSERT_FALSE (asked.empty());
        EXPECT_EQ (asked.back().title, c.title);
        EXPECT_EQ (asked.back().filePatterns, "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg");
        // Waits for the job to end and for exactly one more entry, in the list that belongs to the
        // button pressed. A reference that landed among the takes would not satisfy it.
        ASSERT_TRUE (framesUntil ([&] { return ! model.jobRunning && c.list.size() == before + 1; })) << model.status;
    }

    // The handler refers to `asked` and `wav`, which are locals of this test, so it is removed
    // before they go.
    dialogs::setOpenDialogHandlerForTesting (nullptr);
}
