/*
 * Saves projects, loads them again and checks that nodes, plug-ins, audio, settings and sound come
 * back. Most tests build a ManualClockProject, go through a file or through the tree of
 * saveToState, and compare with a second project or a second save. A load from a file is followed
 * by reconnectNodesAfterLoad before anything is played. Audio tests remove the places a sample
 * could come from one by one, to show which one the load used. The tuning tests share the single
 * MTSManager, so its mode and library carry over from one test to the next.
 */
#include "ProjectFixtures.h"

#include "base/AtomicFileWrite.h"
#include "composition/sampling/Waveform.h"
#include "core/persistence/EditEmbedding.h"
#include "core/persistence/ProjectDocumentReader.h"
#include "core/control/MidiCCBindingManager.h"
#include "core/control/OscService.h"
#include "platform/MTSManager.h"
#include "support/AudioFileTestHelpers.h"
#include "support/FakeMTSLibrary.h"
#include "support/PrivateNetwork.h"
#include "support/MdaLv2.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kalvo
{
namespace
{

using test::ManualClockProject;

// Both renders of the round trip use this length, so that they can be compared sample by sample.
constexpr double renderSeconds = 4.0;

// Returns the largest absolute difference between two samples at the same place. Only the channels
// and samples both buffers have are compared, so the callers render both with the same length.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;

    for (int c = 0; c < std::min (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return worst;
}

// Gives each test a sample store of its own and a project path inside that store's folder. The
// helpers save a project with a looping Waveform, for tests that then take its audio away.
struct ProjectFileTest : public ::testing::Test
{
    /** One bar at 120 BPM of four hits a beat apart, at takes/bar loop.wav. */
    juce::File writeBarLoop()
    {
        const auto loop = store.folder.getChildFile ("takes/bar loop.wav");
        loop.getParentDirectory().createDirectory();
        // Four bursts over 2.0 seconds start 0.5 seconds apart, which is one beat at 120 BPM. The
        // onset checks in the tests below rely on this spacing.
        EXPECT_TRUE (test::writeWavFile (loop, test::makeBurstLoop (44100.0, 2.0, 4, 800.0, 0.15), 44100.0, 24));
        return loop;
    }

    /** Saves a project in which a Waveform node plays the loop into the Mixer: played runs on
        it before the save, saved after it with the copy of the loop the node played, which
        goes with the project. */
    void saveLoopIntoTheMixer (const juce::File& loop, const std::function<void (ManualClockProject&)>& played,
                               const std::function<void (const juce::File& copyPlayed)>& saved)
    {
        // Lives only as long as this call, so after it a test has nothing but the file, the sample
        // store and the original loop.
        ManualClockProject a;
        auto node = std::make_unique<Waveform>();
        // Set before the loop is loaded, so that the node's copy is put into this project's temp
        // folder.
        node->tempFolder = a.project->getTempFolder();
        node->loadAudioFile (loop);
        // Four beats, which at 120 BPM take the two seconds of the loop, so it repeats without a
        // gap.
        node->length = 4.0;
        // The project takes ownership of the node; the plain pointer stays good while the node is
        // in the project.
        auto* waveform = a.project->addNode (std::move (node));
        auto* mixer = a.project->addNode (std::make_unique<MixerNode>());
        a.project->wireUpNodeForPlayback (waveform);
        a.project->connectNodes (waveform, 0, mixer, 0);
        played (a);

        juce::String failure;
        EXPECT_TRUE (a.project->saveToFile (file, &failure)) << failure;
        // Called while the project is still alive, because the copy it hands over is gone once the
        // project is.
        saved (dynamic_cast<Waveform*> (waveform)->audioFile);
    }

    static void deleteTheCopy (const juce::File& copyPlayed)
    {
        // Checked before the deletion, so that a test which claims to lose the copy really had
        // one. A failed ASSERT leaves only this function, which is why the tests look at
        // HasFatalFailure afterwards.
        ASSERT_TRUE (copyPlayed.existsAsFile());
        ASSERT_TRUE (copyPlayed.deleteFile());
    }

    // Declared before the project path, which is built from its folder.
    test::ScopedSampleStore store;
    juce::File file = store.folder.getChildFile ("songs/round trip.klv");
};

TEST_F (ProjectFileTest, AProjectWithEveryNodeKindComesBackWholeAndSoundsTheSame)
{
    auto sample = test::writeSineWav (store.folder.getChildFile ("takes/tone.wav"), 440.0);
    ManualClockProject a;
    test::FullProject full (a, sample);

    KALVO_REQUIRE_MDA_LV2 (full.jx10 != nullptr);

    juce::String failure;
    ASSERT_TRUE (a.project->saveToFile (file, &failure)) << failure;
    // Taken before the render, so that nothing playback may change can slip into the tree the
    // reload is compared with.
    const auto savedTree = a.project->saveToState();
    const auto original = test::renderProject (a, renderSeconds);
    // Two silent renders would be equal as well, so the original must be heard for the comparison
    // at the end to mean anything.
    ASSERT_GT (original.getMagnitude (0, original.getNumSamples()), 0.05f);

    // The take the sampler played is gone; the sample store still has it.
    sample.deleteFile();

    ManualClockProject b;
    ASSERT_TRUE (test::addKnownLv2Plugin (*b.engine, "MDA JX10")); // as the user's scan left it
    ASSERT_TRUE (b.project->loadFromFile (file, &failure)) << failure;
    // Loading brings back the nodes and their data; this second step has to follow before the
    // project is played.
    b.project->reconnectNodesAfterLoad();

    // Saving again gives the same tree.
    const auto reloadedTree = b.project->saveToState();
    EXPECT_TRUE (reloadedTree.isEquivalentTo (savedTree)) << test::firstDifference (savedTree, reloadedTree);

    // Every plug-in node is bound again, with its settings.
    auto& nodes = b.project->getNodes();
    ASSERT_EQ (nodes.size(), a.project->getNodes().size());

    for (const auto& node : nodes)
    {
        // Null for nodes that are no plug-in nodes, which are passed over.
        if (auto* plugin = node->asPluginNode())
        {
            EXPECT_NE (plugin->getPlugin(), nullptr) << plugin->name;
        }
    }

    // Nodes are found by the id they had in the first project, so this also relies on ids
    // surviving the round trip.
    auto* synth = dynamic_cast<engine::FourOscPlugin*> (
        dynamic_cast<PluginNode*> (b.project->findNode (full.quadrel->getId()))->getPlugin());
    ASSERT_NE (synth, nullptr);
    EXPECT_EQ (synth->oscParams[0]->waveShapeValue.get(), 3);
    EXPECT_FLOAT_EQ (synth->filterFreqValue.get(), 96.0f);

    auto* sampler = dynamic_cast<engine::SamplerPlugin*> (
        dynamic_cast<PluginNode*> (b.project->findNode (full.marzel->getId()))->getPlugin());
    ASSERT_NE (sampler, nullptr);
    // Index of the last sound: with a kit of n sounds the take sits at index n, because it was
    // added after them.
    const auto added = sampler->getNumSounds() - 1; // the take, after the factory kit
    ASSERT_EQ (sampler->getNumSounds(),
               dynamic_cast<engine::SamplerPlugin*> (full.marzel->getPlugin())->getNumSounds());
    EXPECT_EQ (sampler->getSoundName (added), "tone");
    EXPECT_TRUE (sampler->getSoundFile (added).existsAsFile());
    EXPECT_FLOAT_EQ (sampler->getSoundPan (added), 0.3f);

    EXPECT_DOUBLE_EQ (b.project->getTempo(), 128.0);
    EXPECT_EQ (b.project->getTempoDriftRange(), (TempoDriftRange { 110.0, 140.0 }));
    EXPECT_EQ (b.project->getMasterKeyScale(), "Dorian");
    EXPECT_EQ (b.project->getMasterKeyRoot(), 2);
    EXPECT_EQ (b.project->getCanvasView(), a.project->getCanvasView());

    const auto reloaded = test::renderProject (b, renderSeconds);
    // The original had to peak above 0.05, so this allows a difference of at most a five-hundredth
    // of that level.
    EXPECT_LT (largestDifference (original, reloaded), 1.0e-4f);
}

TEST_F (ProjectFileTest, TheFileIsUtf8XmlWithTheEditEmbedded)
{
    ManualClockProject p;
    p.project->loadInternalPluginAsNode ("quadrel");
    ASSERT_TRUE (p.project->saveToFile (file));

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text.substring (0, 60);

    juce::ValueTree tree;
    ASSERT_TRUE (readProjectDocument (file, tree));
    // The number is written out on purpose: a change of the file layout that raises the version
    // has to be made here too.
    EXPECT_EQ ((int) tree["schemaVersion"], 4);

    const auto edit = EditEmbedding::findEmbeddedState (tree);
    ASSERT_TRUE (edit.isValid());
    EXPECT_TRUE (edit.hasType (engine::Edit::editTag));
    // The tree read from the file has an edit to build from. The tree of saveToState has none, so
    // the next line expects null: the edit is added only when a file is written.
    EXPECT_NE (p.project->createEditFromProjectState (tree), nullptr);
    EXPECT_EQ (p.project->createEditFromProjectState (p.project->saveToState()), nullptr);
}

TEST_F (ProjectFileTest, AWriteThatFailsAtAnyStepKeepsThePreviousFile)
{
    ManualClockProject p;
    p.project->setTempo (90.0);
    ASSERT_TRUE (p.project->saveToFile (file));
    const auto previous = file.loadFileAsString();

    // Tempo and nodes now differ from the file, so a save that got through in part would show in
    // the comparison below.
    p.project->setTempo (140.0);
    p.project->addNode (std::make_unique<MixerNode>());

    // Makes the save fail once at each step of the atomic write, from the first to the last.
    for (int i = 0; i < numAtomicWriteSteps; ++i)
    {
        const auto step = (AtomicWriteStep) i;
        juce::String failure;
        {
            // The fault ends with this inner block, before the file is read back and checked.
            const ScopedAtomicWriteFault fault (step);
            EXPECT_FALSE (p.project->saveToFile (file, &failure)) << describeAtomicWriteStep (step);
        }

        // The message has to name the step that failed, so that the user learns what went wrong.
        EXPECT_TRUE (failure.contains (describeAtomicWriteStep (step))) << failure;
        EXPECT_EQ (file.loadFileAsString(), previous) << describeAtomicWriteStep (step);
        // A single file in the folder means that the failed save left no temporary file beside the
        // project.
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
    }

    ManualClockProject reopened;
    ASSERT_TRUE (reopened.project->loadFromFile (file));
    // The project on disk is still the first save, at 90 BPM and not at 140.
    EXPECT_DOUBLE_EQ (reopened.project->getTempo(), 90.0);
}

TEST_F (ProjectFileTest, AProjectTheReaderWouldRefuseIsNotWrittenAndThePreviousFileStays)
{
    // A project of as many nodes as Kalvo opens, and one node added to it.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // Written as text and not through saveToFile, to start from a file that holds exactly the
    // largest number of nodes a load accepts.
    ASSERT_TRUE (file.replaceWithText (test::projectOfPatterns (ProjectDocumentReader::maxNodes)));
    ManualClockProject p;
    ASSERT_TRUE (p.project->loadFromFile (file));
    const auto previous = file.loadFileAsString();
    // One node more than the limit: 10000 + 1 = 10001, the number the message below gives.
    p.project->addNode (std::make_unique<Pattern>());

    juce::String failure;
    EXPECT_FALSE (p.project->saveToFile (file, &failure));
    // The limit is spelled out in the text, so changing maxNodes means changing this line as well.
    EXPECT_EQ (failure, "Could not save " + file.getFullPathName() + ": it holds 10001 nodes, more than 10000");
    EXPECT_EQ (file.loadFileAsString(), previous);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (ProjectFileTest, SettingsWithoutAViewOrDriftAreNotWritten)
{
    ManualClockProject p;
    const auto tree = p.project->saveToState();

    EXPECT_FALSE (tree.hasProperty ("tempoDriftLow"));
    EXPECT_FALSE (tree.hasProperty ("canvasCentreX"));
    EXPECT_FALSE (tree.hasProperty ("projectDetails"));

    // The attributes come in the order of the file layout.
    const juce::StringArray expected { "schemaVersion",
                                       "randomSeed",
                                       "tempo",
                                       "masterKeyEnabled",
                                       "masterKeyRoot",
                                       "masterKeyScale",
                                       "conductorEnabled",
                                       "conductorHarmonicRhythmBars",
                                       "conductorProgressionTemplate",
                                       "conductorEnergy",
                                       "mtsMode",
                                       "mtsSCLFile",
                                       "mtsKBMFile",
                                       "linkMode",
                                       "linkStartStopSync",
                                       "metronomeEnabled",
                                       "metronomeGain" };
    // Filled in the order the tree holds its properties. Comparing the two arrays compares that
    // order too, so an attribute that is added or moved fails here.
    juce::StringArray written;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        written.add (tree.getPropertyName (i).toString());

    EXPECT_EQ (written, expected);
    // The nodes have to stay the first child; another test expects the bindings right after them.
    EXPECT_TRUE (tree.getChild (0).hasType ("Nodes"));
}

TEST_F (ProjectFileTest, DriftRangesAreTakenOnlyWhole)
{
    struct Case
    {
        double low, high;
        bool active;
    };
    // Only a range with both ends in bounds and the low end below the high one is taken. 15..30
    // starts too low, 40..1000 ends too high, 130..100 is reversed, 120..120 is empty, and a NaN
    // end is refused. One bad end drops the whole range, rather than clamping it.
    const Case cases[] = { { 100, 130, true },  { 15, 30, false },   { 40, 1000, false },
                           { 130, 100, false }, { 120, 120, false }, { std::nan (""), 130, false } };

    for (const auto& c : cases)
    {
        // A new project for each case, so that a range taken by one cannot carry over into the
        // next.
        ManualClockProject p;
        auto tree = p.project->saveToState();
        tree.setProperty ("tempoDriftLow", c.low, nullptr);
        tree.setProperty ("tempoDriftHigh", c.high, nullptr);
        ASSERT_TRUE (p.project->restoreFromState (tree));
        EXPECT_EQ (p.project->getTempoDriftRange().isActive(), c.active) << c.low << ".." << c.high;
        // A refused range is not written back either, so a bad value in a file is gone after the
        // next save.
        EXPECT_EQ (p.project->saveToState().hasProperty ("tempoDriftLow"), c.active);
    }
}

TEST_F (ProjectFileTest, OlderAttributesAndViewsAreRead)
{
    ManualClockProject p;
    auto tree = p.project->saveToState();
    // Turns a current tree into an older one: no tuning mode, and a view stored as a pan and a
    // zoom instead of a centre.
    tree.removeProperty ("mtsMode", nullptr);
    tree.setProperty ("canvasPanX", 30.0, nullptr);
    tree.setProperty ("canvasPanY", -5.0, nullptr);
    tree.setProperty ("canvasZoom", 2.0, nullptr);
    tree.setProperty ("metronomeGain", 1.7, nullptr);
    tree.setProperty ("metronomeEnabled", true, nullptr);
    // Read before the restore, so that the check below can tell that the restore moved the
    // revision by exactly one.
    const auto revision = p.project->getCanvasViewRevision();

    ASSERT_TRUE (p.project->restoreFromState (tree));

    const auto view = p.project->getCanvasView();
    EXPECT_TRUE (view.hasView && view.isLegacyPan);
    EXPECT_FLOAT_EQ (view.panX, 30.0f);
    EXPECT_FLOAT_EQ (view.zoom, 2.0f);
    EXPECT_EQ (p.project->getCanvasViewRevision(), revision + 1);

    // A legacy view is not written back until it became a centre view; the
    // metronome's settings are kept (its gain within 0..1).
    const auto again = p.project->saveToState();
    EXPECT_FALSE (again.hasProperty ("canvasCentreX"));
    EXPECT_FALSE (again.hasProperty ("canvasPanX"));
    EXPECT_DOUBLE_EQ ((double) again["metronomeGain"], 1.0);
    EXPECT_TRUE ((bool) again["metronomeEnabled"]);
}

TEST_F (ProjectFileTest, AWaveformLoopComesBackFromTheSampleStoreAndPlaysAgain)
{
    // Renders last 8 * 0.5 + 0.2 = 4.2 seconds, a little over two passes of the four-hit loop.
    // Asking for at least 7 onsets leaves room for one missed at an edge, yet more than 4 can come
    // only from a loop that repeats.
    constexpr double rate = 48000.0, beat = 0.5; // 120 BPM
    const auto loop = writeBarLoop();
    // The take and the copy the node played go; the sample store still has the audio.
    saveLoopIntoTheMixer (
        loop,
        [] (ManualClockProject& a)
        { ASSERT_GE (test::findOnsets (test::renderProject (a, 8.0 * beat + 0.2), rate, 0.1f, 0.1).size(), 7u); },
        deleteTheCopy);
    // A failed ASSERT in the helper or its callbacks does not end the test by itself, so it has to
    // stop here.
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (loop.deleteFile());

    ManualClockProject b;
    juce::String failure;
    ASSERT_TRUE (b.project->loadFromFile (file, &failure)) << failure;
    b.project->reconnectNodesAfterLoad();

    Waveform* restored = nullptr;

    // The project holds a single Waveform, so the last match is the one that was saved.
    for (const auto& node : b.project->getNodes())
        if (auto* w = dynamic_cast<Waveform*> (node.get()))
            restored = w;

    ASSERT_NE (restored, nullptr);
    ASSERT_TRUE (restored->audioFile.existsAsFile());
    EXPECT_EQ (b.project->getUnrestoredSampleCount(), 0);

    const auto out = test::renderProject (b, 8.0 * beat + 0.2);
    const auto onsets = test::findOnsets (out, rate, 0.1f, 0.1);
    ASSERT_GE (onsets.size(), 7u) << "the loop plays again after the load";

    // Neighbouring hits must be 0.5 seconds apart within 15 ms. This covers the step from the last
    // hit of one pass to the first of the next, so a gap at the loop point fails too.
    for (size_t i = 1; i < onsets.size(); ++i)
        EXPECT_NEAR (onsets[i] - onsets[i - 1], beat, 0.015) << "onset " << i;
}

TEST_F (ProjectFileTest, AnOlderFilesEmbeddedLoopPlaysAndIsKeptThroughASave)
{
    constexpr double rate = 48000.0, beat = 0.5; // 120 BPM
    const auto loop = writeBarLoop();
    saveLoopIntoTheMixer (
        loop, [] (ManualClockProject&) {}, deleteTheCopy);
    ASSERT_FALSE (HasFatalFailure());

    // As an older version wrote it: the audio inside the node, with the file's name and no
    // hash, path or edit; nothing of it on the disk or in the sample store.
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    juce::MemoryBlock bytes;
    // Read while the loop still exists, since it is deleted before the project is opened.
    ASSERT_TRUE (loop.loadFileAsData (bytes));

    for (auto* node : xml->getChildByName ("Nodes")->getChildIterator())
    {
        if (node->getStringAttribute ("nodeType") != "Waveform")
            continue;

        // Takes away what a current file uses to find its audio, so that the embedded bytes set
        // below are the source left.
        for (auto* key : { "sampleHash", "sampleExt", "embeddedAudioName", "audioFile" })
            node->removeAttribute (key);

        // The whole WAV file as text, in JUCE's own encoding, which puts the byte count in front
        // and is not standard Base64.
        node->setAttribute ("embeddedAudio", bytes.toBase64Encoding());
        ASSERT_EQ (node->getStringAttribute ("embeddedAudioFileName"), "bar loop.wav");
    }

    for (auto* child : xml->getChildIterator())
        if (child->hasAttribute ("kalvoEditMarker"))
        {
            // The child is deleted as well as removed, so the loop has to end right after: its
            // iterator would go on from an element that no longer exists.
            xml->removeChildElement (child, true);
            break;
        }

    ASSERT_TRUE (xml->writeTo (file));
    ASSERT_TRUE (loop.deleteFile());
    // Saving put the loop into the store. Without this the load could find it there and the
    // embedded audio would go untested.
    ASSERT_TRUE (store.folder.getChildFile ("store").deleteRecursively());

    // Opened, then saved and opened again once the copy it played is gone.
    for (const auto* step : { "opened", "saved and opened again" })
    {
        // The first pass opens the older file and saves over it; the second pass opens what the
        // first one saved.
        SCOPED_TRACE (step);
        ManualClockProject b;
        juce::String failure;
        ASSERT_TRUE (b.project->loadFromFile (file, &failure)) << failure;
        b.project->reconnectNodesAfterLoad();
        EXPECT_EQ (b.project->getUnrestoredSampleCount(), 0);

        const auto onsets = test::findOnsets (test::renderProject (b, 8.0 * beat + 0.2), rate, 0.1f, 0.1);
        EXPECT_GE (onsets.size(), 7u) << "the loop plays";

        // Saved before the played copies are deleted, so that the save still has the audio to
        // keep.
        ASSERT_TRUE (b.project->saveToFile (file, &failure)) << failure;

        // Removes the copy this pass played, so the next pass has to get the audio from what the
        // save kept.
        for (const auto& node : b.project->getNodes())
            if (auto* w = dynamic_cast<Waveform*> (node.get()))
                w->audioFile.deleteFile();
    }
}

TEST_F (ProjectFileTest, AWaveformWhoseAudioIsGoneEverywhereIsCountedForTheLoadMessage)
{
    const auto loop = writeBarLoop();
    saveLoopIntoTheMixer (
        loop, [] (ManualClockProject&) {}, deleteTheCopy);
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (loop.deleteFile());
    // The played copy and the original are gone already; with the store's folder deleted too,
    // nothing is left to restore from.
    ASSERT_TRUE (store.folder.getChildFile ("store").deleteRecursively());

    ManualClockProject b;
    juce::String failure;
    ASSERT_TRUE (b.project->loadFromFile (file, &failure)) << failure; // the rest of the project still loads
    b.project->reconnectNodesAfterLoad();
    // A missing sample does not fail the load; it shows only in this count.
    EXPECT_EQ (b.project->getUnrestoredSampleCount(), 1);

    b.project->reconnectNodesAfterLoad(); // counted once per load, not summed over loads
    EXPECT_EQ (b.project->getUnrestoredSampleCount(), 1);
}

TEST_F (ProjectFileTest, PartsNotInTheProjectYetAreKeptThroughASave)
{
    ManualClockProject p;
    // No binding manager is attached to this project, so the bindings have no live owner and can
    // only be carried along as a tree.
    auto tree = p.project->saveToState();
    juce::ValueTree bindings ("MidiCCBindings");
    bindings.appendChild (juce::ValueTree ("Binding", { { "cc", 7 } }), nullptr);
    tree.appendChild (bindings, nullptr);
    tree.appendChild (juce::ValueTree ("SongDocument", { { "schemaVersion", 1 } }), nullptr);
    tree.appendChild (juce::ValueTree ("SceneManager", { { "scenes", 16 } }), nullptr);

    ASSERT_TRUE (p.project->restoreFromState (tree));
    const auto again = p.project->saveToState();
    EXPECT_TRUE (again.getChildWithName ("MidiCCBindings").isEquivalentTo (bindings));
    EXPECT_TRUE (again.getChildWithName ("SongDocument").isValid());
    // An index of 1 fixes the place of the child in the file and not only its presence.
    EXPECT_EQ (again.indexOf (again.getChildWithName ("MidiCCBindings")), 1); // right after "Nodes"

    // A tree without a song document gets the default song; the scenes stay as they were.
    auto without = p.project->saveToState();
    without.removeChild (without.getChildWithName ("SongDocument"), nullptr);
    without.removeChild (without.getChildWithName ("SceneManager"), nullptr);
    ASSERT_TRUE (p.project->restoreFromState (without));
    const auto song = p.project->saveToState().getChildWithName ("SongDocument");
    EXPECT_EQ ((int) song["schemaVersion"], 1);
    EXPECT_EQ (song.getChildWithName ("Clips").getNumChildren(), 0);
    EXPECT_TRUE (p.project->saveToState().getChildWithName ("SceneManager").isValid());

    // Kept parts belong to the loaded project, so clearing it must drop them; otherwise they would
    // be saved into the next one.
    p.project->clear();
    EXPECT_FALSE (p.project->saveToState().getChildWithName ("MidiCCBindings").isValid());
}

TEST_F (ProjectFileTest, TheBindingsOscSettingsAndMetronomeOfATreeReachTheirLiveOwnersAndComeBackFromThem)
{
    ManualClockProject p;
    // This and the OSC service are declared after the project, so they are destroyed before it.
    // That is why both pointers are taken back at the end of the test.
    MidiCCBindingManager bindings;
    OscService osc; // stays off: no socket is opened
    // Attached before the restore, because the restore hands the bindings and OSC settings to the
    // owners it knows at that time.
    p.project->setMidiCCBindingManager (&bindings);
    p.project->setOscService (&osc);

    auto tree = p.project->saveToState();
    juce::ValueTree saved ("MidiCCBindings");
    saved.appendChild (juce::ValueTree ("Binding", { { "ccNumber", 7 },
                                                     { "channel", 2 },
                                                     { "targetType", "macro_knob" },
                                                     { "targetId", "knob-1" },
                                                     { "displayName", "Cutoff" } }),
                       nullptr);
    // The tree was saved with the owners attached and may hold these children already. They are
    // removed first, since getChildWithName returns the first match and would find the old one.
    tree.removeChild (tree.getChildWithName ("MidiCCBindings"), nullptr);
    tree.appendChild (saved, nullptr);
    tree.removeChild (tree.getChildWithName ("OscService"), nullptr);
    tree.appendChild (juce::ValueTree ("OscService", { { "enabled", false },
                                                       { "receivePort", 9123 },
                                                       { "sendHost", "127.0.0.2" },
                                                       { "sendPort", 9456 },
                                                       { "listenOnAllInterfaces", true } }),
                      nullptr);
    tree.setProperty ("metronomeEnabled", true, nullptr);
    tree.setProperty ("metronomeGain", 0.3, nullptr);

    ASSERT_TRUE (p.project->restoreFromState (tree));

    // An ASSERT, because the next lines read the first element.
    ASSERT_EQ (bindings.getBindings().size(), 1u);
    EXPECT_EQ (bindings.getBindings()[0].ccNumber, 7);
    EXPECT_EQ (bindings.getBindings()[0].channel, 2);
    EXPECT_EQ (bindings.getBindings()[0].targetId, "knob-1");
    EXPECT_EQ (osc.getReceivePort(), 9123);
    EXPECT_EQ (osc.getSendHost(), "127.0.0.2");
    EXPECT_EQ (osc.getSendPort(), 9456);
    EXPECT_TRUE (osc.isListeningOnAllInterfaces()) << "the file's choice of the receiver's reach";
    EXPECT_TRUE (p.project->getMetronome().isEnabled());
    EXPECT_FLOAT_EQ (p.project->getMetronome().getGain(), 0.3f);

    // Saving writes what the live owners hold now.
    bindings.removeBinding (0);
    // Changed on the metronome itself and not in the tree, so the save below must ask the live
    // object.
    p.project->getMetronome().setGain (0.9f);
    const auto again = p.project->saveToState();
    EXPECT_EQ (again.getChildWithName ("MidiCCBindings").getNumChildren(), 0);
    EXPECT_EQ ((int) again.getChildWithName ("OscService")["receivePort"], 9123);
    // The gain is held as a float, and 0.9f is not exactly 0.9 as a double, so the values are
    // compared with a small tolerance.
    EXPECT_NEAR ((double) again["metronomeGain"], 0.9, 1.0e-6);

    // A tree without the children leaves the bindings as they are; OSC goes back to
    // its defaults (off, this computer only), never keeping the last project's listener.
    bindings.fromValueTree (saved);
    // Trees share their data when assigned, so without a copy the removals below would also change
    // the tree saved above.
    auto without = again.createCopy();
    without.removeChild (without.getChildWithName ("MidiCCBindings"), nullptr);
    without.removeChild (without.getChildWithName ("OscService"), nullptr);
    ASSERT_TRUE (p.project->restoreFromState (without));
    // The one binding put back before the restore is still there; a restore that cleared the
    // bindings would give 0.
    EXPECT_EQ (bindings.getBindings().size(), 1u);
    // A newly made service supplies the defaults to compare with, so the test does not repeat
    // them.
    EXPECT_TRUE (osc.toValueTree().isEquivalentTo (OscService().toValueTree())) << osc.toValueTree().toXmlString();

    // Detached before the two local owners are destroyed, so that the project does not keep
    // pointers to them while it goes.
    p.project->setMidiCCBindingManager (nullptr);
    p.project->setOscService (nullptr);
}

TEST_F (ProjectFileTest, AMasterProjectLoadsItsScaleAndKeyboardMapAgainAndRefusesWhatIsNoFile)
{
    // Shared with the fake library, which is moved into the manager and belongs to it from then
    // on.
    auto calls = std::make_shared<test::FakeMTSLibrary::Calls>();
    auto& mts = MTSManager::instance();
    mts.setLibraryForTesting (std::make_unique<test::FakeMTSLibrary> (calls));

    const auto folder = store.folder.getChildFile ("tuning");
    ASSERT_TRUE (folder.createDirectory());
    const auto scale = folder.getChildFile ("five.scl");
    const auto map = folder.getChildFile ("linear.kbm");
    // Five equal steps of 240 cents, ending at 2/1, the octave of 1200 cents. The second line is
    // the description, which the test later expects as the name of the scale.
    ASSERT_TRUE (
        scale.replaceWithText ("! five.scl\nFive of the octave\n 5\n!\n 240.0\n 480.0\n 720.0\n 960.0\n 2/1\n"));
    // A map of size 0 is linear: keys take the scale's notes in turn from key 60, and key 69
    // sounds at 440 Hz.
    ASSERT_TRUE (map.replaceWithText ("! linear.kbm\n0\n0\n127\n60\n69\n440.0\n5\n"));
    const auto fifo = folder.getChildFile ("pipe.scl");
    // Opening a pipe for reading normally waits until someone writes to it, so code that just
    // opened this path would hang the test.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    {
        // The block ends the project before the shared manager is reset below.
        ManualClockProject p;
        auto tree = p.project->saveToState();
        tree.setProperty ("mtsMode", "master", nullptr);
        tree.setProperty ("mtsSCLFile", scale.getFullPathName(), nullptr);
        tree.setProperty ("mtsKBMFile", map.getFullPathName(), nullptr);
        ASSERT_TRUE (p.project->restoreFromState (tree));

        EXPECT_EQ (mts.getMode(), MTSManager::master);
        EXPECT_EQ (mts.getSclFilePath(), scale.getFullPathName());
        EXPECT_EQ (mts.getKbmFilePath(), map.getFullPathName());
        // The name comes from the description inside the file and not from the file name.
        EXPECT_EQ (mts.getScaleName(), "Five of the octave");
        const auto saved = p.project->saveToState();
        EXPECT_EQ (saved["mtsSCLFile"].toString(), scale.getFullPathName());
        EXPECT_EQ (saved["mtsKBMFile"].toString(), map.getFullPathName());

        // A pipe or a path that is no file is refused without waiting, and the tuning stays.
        for (const auto& bad : { fifo.getFullPathName(), folder.getFullPathName(), juce::String ("relative.scl") })
        {
            tree.setProperty ("mtsSCLFile", bad, nullptr);
            // A refused path does not fail the restore. The project loads, and the manager keeps
            // the scale it had.
            ASSERT_TRUE (p.project->restoreFromState (tree));
            EXPECT_EQ (mts.getSclFilePath(), scale.getFullPathName()) << bad;
        }
    }

    // The manager outlives this test, so its mode and its library are put back to off and missing
    // for the tests that follow.
    mts.setMode (MTSManager::off);
    mts.setLibraryForTesting (MTSLibrary::createMissing());
}

// Without the library a client mode cannot be entered, and a master's files may
// not be on this machine: what did not take is written back as the file had it,
// so a save here loses nothing. A master mode itself is entered.
TEST_F (ProjectFileTest, ATuningThatCannotBeTakenWithoutTheLibraryIsSavedAsItWas)
{
    auto& mts = MTSManager::instance();
    mts.setLibraryForTesting (MTSLibrary::createMissing());

    struct Case
    {
        const char* name;
        // Tuning attributes as the file had them. They replace those of a new project, so a case
        // can also leave some out.
        std::vector<std::pair<juce::Identifier, juce::var>> stored;
        // The mode the manager is in after the load. It can differ from savedMode: a client
        // project opens as off without the library but is still saved as "client".
        int modeAfterOpening;
        juce::String savedMode, savedScale;
    };

    // Only the master case takes up its mode, and it keeps the path of its scale though no file
    // was loaded. The old switch mtsEnabled is read as client mode and written back under mtsMode.
    const Case cases[] = {
        { "master with its files",
          { { "mtsMode", "master" }, { "mtsSCLFile", "/tunings/five.scl" }, { "mtsKBMFile", "/tunings/linear.kbm" } },
          MTSManager::master,
          "master",
          "/tunings/five.scl" },
        { "client", { { "mtsMode", "client" } }, MTSManager::off, "client", "" },
        { "the old client switch", { { "mtsEnabled", true } }, MTSManager::off, "client", "" },
        { "off", { { "mtsMode", "off" } }, MTSManager::off, "off", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManualClockProject p;
        auto tree = p.project->saveToState();

        // Clears every tuning attribute first, because the tree of a new project brings its own,
        // which would mix with those of the case.
        for (const auto& id : { "mtsMode", "mtsSCLFile", "mtsKBMFile", "mtsEnabled" })
            tree.removeProperty (id, nullptr);

        for (const auto& [id, value] : c.stored)
            tree.setProperty (id, value, nullptr);

        ASSERT_TRUE (p.project->restoreFromState (tree));
        EXPECT_EQ (mts.getMode(), c.modeAfterOpening);

        const auto saved = p.project->saveToState();
        EXPECT_EQ (saved["mtsMode"].toString(), c.savedMode);
        EXPECT_EQ (saved["mtsSCLFile"].toString(), c.savedScale);

        // Once the user sets the tuning, the user's choice is what is saved.
        p.project->setMtsMode (MTSManager::off);
        // Setting the mode drops what was kept from the file, both the mode and the scale path. It
        // also leaves the shared manager off for the next case.
        EXPECT_EQ (p.project->saveToState()["mtsMode"].toString(), "off");
        EXPECT_EQ (p.project->saveToState()["mtsSCLFile"].toString(), "");
    }
}

TEST_F (ProjectFileTest, RestoredNodesCountTheirChangesOnTheGraphVersion)
{
    ManualClockProject p;
    auto tree = p.project->saveToState();
    // Refers to the same data as the child inside the tree, so appending here changes what is
    // restored below.
    auto nodes = tree.getChildWithName ("Nodes");
    nodes.appendChild (Pattern().saveState(), nullptr);
    ASSERT_TRUE (p.project->restoreFromState (tree));
    // Brings the route table up to date first, so that a difference seen later comes from the
    // change made on the node.
    p.project->getNoteRouter().refresh();

    auto* pattern = p.project->getNodes().front().get();
    const auto version = p.project->getGraphVersion();
    pattern->markGraphChanged(); // a change made on the node itself

    // A step of exactly one shows that the restored node reports to this project, and does so
    // once.
    EXPECT_EQ (p.project->getGraphVersion(), version + 1);
    p.project->onIdleTick();
    EXPECT_EQ (p.project->getNoteRouter().getVersion(), p.project->getGraphVersion()); // the route table followed
}

TEST_F (ProjectFileTest, NodesWithoutOrWithRepeatedIdsGetTheirOwn)
{
    ManualClockProject p;
    auto tree = p.project->saveToState();
    auto nodes = tree.getChildWithName ("Nodes");
    auto first = MixerNode().saveState();
    nodes.appendChild (first, nullptr);
    // A tree can have only one parent, so the repeat has to be a copy; the copy keeps the id,
    // which is the duplicate being tested.
    nodes.appendChild (first.createCopy(), nullptr);
    auto anonymous = Pattern().saveState();
    anonymous.removeProperty ("id", nullptr);
    nodes.appendChild (anonymous, nullptr);
    nodes.appendChild (juce::ValueTree ("CompositionNode", { { "type", 99 } }), nullptr); // unknown: skipped

    ASSERT_TRUE (p.project->restoreFromState (tree));
    const auto& restored = p.project->getNodes();
    // Four children were added and the one of unknown type is skipped, which leaves three in their
    // old order.
    ASSERT_EQ (restored.size(), 3u);
    EXPECT_NE (restored[0]->getId(), restored[1]->getId());
    EXPECT_FALSE (restored[2]->getId().isNull());
}

// Runs only inside the private network namespace of the test below.
TEST (ProjectFileLinkPeers, LinkModeAndStartStopSyncSurviveSaveAndLoad)
{
    // Outside the namespace Link could meet real peers on the machine's network, so the test does
    // not run there.
    if (! test::insidePrivateNetwork())
        GTEST_SKIP() << "runs inside the network namespace of ProjectFileLink.LinkSettingsSurviveASave";

    test::ScopedSampleStore store;
    const auto file = store.folder.getChildFile ("linked.klv");

    ManualClockProject a;
    a.project->setLinkStartStopSync (true);
    a.project->setLinkMode (1);
    ASSERT_TRUE (a.project->saveToFile (file));
    EXPECT_EQ (a.project->saveToState()["linkMode"].toString(), "Link");
    // Link is switched off here before the second project loads, so that the first is no longer a
    // peer of it.
    a.project->setLinkMode (0);

    ManualClockProject b;
    ASSERT_TRUE (b.project->loadFromFile (file));
    EXPECT_EQ (b.project->getLinkMode(), 1);
    EXPECT_TRUE (b.project->isLinkStartStopSyncEnabled());
    b.project->setLinkMode (0);

    ManualClockProject refusing; // a build whose policy keeps Link as it is
    // Set before the load, since it decides what the load does with the stored mode. The load
    // itself still succeeds, and the mode stays at 0.
    refusing.project->restoreAllowsLink = false;
    ASSERT_TRUE (refusing.project->loadFromFile (file));
    EXPECT_EQ (refusing.project->getLinkMode(), 0);
}

TEST (ProjectFileLink, LinkSettingsSurviveASave)
{
    // This test starts the other suite in a private network, so inside one it stops at once and
    // cannot start another.
    if (test::insidePrivateNetwork())
        GTEST_SKIP();

    test::runInPrivateNetwork ("ProjectFileLinkPeers.*");
}

} // namespace
} // namespace kalvo
