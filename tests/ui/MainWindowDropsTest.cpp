/*
 * Drives the main window through file drops, then checks the project, the canvas, the status line,
 * the alert boxes and the undo history against each other. A drop test writes its files into a
 * temporary folder of its own, sends them through drop(), and picks up the resulting node with
 * newestOfType(). Refused drops are checked the other way round: state is read before the drop and
 * must be equal after it. Message handling matters, since tests that expect an alert run the
 * message queue before they look for it. The last tests leave dropping aside and cover applying
 * presets and building a random project.
 */
#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "audio/MixerChannelPlugin.h"
#include "audio/samples/RexFileLoader.h"
#include "composition/generators/Generator.h"
#include "composition/io/MidiImporter.h"
#include "composition/patterns/Pattern.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"
#include "core/presets/PresetManager.h"
#include "support/AudioFileTestHelpers.h"
#include "support/AudioMeasurements.h"
#include "support/FakeRexLibrary.h"
#include "support/MidiTestHelpers.h"
#include "ui/look/KalvoTheme.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <sys/stat.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
constexpr int patternId = NodeCatalogue::pattern;

/** A MIDI file of three quarter notes. */
void writeMidiFile (const juce::File& file, const std::vector<int>& pitches)
{
    juce::MidiMessageSequence track;
    constexpr int ticks = 960;

    // Notes start one quarter apart and last half of one. With 960 ticks, the note at index 1 runs
    // from tick 960 to tick 1440, which is beat 1.0 to 1.5.
    for (size_t i = 0; i < pitches.size(); ++i)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, pitches[i], (juce::uint8) 100), (double) (i * ticks));
        track.addEvent (juce::MidiMessage::noteOff (1, pitches[i]), (double) (i * ticks + ticks / 2));
    }

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticks);
    midi.addTrack (track);
    // A FileOutputStream on an existing file writes on from its end, so an old file of that name
    // has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // A failed ASSERT leaves only this helper; the calling test still runs on.
    ASSERT_TRUE (midi.writeTo (out));
}

/** Closes every alert box and returns the title of the last one, or empty. */
juce::String closeAlertBoxes()
{
    juce::String title;

    // Counts down because deleting a window takes it out of this list, and the indexes still to
    // visit stay valid that way. The title returned is therefore that of the alert with the lowest
    // index: with alerts at 0 and 2, the one at 0.
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
        {
            title = alert->getName();
            alert->exitModalState (0);
            delete alert;
        }

    return title;
}

// Adds a scratch folder and the drop helpers to the main window fixture. GoogleTest builds a new
// fixture object for each test, so the tests share no folder.
struct MainWindowDropTest : public MainWindowTest
{
    // The random number keeps test processes that run at the same time out of each other's files.
    juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("kalvo-drop-test-" + juce::String (juce::Random::getSystemRandom().nextInt()));

    void SetUp() override
    {
        MainWindowTest::SetUp();
        folder.createDirectory();
        // The window list belongs to the whole process, so an alert left by an earlier test could
        // otherwise be returned as this test's own.
        closeAlertBoxes();
    }

    void TearDown() override
    {
        closeAlertBoxes();
        folder.deleteRecursively();
    }

    // Writes a stereo sine of 48000 samples at 48000 Hz, one second long, and returns the file.
    juce::File writeWav (const juce::String& name)
    {
        juce::AudioBuffer<float> sine (2, 48000);
        engine::audiotest::fillSine (sine, 220.0, 48000.0, 0.5f);
        const auto file = folder.getChildFile (name);
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns
        // void. The same holds in drop().
        EXPECT_TRUE (writeWavFile (file, sine, 48000.0));
        return file;
    }

    /** Drops the files as JUCE does, at a canvas pixel; returns what the canvas made of the pixel. */
    juce::Point<float> drop (const juce::StringArray& paths, juce::Point<int> pixel)
    {
        // JUCE asks a target for its interest before it sends the other drag calls, so a list
        // turned down here would not reach filesDropped in real use.
        EXPECT_TRUE (canvas().isInterestedInFileDrag (paths));
        canvas().fileDragEnter (paths, pixel.x, pixel.y);
        canvas().filesDropped (paths, pixel.x, pixel.y);
        // Converted after the drop, with the view as the drop left it, so that tests can compare
        // the result with a node's position.
        return canvas().screenToWorld (pixel.toFloat());
    }
};
} // namespace

TEST_F (MainWindowDropTest, ADroppedMidiFileBecomesAPatternWithItsNotesAtTheDropPoint)
{
    const auto file = folder.getChildFile ("Riff.mid");
    writeMidiFile (file, { 60, 64, 67 });
    // Read just before the drop, so the one extra step expected at the end is the drop's own.
    const auto steps = main->getUndo().getHistory().getCurrentIndex();

    const auto world = drop ({ file.getFullPathName() }, { 300, 200 });

    auto* pattern = dynamic_cast<Pattern*> (newestOfType (NodeType::pattern));
    ASSERT_NE (pattern, nullptr);
    const auto& notes = pattern->getActiveStateData().notes;
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_EQ (notes[0].pitch, 60);
    EXPECT_EQ (notes[2].pitch, 67);
    // The second note was written at tick 960 with 960 ticks to the quarter, so a start of 1.0
    // shows that patterns count in quarter notes.
    EXPECT_NEAR (notes[1].start, 1.0, 1.0e-6);
    EXPECT_FLOAT_EQ (pattern->posX, world.x);
    EXPECT_FLOAT_EQ (pattern->posY, world.y);
    EXPECT_NE (canvas().findNodeComponent (pattern), nullptr);
    EXPECT_EQ (main->getStatus(), "Imported: Riff");
    EXPECT_EQ (main->getUndo().getHistory().getCurrentIndex(), steps + 1);
}

TEST_F (MainWindowDropTest, AMidiFileOfMoreNotesThanAPatternHoldsIsRefusedSayingTheLimit)
{
    const auto file = folder.getChildFile ("Flood.mid");
    // Two million notes are 40 times the 50000 that the message below names.
    const auto flood = noteOnFlood (2000000); // 6 MB
    ASSERT_TRUE (file.replaceWithData (flood.getData(), flood.getSize()));
    // The whole project is compared as text, so a changed setting or a half-built node would show
    // as well as an added one.
    const auto before = project().saveToState().toXmlString();
    const auto steps = main->getUndo().getHistory().getCurrentIndex();

    drop ({ file.getFullPathName() }, { 300, 200 });

    EXPECT_EQ (main->getStatus(),
               "Failed to import MIDI: Flood.mid. It holds more than 50000 notes; a pattern holds at most 50000.");
    juce::AlertWindow* alert = nullptr;
    // The alert need not be up when the drop returns, so messages are run until it is found. The
    // assignment inside the condition leaves the pointer set for the snapshot.
    ASSERT_TRUE (pumpUntil ([&] { return (alert = findAlert ("Couldn't import Flood.mid")) != nullptr; }));
    // Has to come before closeAlertBoxes(), which deletes the alert.
    savePng (alert->createComponentSnapshot (alert->getLocalBounds()), "midi-import-refused");
    EXPECT_EQ (closeAlertBoxes(), "Couldn't import Flood.mid");
    EXPECT_EQ (project().saveToState().toXmlString(), before);
    EXPECT_EQ (main->getUndo().getHistory().getCurrentIndex(), steps);
}

TEST_F (MainWindowDropTest, APatternOfAsManyNotesAsAnImportBringsInIsSavedAndOpensAgain)
{
    const auto file = folder.getChildFile ("Dense.mid");
    std::vector<int> pitches;

    // Exactly the limit, which an import must still accept. The pitches cycle through 36 to 95,
    // inside MIDI's 0 to 127: index 59 gives 95 and index 60 gives 36 again.
    for (int i = 0; i < MidiImporter::maxPatternNotes; ++i)
        pitches.push_back (36 + i % 60);

    writeMidiFile (file, pitches);
    drop ({ file.getFullPathName() }, { 300, 200 });
    ASSERT_EQ (main->getStatus(), "Imported: Dense");

    const auto saved = folder.getChildFile ("Dense.klv");
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (saved)) << main->getStatus();

    // A second main component has none of the first one's nodes in memory, so the notes counted
    // below can only come from the saved file.
    auto reopened = std::make_unique<MainComponent> (saved);
    reopened->getProjectFiles().openProjectFile (saved);
    EXPECT_EQ (reopened->getStatus(), "Loaded: Dense.klv");
    const Pattern* pattern = nullptr;

    // The import named the node after the file without its extension, and that name has to survive
    // saving too.
    for (const auto& node : reopened->getProject().getNodes())
        if (node->name == "Dense")
            pattern = dynamic_cast<const Pattern*> (node.get());

    ASSERT_NE (pattern, nullptr);
    EXPECT_EQ (pattern->getActiveStateData().notes.size(), (size_t) MidiImporter::maxPatternNotes);
}

TEST_F (MainWindowDropTest, ADroppedAudioFileIsWiredToTheFirstFreeMixerChannel)
{
    // Channels 0 and 2 in use: the count of inputs (2) would collide with channel 2.
    auto* first = project().loadInternalPluginAsNode ("quadrel");
    auto* second = project().loadInternalPluginAsNode ("quadrel");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    canvas().addNodeComponent (first);
    canvas().addNodeComponent (second);
    main->getGraph().addWiredConnection (first, 0, &mixer(), 0);
    main->getGraph().addWiredConnection (second, 0, &mixer(), 2);
    for (const auto& n : project().getNodes())
        known.insert (n->getId().toString());

    // Set before the drop, so the gain checked below shows that a new lane takes over the volume
    // its channel already has. -6 dB is 10^(-6/20), about 0.501.
    mixer().setChannelVolumeDb (1, -6.0f);
    // The extension is in capitals to check that matching ignores case.
    const auto file = writeWav ("Loop.WAV");
    // The text file is only a path and is never written. A list with one unsuitable entry must
    // still be accepted, and its audio file loaded.
    drop ({ folder.getChildFile ("notes.txt").getFullPathName(), file.getFullPathName() }, { 400, 300 });

    auto* waveform = dynamic_cast<Waveform*> (newestOfType (NodeType::waveform));
    ASSERT_NE (waveform, nullptr);
    EXPECT_GT (waveform->numChannels, 0);
    // The connection in the project and the cable on the canvas are checked separately, since one
    // could exist without the other.
    EXPECT_TRUE (connected (*waveform, 0, mixer(), 1));
    EXPECT_TRUE (hasCable (*waveform, 0, mixer(), 1));
    EXPECT_EQ (main->getStatus(), "Loaded audio: Loop");

    // The lane that plays carries the channel plug-in, set for channel 1 only.
    const auto tracks = project().getWaveformTracks (*waveform);
    ASSERT_FALSE (tracks.isEmpty());
    auto* channel = KalvoProject::getMixerChannelPlugin (tracks.getFirst());
    ASSERT_NE (channel, nullptr) << tracks.size() << " tracks";
    EXPECT_TRUE (channel->connected[1].load());
    EXPECT_FALSE (channel->connected[0].load());
    EXPECT_FALSE (channel->connected[2].load());
    EXPECT_NEAR (channel->inputs[1].gain.load(), 0.501f, 0.001f); // the channel's -6 dB

    // A second file dropped on the Waveform's card replaces its audio, keeping its wiring.
    auto* card = canvas().findNodeComponent (waveform);
    ASSERT_NE (card, nullptr);
    const auto count = project().getNodes().size();
    // The pixel is the centre of the card, and this is what makes the drop a replacement instead
    // of a new node: the node count has to stay the same.
    drop ({ writeWav ("Second.wav").getFullPathName() }, card->getBounds().getCentre());
    EXPECT_EQ (main->getStatus(), "Reloaded audio: Second");
    EXPECT_EQ (project().getNodes().size(), count);
    // Uses the pointer from before the second drop, so the reload must keep the same node object
    // as well as its connection.
    EXPECT_TRUE (connected (*waveform, 0, mixer(), 1));
    EXPECT_FALSE (project().getWaveformTracks (*waveform).isEmpty());
    EXPECT_FALSE (project().isPlaying());
}

TEST_F (MainWindowDropTest, AnUnreadableFileAddsNothingAndSaysWhy)
{
    struct Case
    {
        const char* name;
        const char* status;
    };
    // Both names have an accepted extension, so the canvas takes the drag and the failure comes
    // from reading the contents.
    const Case cases[] = {
        { "broken.mid", "Failed to import MIDI: broken.mid" },
        { "broken.wav", "Failed to load audio: broken.wav" },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithText ("this is not what the name says"));
        const auto before = project().getNodes().size();
        const auto steps = main->getUndo().getHistory().getCurrentIndex();

        drop ({ file.getFullPathName() }, { 300, 200 });
        // Lets a queued alert appear before closeAlertBoxes() looks for its title.
        flushMessages();

        EXPECT_EQ (project().getNodes().size(), before) << c.name;
        EXPECT_EQ (main->getUndo().getHistory().getCurrentIndex(), steps) << c.name;
        EXPECT_EQ (main->getStatus(), c.status);
        EXPECT_EQ (closeAlertBoxes(), juce::String ("Couldn't import ") + c.name);
    }
}

TEST_F (MainWindowDropTest, AFileWithoutAudioDroppedOnASampleCardChangesNothingAndSaysSo)
{
    const auto broken = folder.getChildFile ("broken.wav");
    ASSERT_TRUE (broken.replaceWithText ("this is not what the name says"));

    for (const auto typeId : { NodeCatalogue::waveform, NodeCatalogue::slicer })
    {
        auto* node = add (typeId);
        ASSERT_NE (node, nullptr);
        auto* source = dynamic_cast<SampleSourceNode*> (node);
        ASSERT_NE (source, nullptr);
        SCOPED_TRACE (node->name);
        // The Slicer is given audio first, while the Waveform is expected to have some as soon as
        // it is added. The channel check after this holds for both, so there is something to lose.
        if (typeId == NodeCatalogue::slicer)
        {
            drop ({ writeWav ("Sliced.wav").getFullPathName() },
                  canvas().findNodeComponent (node)->getBounds().getCentre());
        }
        ASSERT_GT (source->numChannels, 0);
        // Puts the setup into the history before the step count is read, so that none of it is
        // counted against the refused drop.
        main->getUndo().pushUndoSnapshot();

        // These are copies, so the comparisons below are with the values from before the drop and
        // not with the live node.
        const auto name = node->name;
        const auto file = source->audioFile;
        const auto state = node->saveState().toXmlString();
        const auto steps = main->getUndo().getHistory().getCurrentIndex();
        auto* waveform = dynamic_cast<Waveform*> (node);
        // Stays 0 for a Slicer, where it is not used.
        const auto tracks = waveform != nullptr ? project().getWaveformTracks (*waveform).size() : 0;

        drop ({ broken.getFullPathName() }, canvas().findNodeComponent (node)->getBounds().getCentre());
        flushMessages();

        EXPECT_EQ (main->getStatus(), "Failed to load audio: broken.wav");
        EXPECT_EQ (closeAlertBoxes(), "Couldn't import broken.wav");
        EXPECT_EQ (node->name, name);
        EXPECT_EQ (source->audioFile, file);
        EXPECT_EQ (node->saveState().toXmlString(), state) << "audio, slices and settings as they were";
        EXPECT_EQ (main->getUndo().getHistory().getCurrentIndex(), steps) << "no undo step for nothing";
        if (auto* slicer = dynamic_cast<Slicer*> (node))
        {
            EXPECT_GT (slicer->getAudioBuffer().getNumSamples(), 0) << "the audio stays";
        }
        else
        {
            EXPECT_EQ (project().getWaveformTracks (*waveform).size(), tracks);
        }
    }
}

TEST_F (MainWindowDropTest, ARexLoopKeepsItsOwnSlicesOnEmptyCanvasAndOnASlicer)
{
    // Ties the SDK to the scope of the test, so it is shut down even when an ASSERT returns early.
    // The destructor body runs before the members are destroyed, so the library still exists
    // during shutdownSdk().
    struct FakeRexSdk
    {
        test::FakeRexLibrary library;
        FakeRexSdk() { RexFileLoader::initialiseSdk (library); }
        ~FakeRexSdk() { RexFileLoader::shutdownSdk(); }
    } sdk;
    ASSERT_TRUE (RexFileLoader::isReady());

    test::FakeRexLoop loop;
    // Uneven lengths, 44100 in total, so that cutting the loop into four equal parts of 11025
    // could not give the same markers.
    loop.sliceLengths = { 11025, 22050, 5512, 5513 };
    const auto rex = folder.getChildFile ("Break.RX2");
    // Both temporaries live until the whole call has ended, so the data pointer is valid while the
    // file is written.
    ASSERT_TRUE (rex.replaceWithData (loop.toBytes().getData(), loop.toBytes().getSize()));

    // On empty canvas: a Slicer with the loop's slices.
    drop ({ rex.getFullPathName() }, { 300, 500 });
    auto* fromCanvas = dynamic_cast<Slicer*> (newestOfType (NodeType::slicer));
    ASSERT_NE (fromCanvas, nullptr) << main->getStatus();
    const auto rexSlices = fromCanvas->getSliceMarkers();
    ASSERT_EQ (rexSlices.size(), loop.sliceLengths.size());

    // On a Slicer that holds other audio: the same slices, not its transients.
    auto* slicer = dynamic_cast<Slicer*> (add (NodeCatalogue::slicer));
    ASSERT_NE (slicer, nullptr);
    // The markers are compared with those from the empty canvas, so both ways of loading must read
    // the loop's slices alike.
    drop ({ rex.getFullPathName() }, canvas().findNodeComponent (slicer)->getBounds().getCentre());
    EXPECT_EQ (main->getStatus(), "Reloaded slicer audio: Break");
    EXPECT_EQ (slicer->getSliceMarkers(), rexSlices);
}

TEST_F (MainWindowDropTest, APipeOrADeviceDroppedAsAFileIsRefusedWithoutWaitingForIt)
{
    // A pipe blocks whoever opens it until a writer comes; /dev/zero never ends.
    const auto pipe = [this] (const char* name)
    {
        // Mode 0600 lets the owner read and write, so a refusal does not come from missing
        // permissions.
        const auto file = folder.getChildFile (name);
        ::mkfifo (file.getFullPathName().toRawUTF8(), 0600);
        return file;
    };
    const auto endless = [this] (const char* name)
    {
        const auto file = folder.getChildFile (name);
        // The link has an ordinary name and extension; only its target shows that it is a device.
        juce::File ("/dev/zero").createSymbolicLink (file, true);
        return file;
    };

    struct Case
    {
        juce::File file;
        const char* status;
    };
    // Pairs a pipe and an endless device with each of the two loaders, audio and MIDI. The pipes
    // and links are created while this array is built, before the first drop.
    const Case cases[] = {
        { pipe ("Loop.wav"), "Failed to load audio: Loop.wav" },
        { endless ("Endless.flac"), "Failed to load audio: Endless.flac" },
        { pipe ("Riff.mid"), "Failed to import MIDI: Riff.mid" },
        { endless ("Endless.mid"), "Failed to import MIDI: Endless.mid" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        const auto before = project().getNodes().size();
        // Nothing in this test writes to the pipes, so a loader that opened one for reading would
        // hang here instead of failing an expectation.
        drop ({ c.file.getFullPathName() }, { 300, 200 });
        flushMessages();

        EXPECT_EQ (project().getNodes().size(), before);
        EXPECT_EQ (main->getStatus(), c.status);
        closeAlertBoxes();
    }

    // Onto a Waveform that has audio: it keeps it.
    drop ({ writeWav ("Kept.wav").getFullPathName() }, { 300, 200 });
    auto* waveform = dynamic_cast<Waveform*> (newestOfType (NodeType::waveform));
    ASSERT_NE (waveform, nullptr);
    const auto kept = waveform->audioFile;
    auto* card = canvas().findNodeComponent (waveform);
    ASSERT_NE (card, nullptr);
    // Needs a name not yet used in the folder, where Loop.wav and Riff.mid are already pipes.
    drop ({ pipe ("Other.wav").getFullPathName() }, card->getBounds().getCentre());
    flushMessages();

    closeAlertBoxes();
    EXPECT_EQ (waveform->audioFile, kept);
}

TEST_F (MainWindowDropTest, ADropIsSeenOnTheCanvas)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display";

    const auto midi = folder.getChildFile ("Seen.mid");
    writeMidiFile (midi, { 62, 65 });
    // Taken before the drop, as the baseline for what the same area showed without the cards.
    const auto before = main->createComponentSnapshot (main->getLocalBounds());
    // Two files in one drop: each must get a node and a card of its own.
    drop ({ midi.getFullPathName(), writeWav ("Seen.wav").getFullPathName() }, { 200, 150 });

    auto* pattern = newestOfType (NodeType::pattern);
    auto* waveform = newestOfType (NodeType::waveform);
    ASSERT_NE (pattern, nullptr);
    ASSERT_NE (waveform, nullptr);

    const auto image = main->createComponentSnapshot (main->getLocalBounds());
    savePng (image, "canvas-file-drop");

    for (auto* node : { pattern, waveform })
    {
        auto* card = canvas().findNodeComponent (node);
        ASSERT_NE (card, nullptr);
        // The snapshot is in window coordinates, so the card's area is converted to them and cut
        // to the window, as a card may reach past its edge.
        const auto area = main->getLocalArea (card, card->getLocalBounds()).getIntersection (main->getLocalBounds());
        ASSERT_FALSE (area.isEmpty()) << node->name << " is off screen";
        // Asks for more than four full rows of pixels that differ from the background: over 800
        // for an area 200 wide.
        EXPECT_GT (countPixelsUnlike (image.getClippedImage (area), KalvoTheme::background()), area.getWidth() * 4)
            << node->name << " draws nothing";
        // Fewer such pixels before the drop than after it shows that the card drew them, and not
        // something that was already there.
        EXPECT_LT (countPixelsUnlike (before.getClippedImage (area), KalvoTheme::background()),
                   countPixelsUnlike (image.getClippedImage (area), KalvoTheme::background()))
            << node->name;
    }
}

TEST_F (MainWindowDropTest, APresetAppliesToTheSelectedNodeAsOneUndoStep)
{
    auto* target = dynamic_cast<Pattern*> (add (patternId));
    ASSERT_NE (target, nullptr);
    // Starts the target empty, so a single note later can only be the preset's. The snapshot that
    // follows records this empty state, which is what undo must bring back.
    target->getActiveStateData().notes.clear();
    main->getUndo().pushUndoSnapshot();

    // A preset of a Pattern with one note, saved outside the user's library.
    Pattern source;
    Note high;
    high.pitch = 72;
    source.getActiveStateData().notes.push_back (high);
    PresetManager library (folder.getChildFile ("presets"));
    PresetInfo meta;
    meta.name = "One High Note";
    juce::File saved;
    ASSERT_TRUE (library.savePreset (source, meta, &saved).wasOk());
    // Read back from the saved file, so the preset applied below has been through the disk.
    const auto preset = PresetManager::readPresetInfo (saved);

    // Nothing selected and no editor open (a click on the empty canvas closes it).
    canvas().clearSelection();
    ASSERT_EQ (main->getEditorPanelHost().getPanel(), nullptr);
    main->getPresetActions().applyPresetToSelectedNode (preset);
    EXPECT_EQ (main->getStatus(), "Select a node first to load a preset");

    // A selected node of another type must be refused with a message that names the type needed.
    auto* generator = add (NodeCatalogue::generator);
    ASSERT_NE (generator, nullptr);
    canvas().selectOnly (canvas().findNodeComponent (generator));
    main->getPresetActions().applyPresetToSelectedNode (preset);
    EXPECT_EQ (main->getStatus(), "Preset type mismatch  -  select a Pattern node");

    canvas().selectOnly (canvas().findNodeComponent (target));
    // Read after the generator was added and the refused attempts were made, so the one step
    // expected is that of the preset alone.
    const auto steps = main->getUndo().getHistory().getCurrentIndex();
    main->getPresetActions().applyPresetToSelectedNode (preset);
    EXPECT_EQ (main->getStatus(), "Loaded preset: One High Note");
    ASSERT_EQ (target->getActiveStateData().notes.size(), 1u);
    EXPECT_EQ (main->getUndo().getHistory().getCurrentIndex(), steps + 1);

    // Undo takes the preset back off in one step.
    const auto id = target->getId();
    main->getUndo().undo();
    auto* restored = dynamic_cast<Pattern*> (project().findNode (id));
    ASSERT_NE (restored, nullptr);
    EXPECT_TRUE (restored->getActiveStateData().notes.empty());
    main->getUndo().redo();
    restored = dynamic_cast<Pattern*> (project().findNode (id));
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getActiveStateData().notes.size(), 1u);
}

TEST_F (MainWindowDropTest, TheRandomiserLeavesAnUntitledProjectWithNothingToUndo)
{
    // A fixed seed gives the same sequence of random numbers on each run.
    juce::Random seeded (11);
    main->getProjectFiles().buildRandomProject (seeded);

    EXPECT_EQ (main->getStatus(), "Randomized project loaded");
    EXPECT_FALSE (main->getUndo().canUndo());
    EXPECT_FALSE (main->getUndo().getHistory().hasUnsavedChanges());
    // A default File stands for no file, which is how an untitled project shows itself.
    EXPECT_EQ (main->getProjectFiles().getCurrentProjectFile(), juce::File());
    ASSERT_NE (main->getGraph().getMixerNode(), nullptr);
    EXPECT_GT (project().getNodes().size(), 2u);

    size_t connections = 0;
    // Each connection is counted once, at the node it leaves. A node with two outgoing connections
    // and another with one call for three cables on the canvas.
    for (const auto& n : project().getNodes())
    {
        EXPECT_NE (canvas().findNodeComponent (n.get()), nullptr) << n->name;
        connections += n->outputConnections.size();
    }
    EXPECT_EQ (canvas().getCables().size(), connections);
}
