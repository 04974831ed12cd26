/*
 * Runs the whole main window through live playing and recording, from the computer keyboard strip
 * to audio takes into sample nodes. The simpler tests call the window's objects directly and read
 * back state, status text and snapshots, while the take tests press the record switch with the X
 * server's own pointer on a running device. A take follows one path: a synth is cabled into a
 * sample node, the node's editor opens, its switch is held, the captured samples are counted, and
 * the status line tells that the take has ended. Clicks, focus and written takes arrive through
 * the message loop, so messages are pumped between such an action and its check.
 */
#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "audio/AudioRecorder.h"
#include "audio/RecordingCapturePlugin.h"
#include "base/SampleStateIO.h"
#include "composition/patterns/Pattern.h"
#include "composition/sampling/SampleSourceNode.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"
#include "core/control/ControlInputs.h"
#include "core/host/KalvoEngine.h"
#include "core/tracks/NodeTrackPlugins.h"
#include "engine/AudioTrack.h"
#include "engine/WaveAudioClip.h"
#include "ui/KalvoMenuModel.h"
#include "support/XTestKeyboard.h"
#include "ui/commands/MenuContents.h"
#include "ui/editors/samples/SampleSourceEditorPanel.h"
#include "ui/keys/ComputerKeyboardStrip.h"
#include "ui/look/KalvoTheme.h"
#include "ui/panels/TransportPanel.h"
#include "ui/window/SidePanels.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
}

TEST_F (MainWindowTest, TheComputerKeyboardShowsItsStripAndItsOctaveControls)
{
    // The size comes before canvasBefore is read, because the last check compares the canvas with
    // it after a return to the same 1400 by 900.
    main->setSize (1400, 900);
    const auto canvasBefore = canvas().getBounds();
    // No strip exists until the input is first switched on. Switching it off later only hides it,
    // so the pointer taken below stays usable to the end of the test.
    EXPECT_EQ (main->getLiveInput().getKeyboardStrip(), nullptr);

    main->getCommands().runCommand ("toggleQwerty");
    ASSERT_TRUE (main->getLiveInput().isQwertyInputOn());
    auto* strip = main->getLiveInput().getKeyboardStrip();
    ASSERT_NE (strip, nullptr);
    EXPECT_TRUE (strip->isVisible());
    // At the window's bottom, under the transport bar, which stays under the canvas.
    const auto& transport = main->getSidePanels().getTransport();
    EXPECT_EQ (strip->getBottom(), main->getHeight()) << "the strip sits at the bottom";
    // From the bottom up come strip, transport and canvas, without gaps. With a strip 48 high in a
    // window of 900, the transport ends at 852 and the canvas ends 48 higher than it did before.
    EXPECT_EQ (transport.getBottom(), strip->getY());
    EXPECT_EQ (canvas().getBottom(), transport.getY());
    EXPECT_EQ (canvas().getBottom(), canvasBefore.getBottom() - strip->getHeight()) << "the canvas gives up the room";
    // Were the keys to take the focus when clicked, key presses would go to them before they
    // reached the window.
    EXPECT_FALSE (strip->getKeyboard().getWantsKeyboardFocus());

    const auto image = main->createComponentSnapshot (strip->getBounds());
    savePng (image, "main-window-computer-keyboard");
    // The threshold equals ten full rows of pixels, 14000 in a strip 1400 wide.
    EXPECT_GT (countPixelsUnlike (image, KalvoTheme::background()), image.getWidth() * 10) << "keys are drawn";

    // Wide enough for the whole range: the keys fill the strip up to its right end.
    auto& keys = strip->getKeyboard();
    EXPECT_EQ (keys.getLowestVisibleKey(), ComputerKeyboardStrip::lowestKey);
    // getKeyStartPosition gives a key's left edge, so the width is added to get the right end of
    // the last key.
    const auto lastKeyEnd = keys.getKeyStartPosition (ComputerKeyboardStrip::highestKey) + keys.getKeyWidth();
    EXPECT_NEAR (lastKeyEnd, (float) keys.getWidth(), 2.0f);
    // The keyboard's bounds are in the strip's coordinates, which are also those of the image.
    // With the keyboard ending at 1400 and 48 high, the patch covers x 1388 to 1396 and y 40 to
    // 44, and all of its 32 pixels must differ from the background.
    const auto rightEnd = image.getClippedImage (
        { keys.getRight() - 12, keys.getY() + keys.getHeight() - 8, 8, 4 }); // the top key's lower half
    EXPECT_EQ (countPixelsUnlike (rightEnd, KalvoTheme::background()), rightEnd.getWidth() * rightEnd.getHeight())
        << "the top key reaches the right end";

    auto& midiInput = main->getControlInputs().getMidiInput();
    // Narrow enough that the keyboard scrolls to the base octave's C.
    main->setSize (700, 900);
    // The octave is set on the input itself here, so the strip has to be told to refresh its label
    // and scroll position. Octave 3 starts at key 36, which is 3 times 12.
    midiInput.setBaseOctave (3);
    strip->updateOctaveDisplay();
    EXPECT_EQ (strip->getOctaveLabel().getText(), "C3");
    EXPECT_EQ (strip->getKeyboard().getLowestVisibleKey(), 36);

    // triggerClick only posts the click, so the messages must be flushed before the label is read.
    strip->getOctaveUpButton().triggerClick();
    flushMessages();
    EXPECT_EQ (strip->getOctaveLabel().getText(), "C4");

    // The base octave runs from 0 to 8. Starting each check at the limit makes a single click
    // enough to show that the button does not step past it.
    midiInput.setBaseOctave (8);
    strip->getOctaveUpButton().triggerClick();
    flushMessages();
    EXPECT_EQ (midiInput.getBaseOctave(), 8) << "+ does nothing at the top";

    midiInput.setBaseOctave (0);
    strip->getOctaveDownButton().triggerClick();
    flushMessages();
    EXPECT_EQ (midiInput.getBaseOctave(), 0) << "- does nothing at the bottom";
    midiInput.setBaseOctave (MidiInputManager::defaultBaseOctave);

    main->setSize (1400, 900);
    main->getLiveInput().toggleQwertyKeyboard();
    EXPECT_FALSE (strip->isVisible());
    EXPECT_EQ (canvas().getBounds(), canvasBefore) << "the canvas takes its room back";
}

TEST_F (MainWindowTest, NoteKeysGoNowhereElseWhileTheComputerKeyboardPlays)
{
    struct Case
    {
        const char* what;
        bool qwertyOn;
        juce::KeyPress key;
        bool handled;
    };

    // The "c" row matters most: that key is both a note and a shortcut, and the note has to win
    // while the input is on. Keys that play nothing, or that come with Ctrl, are left unhandled so
    // that they do not count as notes.
    const Case cases[] = {
        { "a note key", true, x11Key ('z'), true },
        { "a digit note key", true, x11Key ('2'), true },
        { "a note key bound to a command", true, x11Key ('c'), true },
        { "a letter that plays nothing", true, x11Key ('a'), false },
        { "a note key with Ctrl", true, x11Key ('b', ctrl), false },
        { "a note key with the input off", false, x11Key ('z'), false },
    };

    for (const auto& c : cases)
    {
        // There is only a toggle to call, so the state is compared first. The last row has the
        // input off, and the shortcut lookups after the loop rely on that.
        if (main->getLiveInput().isQwertyInputOn() != c.qwertyOn)
            main->getLiveInput().toggleQwertyKeyboard();

        EXPECT_EQ (main->keyPressed (c.key), c.handled) << c.what;
    }

    // The same lookup gives a different answer depending on the input: "connectNode" for a plain c
    // while it is off, an empty string while it is on. Space keeps its command, as it is no
    // letter.
    EXPECT_EQ (main->getCommands().getCommandForKeyPress (juce::KeyPress ('c')), "connectNode");
    main->getLiveInput().toggleQwertyKeyboard();
    ASSERT_TRUE (main->getLiveInput().isQwertyInputOn());
    EXPECT_EQ (main->getCommands().getCommandForKeyPress (juce::KeyPress ('c')), "")
        << "plain letters trigger no shortcut";
    EXPECT_EQ (main->getCommands().getCommandForKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)), "playStop");

    // With the input on, Ctrl+Z still undoes.
    add (NodeCatalogue::generator);
    // The added node gives Ctrl+Z something to undo. canRedo afterwards proves that the undo ran
    // and that the z was not taken as a note.
    ASSERT_TRUE (main->getUndo().canUndo());
    EXPECT_TRUE (main->keyPressed (x11Key ('z', ctrl)));
    EXPECT_TRUE (main->getUndo().canRedo());
}

TEST_F (MainWindowTest, TheAudioRecorderRunsOnTheDeviceWhileTheWindowLives)
{
    if (juce::SystemStats::getEnvironmentVariable ("KALVO_TEST_JACK", {}).isEmpty())
        GTEST_SKIP() << "needs the JACK dummy server for a running device (KALVO_TEST_JACK=1)";

    auto* device = main->getEngineHost().getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    auto& recorder = main->getAudioRecorder();
    EXPECT_EQ (recorder.getSampleRate(), device->getCurrentSampleRate()) << "it heard the device start";

    // A short take fills from the device's callbacks (missing inputs as silence) and ends by itself.
    recorder.arm (2, 0.1);
    ASSERT_TRUE (pumpUntil ([&recorder] { return recorder.hasFinished(); }, 30000));
    EXPECT_FALSE (recorder.isRecording());
    // The length in samples is the seconds times the device's rate, for example 0.1 times 48000 =
    // 4800. It is rounded because 0.1 has no exact binary form and a plain cast could lose a
    // sample.
    EXPECT_EQ (recorder.getNumRecorded(), (int) std::llround (0.1 * device->getCurrentSampleRate()));
    EXPECT_EQ (recorder.getRecording().getNumChannels(), 2);
}

TEST_F (MainWindowTest, PanicStopsTheTransportAndSaysSo)
{
    project().play();
    ASSERT_TRUE (project().isPlaying());
    EXPECT_TRUE (main->getCommands().runCommand ("panic"));
    EXPECT_FALSE (project().isPlaying());
    EXPECT_EQ (main->getStatus(), "Panic  -  transport stopped, all notes off");

    main->getLiveInput().panic(); // stopped: still says so
    EXPECT_EQ (main->getStatus(), "Panic  -  transport stopped, all notes off");
}

TEST_F (MainWindowTest, AnArmedPatternRecordsWhatTheComputerKeyboardPlays)
{
    auto* pattern = dynamic_cast<Pattern*> (project().addNode (std::make_unique<Pattern>()));
    ASSERT_NE (pattern, nullptr);
    pattern->name = "Riff";
    // Emptied first, so that the one note counted below can only be the recorded one.
    pattern->clearNotes();
    pattern->getActiveStateData().length = 64.0;

    main->getLiveInput().armNoteRecord (pattern);
    EXPECT_TRUE (main->getLiveInput().isNoteRecordArmed());
    EXPECT_EQ (main->getStatus(), "Record armed: Riff");

    auto& keyboard = main->getControlInputs().getMidiInput().getKeyboardState();
    keyboard.noteOn (1, 64, 0.7f);
    EXPECT_TRUE (project().isPlaying()) << "the first note starts the transport";
    // The beat is read once the transport runs, and the key is held until it has moved on by 0.1.
    // Releasing at once could record a note of no length and fail the duration check.
    const auto pressedAt = project().getCurrentBeat();
    ASSERT_TRUE (pumpUntil ([&] { return project().getCurrentBeat() > pressedAt + 0.1; })) << "the note is held";
    keyboard.noteOff (1, 64, 0.0f);

    ASSERT_EQ (pattern->getActiveStateData().notes.size(), 1u);
    const auto& note = pattern->getActiveStateData().notes[0];
    EXPECT_EQ (note.pitch, 64);
    // The note itself starts the transport, so it belongs at the pattern's beginning, give or take
    // 0.05 of a beat.
    EXPECT_NEAR (note.start, 0.0, 0.05);
    EXPECT_GT (note.duration, 0.0);

    main->getLiveInput().disarmNoteRecord();
    EXPECT_EQ (main->getStatus(), "Record disarmed");
    // A note played after disarming must not reach the pattern, so the count stays at one.
    keyboard.noteOn (1, 65, 0.7f);
    keyboard.noteOff (1, 65, 0.0f);
    EXPECT_EQ (pattern->getActiveStateData().notes.size(), 1u);
    project().stop();

    main->getLiveInput().toggleCountIn();
    EXPECT_EQ (main->getStatus(), "Count-in: on (4-beat pre-roll before recording)");
    main->getLiveInput().toggleCountIn();
    EXPECT_EQ (main->getStatus(), "Count-in: off (recording starts immediately)");
}

TEST_F (MainWindowTest, ASelectorsResultJoinsTheNodeSelectedWhenItOpened)
{
    constexpr int quadrelId = 900, reverbId = 916;
    auto* synth = add (quadrelId);
    ASSERT_NE (synth, nullptr);
    // A synth added this way is already cabled to the Mixer. The insertion below depends on it,
    // since there must be a cable for the effect to go into.
    ASSERT_TRUE (connected (*synth, 0, mixer(), 0));

    // An effect for a node that feeds the Mixer goes in between.
    const auto before = project().getNodes().size();
    // The last argument is the id of the node that was selected when the selector opened. The
    // cable from synth to Mixer becomes two, synth to Reverb and Reverb to Mixer.
    main->getNodeAdding().addFromSelector (reverbId, {}, synth->getId());
    ASSERT_EQ (project().getNodes().size(), before + 1);
    // The new node is found by the start of its name. The later searches also leave out the node
    // already known, since by then two nodes share that beginning.
    CompositionNode* reverb = nullptr;
    for (const auto& n : project().getNodes())
        if (n->name.startsWith ("Reverb"))
            reverb = n.get();
    ASSERT_NE (reverb, nullptr);

    EXPECT_TRUE (connected (*synth, 0, *reverb, 0));
    EXPECT_TRUE (hasCable (*synth, 0, *reverb, 0));
    // Only the target is compared, so a leftover cable to any of the Mixer's inputs would be
    // noticed, not just one to input 0.
    EXPECT_TRUE (std::none_of (synth->outputConnections.begin(), synth->outputConnections.end(),
                               [&] (const Connection& c) { return c.targetId == mixer().getId(); }));
    EXPECT_FALSE (hasCable (*synth, 0, mixer(), 0));
    EXPECT_TRUE (std::any_of (reverb->outputConnections.begin(), reverb->outputConnections.end(),
                              [&] (const Connection& c) { return c.targetId == mixer().getId(); }));

    // With nothing selected it stands alone.
    main->getNodeAdding().addFromSelector (reverbId, {}, juce::Uuid::null());
    CompositionNode* alone = nullptr;
    for (const auto& n : project().getNodes())
        if (n->name.startsWith ("Reverb") && n.get() != reverb)
            alone = n.get();
    ASSERT_NE (alone, nullptr);
    EXPECT_TRUE (alone->inputConnections.empty());
    EXPECT_TRUE (alone->outputConnections.empty());

    // An instrument for a Pattern is played by it and still reaches the Mixer.
    auto* pattern = add (NodeCatalogue::pattern);
    ASSERT_NE (pattern, nullptr);
    main->getNodeAdding().addFromSelector (quadrelId, {}, pattern->getId());
    CompositionNode* played = nullptr;
    for (const auto& n : project().getNodes())
        if (n->name.startsWith ("Quadrel") && n.get() != synth)
            played = n.get();
    ASSERT_NE (played, nullptr);
    EXPECT_TRUE (connected (*pattern, 0, *played, 0));
    EXPECT_TRUE (std::any_of (played->outputConnections.begin(), played->outputConnections.end(),
                              [&] (const Connection& c) { return c.targetId == mixer().getId(); }));
}

namespace
{
using SampleRecordSwitchMainWindowTest = MainWindowOnDesktopTest;

/** The sample sources whose editors record. */
struct RecordingKind
{
    // This also becomes part of the saved images' file names, so it has to be valid in one.
    const char* kind;
    int catalogueId;
};
const RecordingKind recordingKinds[] = {
    { "waveform", NodeCatalogue::waveform },
    { "slicer", NodeCatalogue::slicer },
};

/** The share of an image's pixels that are near the colour. */
float shareLike (const juce::Image& image, juce::Colour colour)
{
    // The near pixels are the total less the unlike ones: with 100 unlike out of 400 the share is
    // 0.75. An empty image gives 0 and avoids a division by zero.
    const auto total = image.getWidth() * image.getHeight();
    return total > 0 ? (float) (total - countPixelsUnlike (image, colour)) / (float) total : 0.0f;
}
} // namespace

// The Waveform and Slicer editors' record switch, held as a person holds it: lit
// while the take into its node runs, off once the press ends it.
TEST_F (SampleRecordSwitchMainWindowTest, TheRecordSwitchLightsWhileATakeRunsAndGoesOffWhenItStops)
{
    auto* synth = add (900);
    ASSERT_NE (synth, nullptr);

    for (const auto& c : recordingKinds)
    {
        SCOPED_TRACE (c.kind);
        auto* node = add (c.catalogueId);
        ASSERT_NE (node, nullptr);
        // The take captures what the cabled synth puts out, so the cable has to be there before
        // the switch is pressed.
        main->getGraph().addWiredConnection (synth, 0, node, 0);
        canvas().selectOnly (canvas().findNodeComponent (node));
        auto* panel = dynamic_cast<SampleSourceEditorPanel*> (main->getEditorPanelHost().getPanel());
        ASSERT_NE (panel, nullptr);
        flushMessages();

        auto& rec = panel->getRecordButton();
        // Both the area and the point are in the main component's coordinates, because the
        // snapshots and the mouse events are made there.
        const auto area = main->getLocalArea (&rec, rec.getLocalBounds());
        const auto at = centreOf (rec);
        ASSERT_EQ (main->getComponentAt (at.toInt()), &rec) << "the switch is where a person presses it";
        const auto before = main->createComponentSnapshot (area);

        // Each call gives the pointer's place and the buttons held. The press is therefore the
        // change from no button to the left one, and the later call without buttons is the
        // release.
        mouse (at, {});
        mouse (at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        // Nothing is pumped before this check: the take has to start on the press itself, not on
        // the release.
        ASSERT_TRUE (main->getLiveInput().isAudioRecording()) << main->getStatus();
        EXPECT_TRUE (rec.getToggleState());
        const auto lit = main->createComponentSnapshot (area);
        savePng (main->createComponentSnapshot (main->getLocalArea (panel, panel->getLocalBounds())),
                 juce::String ("record-switch-lit-") + c.kind);

        mouse (at, {});
        EXPECT_FALSE (main->getLiveInput().isAudioRecording());
        EXPECT_FALSE (rec.getToggleState());
        const auto off = main->createComponentSnapshot (area);
        savePng (off, juce::String ("record-switch-off-") + c.kind);

        // The wide gap between the limits leaves room for the switch's text and edges. On a switch
        // of 1200 pixels, fewer than 120 may have the record colour when off and more than 480
        // must have it when lit.
        EXPECT_LT (shareLike (before, KalvoTheme::record()), 0.1f) << "off before the take";
        EXPECT_GT (shareLike (lit, KalvoTheme::record()), 0.4f) << "lit in the record colour while recording";
        EXPECT_LT (shareLike (off, KalvoTheme::record()), 0.1f) << "off again once stopped";
        flushMessages(); // the take is written
    }
}

namespace
{
/** The pixels that differ between two images of one size. */
int pixelsChanged (const juce::Image& a, const juce::Image& b)
{
    // Colours are compared exactly. The loops stop at the smaller width and height, so images of
    // unequal size are compared only where they overlap.
    int changed = 0;
    for (int y = 0; y < std::min (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < std::min (a.getWidth(), b.getWidth()); ++x)
            changed += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return changed;
}

/** The audio of the take file, or an empty buffer when it cannot be read. */
juce::AudioBuffer<float> readTake (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader takes over the stream that release gives up. The final true has the stream
    // deleted too if its content is not accepted as a WAV file.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;
    if (reader == nullptr)
        return audio;

    // The buffer is given its size before the read, which fills only the channels and samples the
    // buffer already has.
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

/** Audio takes on the running device, the window wholly on the screen, its record
    switches pressed and held with the real pointer: the X server knows the button
    is down while an editor goes from under it. */
class AudioTakeMainWindowTest : public MainWindowOnDesktopTest
{
public:
    void SetUp() override
    {
        MainWindowOnDesktopTest::SetUp();
        // A skip or a failed assertion in the base SetUp returns from that function alone, so it
        // has to be looked for here before the window is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        if (juce::SystemStats::getEnvironmentVariable ("KALVO_TEST_JACK", {}).isEmpty())
            GTEST_SKIP() << "needs the JACK dummy server for a running device (KALVO_TEST_JACK=1)";
        if (! input.isAvailable())
            GTEST_SKIP() << "needs the X test extension";

        auto* device = main->getEngineHost().getDeviceManager().getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        rate = device->getCurrentSampleRate();
        screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
        // The real pointer cannot leave the screen, so the window is cut down to fit and the
        // record switch can be reached.
        main->setSize (std::min (main->getWidth(), screen.getWidth()),
                       std::min (main->getHeight(), screen.getHeight()));
        // Keys struck through the X server go to whichever window has the focus. The focus arrives
        // later as an event, hence the wait.
        main->grabKeyboardFocus();
        ASSERT_TRUE (pumpUntil ([this] { return main->hasKeyboardFocus (true); }));
    }

    /** A built-in synth cabled into a new node of the catalogue, one undo step; the
        transport plays (the tracks play only then) and the node's editor is open. */
    SampleSourceEditorPanel* openSynthInto (int catalogueId, CompositionNode*& synth, CompositionNode*& node)
    {
        synth = add (900);
        node = add (catalogueId);
        if (synth == nullptr || node == nullptr)
            return nullptr;

        main->getGraph().addWiredConnection (synth, 0, node, 0);
        // The snapshot follows the cable, so one Ctrl+Z removes the cable and leaves the node in
        // place. The undo case of the first take test relies on this order.
        main->getUndo().pushUndoSnapshot();
        project().play();
        canvas().selectOnly (canvas().findNodeComponent (node));
        flushMessages();
        return dynamic_cast<SampleSourceEditorPanel*> (main->getEditorPanelHost().getPanel());
    }

    /** The pointer presses the editor's record switch and keeps it down until the take runs. */
    void holdRecordSwitch (SampleSourceEditorPanel& panel)
    {
        // A failed assertion here returns only from this function, so callers check
        // HasFatalFailure after the call.
        auto& rec = panel.getRecordButton();
        ASSERT_TRUE (screen.contains (rec.getScreenBounds()));
        ASSERT_EQ (main->getComponentAt (centreOf (rec).toInt()), &rec);
        input.movePointerTo (rec.getScreenBounds().getCentre());
        // The button stays down when this returns, and the caller has to release it.
        input.setButtonDown (1, true);
        ASSERT_TRUE (pumpUntil ([this] { return main->getLiveInput().isAudioRecording(); })) << main->getStatus();
    }

    static void playNote (CompositionNode& synth, bool on)
    {
        // The event goes straight to the synth, without a pattern. Note on and note off carry the
        // same pitch, 57, so the off ends the note the on began; the synth must be a plugin node.
        NoteEvent note;
        note.note.pitch = 57;
        note.note.velocity = 1.0f;
        note.isNoteOn = on;
        synth.asPluginNode()->receiveNoteEvent (note);
    }

    XTestKeyboard input;
    // Samples per second of the running device, used to turn seconds into sample counts; 0 until
    // SetUp has read it.
    double rate = 0.0;
    juce::Rectangle<int> screen;
};
} // namespace

// Whatever takes the node of a running take away (its deletion, an undo, a new
// project, an example opened), the take stops, what it captured is kept (in the node
// when it still takes audio, else in the sample store, the status line saying
// where) and the record switch starts the next take.
TEST_F (AudioTakeMainWindowTest, ATakeIsKeptWhenItsNodeGoesWhileItRuns)
{
    struct Case
    {
        const char* what;
        std::function<void (AudioTakeMainWindowTest&)> takeTheNodeAway;
        // True when a node with the same id is still in the project afterwards, so that the take
        // goes into it.
        bool intoTheNode;
    };
    const Case cases[] = {
        { "Delete", [] (AudioTakeMainWindowTest& t) { t.input.strike (XTestKeyboard::deleteKey, false, false); },
          false },
        { "Ctrl+Z of the connection", [] (AudioTakeMainWindowTest& t) { t.input.strike ('z', true, false); }, true },
        { "File > New",
          [] (AudioTakeMainWindowTest& t) { t.main->getMenuModel()->menuItemSelected (MenuContents::newProject, 0); },
          false },
        { "an example opened",
          [] (AudioTakeMainWindowTest& t)
          { t.main->getMenuModel()->menuItemSelected (MenuContents::firstDemoProject, 0); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CompositionNode* synth = nullptr;
        CompositionNode* waveform = nullptr;
        auto* panel = openSynthInto (NodeCatalogue::waveform, synth, waveform);
        ASSERT_NE (panel, nullptr);
        main->getUndo().getHistory().markSaved(); // nothing to ask before another project opens
        holdRecordSwitch (*panel);
        ASSERT_FALSE (HasFatalFailure());
        playNote (*synth, true);
        // Only the id is kept for later. Once the node has been taken away, the pointers to the
        // nodes and the panel may no longer be valid, and after an undo the node is looked up
        // again.
        const auto waveformId = waveform->getId();

        // A quarter of a second of the note is captured.
        auto* capture = project().getNodeTrackPlugins().getRecordingCapturePlugin (synth);
        ASSERT_NE (capture, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return capture->getNumCaptured() > rate / 4; }, 30000));
        ASSERT_TRUE (main->getLiveInput().isAudioRecording()) << "the switch is still held";
        // Read before the node goes, since the capture may go with it. The take can run on a
        // little after this, so the file must hold at least this many samples, not exactly as
        // many.
        const auto captured = capture->getNumCaptured();

        c.takeTheNodeAway (*this);
        ASSERT_TRUE (pumpUntil ([this] { return main->getStatus().startsWith ("Audio recorded"); }, 30000))
            << main->getStatus();
        EXPECT_FALSE (main->getLiveInput().isAudioRecording()) << "the take stopped";
        // The button comes up only after the take has ended, which shows that losing the node
        // stopped it and not the release.
        input.setButtonDown (1, false);
        flushMessages();

        juce::File kept;
        if (c.intoTheNode)
        {
            auto* restored = dynamic_cast<Waveform*> (project().findNode (waveformId));
            ASSERT_NE (restored, nullptr);
            EXPECT_EQ (main->getStatus(), "Audio recorded: " + restored->name);
            kept = restored->audioFile;
        }
        else
        {
            EXPECT_EQ (project().findNode (waveformId), nullptr);
            const juce::String prefix (
                "Audio recorded, but its node is gone: the take is kept in the sample store as ");
            ASSERT_TRUE (main->getStatus().startsWith (prefix)) << main->getStatus();
            // The status line is the prefix followed by the file's full path, so whatever comes
            // after the prefix is the path.
            kept = juce::File (main->getStatus().fromFirstOccurrenceOf (prefix, false, false));
            EXPECT_TRUE (kept.isAChildOf (SampleStateIO::getSampleStoreDirectory())) << kept.getFullPathName();
        }

        const auto audio = readTake (kept);
        EXPECT_GE (audio.getNumSamples(), captured) << kept.getFullPathName();
        // The peak is asked for only when there are samples; an empty buffer counts as 0 and
        // fails. The limit of 0.01 is about 40 dB below full scale, enough to tell a note from
        // silence.
        EXPECT_GT (audio.getNumSamples() > 0 ? audio.getMagnitude (0, audio.getNumSamples()) : 0.0f, 0.01f)
            << "the synth's note is in the take";

        // The switch starts the next take.
        CompositionNode* nextSynth = nullptr;
        CompositionNode* next = nullptr;
        auto* nextPanel = openSynthInto (NodeCatalogue::waveform, nextSynth, next);
        ASSERT_NE (nextPanel, nullptr);
        holdRecordSwitch (*nextPanel);
        // Released before the assertion, so a failed start does not leave the pointer's button
        // down.
        input.setButtonDown (1, false);
        ASSERT_FALSE (HasFatalFailure()) << "the next take starts";
        ASSERT_TRUE (pumpUntil ([this] { return ! main->getLiveInput().isAudioRecording(); }));
        flushMessages(); // the take is written
    }
}

// A take released into the Waveform or Slicer whose editor is open goes in as that
// editor loads a file: the editor shows the take at once, the Waveform's lanes play
// it, a Slicer's take is cut at its notes' onsets, and the load is one undo step,
// which Ctrl+Z takes back.
TEST_F (AudioTakeMainWindowTest, AReleasedTakeGoesInThroughTheOpenEditor)
{
    for (const auto& c : recordingKinds)
    {
        SCOPED_TRACE (c.kind);
        CompositionNode* synth = nullptr;
        CompositionNode* added = nullptr;
        auto* panel = openSynthInto (c.catalogueId, synth, added);
        ASSERT_NE (panel, nullptr);
        auto* node = dynamic_cast<SampleSourceNode*> (added);
        ASSERT_NE (node, nullptr);
        // A copy, not a reference, so the earlier file is still known after the take and the undo
        // have changed the node.
        const auto audioBefore = node->audioFile;
        holdRecordSwitch (*panel);
        ASSERT_FALSE (HasFatalFailure());
        auto* capture = project().getNodeTrackPlugins().getRecordingCapturePlugin (synth);
        ASSERT_NE (capture, nullptr);

        // Four short notes, half a second apart; where the take stood when each began.
        std::vector<int> noteStarts;
        for (int k = 0; k < 4; ++k)
        {
            // At 48000 samples a second the waits end just past 12000, 36000, 60000 and 84000.
            // Polling notices each a little late, so the count actually reached is stored as the
            // start. Each note then lasts an eighth of a second, 6000 samples, which leaves a
            // clear gap before the next.
            ASSERT_TRUE (
                pumpUntil ([&] { return capture->getNumCaptured() > (int) (rate * (0.25 + 0.5 * k)); }, 30000));
            noteStarts.push_back (capture->getNumCaptured());
            playNote (*synth, true);
            ASSERT_TRUE (
                pumpUntil ([&] { return capture->getNumCaptured() > noteStarts.back() + (int) (rate / 8); }, 30000));
            playNote (*synth, false);
        }
        ASSERT_TRUE (
            pumpUntil ([&] { return capture->getNumCaptured() > noteStarts.back() + (int) (rate / 2); }, 30000));

        const auto panelArea = main->getLocalArea (panel, panel->getLocalBounds());
        // The picture and the number of undo steps are taken while the switch is still held, so
        // the changes measured below come after the release.
        const auto shownBefore = main->createComponentSnapshot (panelArea);
        const auto steps = main->getUndo().getHistory().getNumSnapshots();
        input.setButtonDown (1, false);
        ASSERT_TRUE (pumpUntil ([this] { return main->getStatus().startsWith ("Audio recorded"); }, 30000))
            << main->getStatus();

        EXPECT_EQ (main->getStatus(), "Audio recorded: " + node->name);
        EXPECT_NE (node->audioFile.getFileName(), audioBefore.getFileName());
        EXPECT_EQ (main->getEditorPanelHost().getPanel(), panel) << "the editor stays open";
        EXPECT_EQ (main->getUndo().getHistory().getNumSnapshots(), steps + 1) << "one undo step";
        EXPECT_TRUE (pumpUntil (
            [&]
            { return pixelsChanged (main->createComponentSnapshot (panelArea), shownBefore) > panelArea.getWidth(); }))
            << "the editor shows the take";
        savePng (main->createComponentSnapshot (panelArea), juce::String ("take-in-the-editor-") + c.kind);

        if (auto* waveform = dynamic_cast<Waveform*> (node))
        {
            // Its lanes play the take, not the wave before it.
            const auto tracks = project().getWaveformTracks (*waveform);
            // Without this, an empty list would let the loops below pass without checking a single
            // clip.
            ASSERT_FALSE (tracks.isEmpty());
            for (auto* track : tracks)
                for (auto* clip : track->getClips())
                    EXPECT_EQ (clip->getSourceFile().getFullPathName(), waveform->audioFile.getFullPathName());
        }

        if (auto* slicer = dynamic_cast<Slicer*> (node))
        {
            const auto markers = slicer->getSliceMarkers();
            // A marker may lie from 2048 samples before the stored start to 8192 after it, as the
            // note sounds a little later than the count was read. For a start of 12000 that is
            // 9952 to 20192, well clear of the next note's range, which begins near 33952.
            for (const auto start : noteStarts)
                EXPECT_TRUE (std::any_of (markers.begin(), markers.end(),
                                          [&] (std::int64_t m) { return m >= start - 2048 && m <= start + 8192; }))
                    << "a slice starts at the note begun at sample " << start;
        }

        // The undo may put another object in the node's place, so the node is found again by its
        // id.
        const auto id = node->getId();
        const auto step = main->getUndo().getHistory().getCurrentIndex();
        // The key travels through the X server and arrives later, so the history index is watched
        // until it moves before the node is examined.
        input.strike ('z', true, false);
        EXPECT_TRUE (pumpUntil ([&] { return main->getUndo().getHistory().getCurrentIndex() != step; }))
            << "Ctrl+Z undid a step";
        const auto* restored = dynamic_cast<SampleSourceNode*> (project().findNode (id));
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (restored->audioFile.getFileName(), audioBefore.getFileName()) << "one undo takes the take back";
    }
}
