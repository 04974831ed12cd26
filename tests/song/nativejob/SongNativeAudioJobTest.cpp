/*
 * Runs whole audio jobs: a test stores a node's state and its notes in a recipe and a context,
 * prepares a job from them on the message thread, renders it on a worker thread and measures the
 * WAV that comes back. Recipe and context belong to the fixture and capture() appends to the
 * recipe's graph, so a loop over cases resets both first. A job renders once; a refusal or failure
 * shows as a kind and a text with no performance. Several tests also count the files left behind,
 * before or after the job is released.
 */
#include "SongTestHelpers.h"
#include "support/AudioFileTestHelpers.h"
#include "support/EngineTestHelpers.h"
#include "support/MessageLoopWaits.h"
#include "support/StockPluginTestHelpers.h"

#include "audio/samples/GranularPlugin.h"
#include "audio/samples/SlicerPlugin.h"
#include "composition/modulation/EnvelopeSource.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/MidiSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/nodes/NodeTempFolder.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "composition/sampling/Granular.h"
#include "composition/sampling/LibraryWaves.h"
#include "engine/plugins/FourOscPlugin.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"
#include "composition/sampling/WaveLibrary.h"
#include "engine/Renderer.h"
#include "engine/plugins/ExternalPlugin.h"
#include "song/compiler/RecipeGraph.h"
#include "song/nativejob/SongNativeAudioJob.h"
#include "song/playback/SongPlaybackPlugin.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace kalvo::song
{
namespace
{
constexpr double rate = 48000.0;
// Half a second at 48 kHz, which is also one beat at 120 BPM, so 24000 serves throughout as the
// number of frames in a beat.
constexpr int sliceFrames = 24000;

/** Four slices of half a second, each a cosine of its own pitch (so each starts loud). */
juce::AudioBuffer<float> slicedTones()
{
    return kalvo::test::makeBuffer (1, 4 * sliceFrames,
                                    [] (int, int i)
                                    {
                                        // The integer division gives the slice number, so the
                                        // pitches are 220, 440, 660 and 880 Hz. At frame 24000 x k
                                        // slice k has run 110 x k x (k + 1) whole cycles, which
                                        // puts its first sample at the full 0.5.
                                        const auto hz = 220.0 * (1 + i / sliceFrames);
                                        return 0.5f
                                               * (float) std::cos (juce::MathConstants<double>::twoPi * hz * i / rate);
                                    });
}

/** Notes 48..51 (slices 0..3) at beats that fall on 64-sample block starts at 120 BPM. */
std::vector<SongMidiEvent> sliceNotes()
{
    std::vector<SongMidiEvent> events;

    for (int i = 0; i < 4; ++i)
    {
        // 1.024 beats are 24576 frames or 384 blocks of 64, and the note-off 0.512 beats later is
        // 12288 frames or 192 blocks on.
        events.push_back ({ 1.024 * i, juce::MidiMessage::noteOn (1, 48 + i, (juce::uint8) 100) });
        events.push_back ({ 1.024 * i + 0.512, juce::MidiMessage::noteOff (1, 48 + i) });
    }

    return events;
}

/** Renders on a thread of its own, as the song controller's build threads do. */
SongCompileResult renderOnWorker (SongNativeAudioJob& job, const std::atomic<bool>* cancel = nullptr)
{
    SongCompileResult result;
    // Joining at once keeps the captured references valid, but it also blocks the calling thread.
    // A render that waited for the message thread would therefore hang here.
    std::thread ([&] { result = job.render (cancel); }).join();
    return result;
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader takes over the raw stream; passing true has it deleted as well when no reader can
    // be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

// Looks at the first channel only; tests that care about both channels compare samples themselves.
float peakOf (const juce::AudioBuffer<float>& b, int start, int length) { return b.getMagnitude (0, start, length); }

// Holds what a job is made from and where it may write. Tests fill recipe and context, then call
// prepare(), which reads them.
struct NativeAudioJob : public ::testing::Test
{
    NativeAudioJob()
    {
        // createTempFile only picks an unused name, so the folder has to be made. The asset folder
        // below it is not made here.
        root.createDirectory();
        auto& plugins = engine->getPluginManager();
        // Plug-ins are created by their type name, so these types must be registered before a job
        // or an edit asks for them.
        plugins.createBuiltInType<SlicerPlugin>();
        plugins.createBuiltInType<GranularPlugin>();
        plugins.createBuiltInType<SongPlaybackPlugin>();
    }

    ~NativeAudioJob() override { root.deleteRecursively(); }

    /** A slicer of slicedTones with a marker at each slice. */
    std::unique_ptr<Slicer> makeSlicer()
    {
        const auto file = root.getChildFile ("tones.wav");
        EXPECT_TRUE (kalvo::test::writeWavFile (file, slicedTones(), rate, 32));
        auto node = std::make_unique<Slicer>();
        // Set before the load, so that the node's temporary files go below root and are deleted
        // with it.
        node->tempFolder = root.getChildFile ("waves");
        EXPECT_TRUE (node->loadAudioFile (file));
        // The markers are frame positions; notes 48 to 51 play the slices that start at them, in
        // order.
        node->setSliceMarkers ({ 0, sliceFrames, 2 * sliceFrames, 3 * sliceFrames });
        return node;
    }

    /** A waveform of two seconds (four beats at 120 BPM, beat b holding the constant
        0.1 x (b + 1)) with its first lane playing. */
    std::unique_ptr<Waveform> makeWaveform()
    {
        const auto file = root.getChildFile ("steps.wav");
        EXPECT_TRUE (kalvo::test::writeWavFile (
            file, kalvo::test::makeBuffer (1, 96000, [] (int, int i) { return 0.1f * (float) (i / 24000 + 1); }), rate,
            32));
        auto node = std::make_unique<Waveform>();
        node->tempFolder = root.getChildFile ("waves");
        EXPECT_TRUE (node->loadAudioFile (file));
        node->length = 4.0;
        node->lanes[0].enabled = true;
        node->lanes[0].speedRatio = 1.0f;
        return node;
    }

    /** A recipe that holds one node and a context that plays these events through it. */
    void capture (const CompositionNode& node, std::vector<SongMidiEvent> events, double lengthBeats = 4.0)
    {
        // Appends a nodes list to the graph and does not replace an earlier one. Calling it twice
        // without resetting the recipe would leave two lists.
        recipe.lengthBeats = lengthBeats;
        recipe.seed = 7;
        juce::ValueTree nodes (RecipeGraph::nodes);
        nodes.appendChild (node.saveState(), nullptr);
        recipe.graph.appendChild (nodes, nullptr);
        context.endpointNodeId = node.getId();
        context.tempo = 120.0;
        // Even an empty event list makes a locked performance, which means "play no notes". A test
        // that wants the notes compiled from the recipe has to clear the pointer afterwards.
        auto performance = std::make_shared<PerformanceRevision>();
        performance->lengthBeats = lengthBeats;
        performance->events = std::move (events);
        context.lockedPerformance = performance;
    }

    /** Prepares and renders; the take's audio, or an empty buffer after a failure. */
    juce::AudioBuffer<float> renderTake()
    {
        auto job = prepare();
        // Checks here are EXPECT because gtest's ASSERT macros need a function returning void. The
        // code therefore runs on after a failure, and the null test below covers a result without
        // a take.
        EXPECT_EQ (job->getError(), "");
        const auto result = renderOnWorker (*job);
        EXPECT_EQ (result.kind, SongCompileResult::success) << result.message;
        return result.performance != nullptr ? readWav (result.performance->audioFile) : juce::AudioBuffer<float>();
    }

    std::shared_ptr<SongNativeAudioJob> prepare (double sampleRate = rate)
    {
        return SongNativeAudioJob::prepare (*engine, recipe, context, assetFolder, sampleRate);
    }

    /** The asset folder's files and folders, and the sample store's. */
    int leftovers() const
    {
        // Counts direct children only, and gives 0 for a folder that does not exist, so an asset
        // folder the job never made and one it emptied look alike.
        return assetFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories)
               + store.folder.getNumberOfChildFiles (juce::File::findFiles, "*");
    }

    // Declared first and so destroyed last, after the recipe, the context and the sample store.
    std::unique_ptr<engine::Engine> engine = engine::test::makeTestEngine();
    juce::File root = juce::File::createTempFile ("kalvo_native_job");
    // Derived from root, which therefore has to be declared before it.
    juce::File assetFolder = root.getChildFile ("song");
    test::ScopedSampleStore store;
    SongRecipe recipe;
    SongCompileContext context;
};

// The job's take of a Slicer part is what the Slicer plays live for the same
// notes: the same song player feeding a Slicer plug-in on a track of an edit.
TEST_F (NativeAudioJob, ASlicerTakeInTheSampleStoreMatchesTheLiveRenderOfTheSameNotes)
{
    auto slicer = makeSlicer();
    capture (*slicer, sliceNotes());

    auto job = prepare();
    ASSERT_EQ (job->getError(), "");
    const auto result = renderOnWorker (*job);
    ASSERT_EQ (result.kind, SongCompileResult::success) << result.message;
    ASSERT_NE (result.performance, nullptr);
    const auto& take = *result.performance;
    EXPECT_TRUE (take.audioFile.isAChildOf (store.folder));
    EXPECT_EQ (take.sampleRate, rate);
    // Four beats at 120 BPM are two seconds, or 96000 frames at 48 kHz.
    EXPECT_EQ (take.numSamples, 96000);
    EXPECT_EQ (take.seed, 7);
    EXPECT_EQ (take.events.size(), 8u);
    EXPECT_EQ (job->getProgress(), 1.0);

    const auto rendered = readWav (take.audioFile);
    // The take is stereo although the sample it plays has one channel.
    ASSERT_EQ (rendered.getNumChannels(), 2);
    ASSERT_EQ (rendered.getNumSamples(), 96000);

    auto edit = engine::Edit::createEmpty (*engine);
    auto* track = edit->insertNewAudioTrack();
    auto player = edit->getPluginCache().createNewPlugin (SongPlaybackPlugin::xmlTypeName, {});
    auto live = edit->getPluginCache().createNewPlugin (SlicerPlugin::xmlTypeName, {});
    // The song player goes in front of the slicer, so that the notes it emits reach the slicer in
    // the same block.
    track->pluginList.insertPlugin (player, 0);
    track->pluginList.insertPlugin (live, 1);
    // The plug-in gets the audio of the very node that was captured, so a difference can only come
    // from the way it is played.
    dynamic_cast<SlicerPlugin&> (*live).setAudioSnapshot (slicer->getAudioSnapshot());
    auto schedule = std::make_unique<SongPlaybackSchedule>();
    // The schedule runs past the rendered two seconds, so its end cannot cut off the last slice.
    schedule->endBeat = 8.0;
    schedule->events = sliceNotes();
    auto& songPlayer = dynamic_cast<SongPlaybackPlugin&> (*player);
    songPlayer.setSongEnabled (true);
    songPlayer.setSchedule (std::move (schedule), -1.0);

    engine::Renderer::Parameters params;
    params.sampleRate = rate;
    // Blocks of 64 make each of the notes start at the head of a block.
    params.blockSize = 64;
    params.time = { 0.0, 2.0 };
    juce::AudioBuffer<float> expected;
    ASSERT_EQ (engine::Renderer::renderToBuffer (*edit, params, expected), "");

    // Every slice sounds, and the two renders agree sample for sample on both channels.
    for (int i = 0; i < 4; ++i)
        EXPECT_GT (peakOf (rendered, (int) (i * 24576 + 100), 1000), 0.1f) << "slice " << i;

    // Keeps the largest difference over both channels, so one stray sample is enough to fail the
    // test.
    float worst = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 96000; ++i)
            worst = std::max (worst, std::abs (rendered.getSample (ch, i) - expected.getSample (ch, i)));

    EXPECT_LT (worst, 1.0e-5f);
    // Nothing of the job's own stays in the asset folder.
    EXPECT_EQ (assetFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    // The first render used the job up. The take was already read into a buffer, so this call
    // cannot disturb the comparison.
    EXPECT_EQ (renderOnWorker (*job).message, "A native audio job can only render once");
}

// Without a note-locked performance the job compiles the recipe's notes
// upstream of the endpoint, and plays them as it plays the same notes locked.
TEST_F (NativeAudioJob, ARecipesCompiledNotesPlayTheEndpoint)
{
    auto slicer = makeSlicer();
    Pattern pattern;
    pattern.clearNotes();

    for (int i = 0; i < 4; ++i)
    {
        Note n;
        n.start = 1.024 * i;
        n.duration = 0.512;
        n.pitch = 48 + i;
        pattern.addNote (n);
    }

    pattern.setLength (4.0);
    pattern.addOutputConnection ({ pattern.getId(), slicer->getId(), 0, 0 });
    capture (*slicer, {});
    // Puts the pattern beside the slicer in the same nodes list. getChildWithName returns a handle
    // to the shared tree, so this edits the recipe in place.
    recipe.graph.getChildWithName (RecipeGraph::nodes).addChild (pattern.saveState(), 0, nullptr);
    // capture() locked an empty performance; clearing it makes the job compile the pattern, so the
    // notes counted below can come from nowhere else.
    context.lockedPerformance = nullptr;

    auto job = prepare();
    ASSERT_EQ (job->getError(), "");
    const auto compiled = renderOnWorker (*job);
    ASSERT_EQ (compiled.kind, SongCompileResult::success) << compiled.message;
    const auto& events = compiled.performance->events;
    EXPECT_EQ (std::count_if (events.begin(), events.end(), [] (const auto& e) { return e.message.isNoteOn(); }), 4);
    const auto fromRecipe = readWav (compiled.performance->audioFile);

    auto locked = std::make_shared<PerformanceRevision>();
    locked->events = compiled.performance->events;
    // The recipe still contains the pattern, but its notes now come from the lock. Both takes thus
    // play one event list by two routes.
    context.lockedPerformance = locked;
    const auto fromLocked = renderTake();

    ASSERT_EQ (fromRecipe.getNumSamples(), fromLocked.getNumSamples());
    for (int i = 0; i < 4; ++i)
        EXPECT_GT (peakOf (fromRecipe, i * 24576 + 100, 1000), 0.1f) << "slice " << i;

    // A step of 97 shares no factor with 64, so the samples compared wander over all positions
    // within a block. Equality is exact, with no tolerance.
    for (int i = 0; i < fromRecipe.getNumSamples(); i += 97)
        ASSERT_EQ (fromRecipe.getSample (0, i), fromLocked.getSample (0, i)) << "sample " << i;
}

// A Granular take is the same for the same recipe seed and another for another seed.
TEST_F (NativeAudioJob, AGranularTakeFollowsTheRecipeSeed)
{
    Granular granular;
    granular.tempFolder = root.getChildFile ("waves");
    const auto file = root.getChildFile ("tones.wav");
    ASSERT_TRUE (kalvo::test::writeWavFile (file, slicedTones(), rate, 32));
    ASSERT_TRUE (granular.loadAudioFile (file));
    granular.setParameterValue ("scatter", 1.0f);
    granular.setParameterValue ("density", 50.0f);

    const auto takeOfSeed = [&] (juce::int64 seed)
    {
        recipe = {};
        context = {};
        capture (granular, {}, 2.0);
        // With no lock and no pattern in the recipe the job has no notes to play, yet the take is
        // expected to sound.
        context.lockedPerformance = nullptr;
        // Has to follow capture(), which sets the seed to 7.
        recipe.seed = seed;
        return renderTake();
    };

    const auto a = takeOfSeed (11), again = takeOfSeed (11), other = takeOfSeed (12);
    ASSERT_EQ (a.getNumSamples(), 48000);
    EXPECT_GT (a.getMagnitude (0, 0, 48000), 0.05f);
    // Sameness must hold for all samples, while a single differing one proves that the other seed
    // gives another take.
    bool same = true, differs = false;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 48000; ++i)
        {
            same = same && a.getSample (ch, i) == again.getSample (ch, i);
            differs = differs || a.getSample (ch, i) != other.getSample (ch, i);
        }

    EXPECT_TRUE (same);
    EXPECT_TRUE (differs);
}

// A hosted instrument plays from its captured state; lanes reach its
// parameters by "plugin:" + id or by the bare id, the later lane winning.
TEST_F (NativeAudioJob, AHostedInstrumentsParametersFollowTheirLanes)
{
    engine::stocktest::StockPluginFixture stock;
    auto synth = stock.create<engine::FourOscPlugin>();
    ASSERT_NE (synth, nullptr);
    // Writes the synth's current parameter values into its state tree, which is then copied as the
    // captured state.
    synth->flushPluginStateToValueTree();
    PluginNode node;
    auto saved = node.saveState();
    juce::ValueTree holder (RecipeGraph::songPluginState);
    holder.appendChild (synth->state.createCopy(), nullptr);
    saved.appendChild (holder, nullptr);
    // Lanes carry values from 0 to 1, and this range turns them into the decibels that the cases
    // expect.
    const auto range = synth->masterLevel->getValueRange();
    const auto baseDb = synth->masterLevel->getCurrentValue();

    // The single envelope covers beats 0 to 1, the whole take, so the level stays constant
    // throughout.
    const auto levelLane = [&] (const juce::String& parameter, float value) {
        return test::lane (test::address (node.getId(), parameter), { test::envelope (0.0, 1.0, { { 0.0, value } }) });
    };

    struct Case
    {
        const char* name;
        std::vector<SongAutomationLane> lanes;
        float expectedDb;
    };

    // The case without a lane has to come first: its level is the reference for the ones after it,
    // and it is compared with itself.
    const std::vector<Case> cases {
        { "no lane", {}, baseDb },
        { "by its key", { levelLane ("plugin:masterLevel", 0.5f) }, range.convertFrom0to1 (0.5f) },
        { "by its bare id", { levelLane ("masterLevel", 0.3f) }, range.convertFrom0to1 (0.3f) },
        { "the later of both",
          { levelLane ("masterLevel", 0.3f), levelLane ("plugin:masterLevel", 0.5f) },
          range.convertFrom0to1 (0.5f) },
    };

    std::vector<float> levels;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        recipe = {};
        context = {};
        recipe.lengthBeats = 1.0;
        juce::ValueTree nodes (RecipeGraph::nodes);
        // A ValueTree can have one parent only, so each case appends a copy and saved stays free
        // for the next.
        nodes.appendChild (saved.createCopy(), nullptr);
        recipe.graph.appendChild (nodes, nullptr);
        recipe.automation = c.lanes;
        context.endpointNodeId = node.getId();
        auto notes = std::make_shared<PerformanceRevision>();
        notes->events.push_back ({ 0.0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
        context.lockedPerformance = notes;
        const auto audio = renderTake();
        ASSERT_EQ (audio.getNumSamples(), 24000);
        // Measures the second half of the take, frames 12000 to 24000, away from the start of the
        // note.
        levels.push_back (audio.getRMSLevel (0, 12000, 12000));
        // A silent take would make the ratio below meaningless, for the first case as divisor and
        // for later ones as the logarithm of zero.
        EXPECT_GT (levels.back(), 0.0f);
        // Against the unautomated take, the level moves by the lane's decibels.
        EXPECT_NEAR (juce::Decibels::gainToDecibels (levels.back() / levels.front()), c.expectedDb - baseDb, 0.2);
    }
}

// A note starts on its own sample, wherever it falls in a 64-sample block.
TEST_F (NativeAudioJob, ANoteSoundsFromItsOwnSample)
{
    auto slicer = makeSlicer();

    // At 24000 frames a beat these fall on frames 2, 12000 and 32009, which are offsets 2, 32 and
    // 9 within their 64-frame blocks.
    for (double beat : { 0.0001, 0.5, 1.3337 })
    {
        SCOPED_TRACE (beat);
        recipe = {};
        context = {};
        // Note 49 plays slice 1, whose cosine starts at its peak, so the very first frame is
        // already loud.
        capture (*slicer, { { beat, juce::MidiMessage::noteOn (1, 49, (juce::uint8) 127) } }, 2.0);
        auto job = prepare();
        ASSERT_EQ (job->getError(), "");
        const auto result = renderOnWorker (*job);
        ASSERT_EQ (result.kind, SongCompileResult::success) << result.message;
        const auto audio = readWav (result.performance->audioFile);
        const auto expected = (int) std::llround (beat * 24000.0);
        ASSERT_GT (audio.getNumSamples(), expected);
        // All frames before the expected one must be exactly zero, which catches a note that
        // starts early; the next check catches a late one.
        EXPECT_EQ (audio.getMagnitude (0, 0, expected), 0.0f);
        EXPECT_GT (std::abs (audio.getSample (0, expected)), 0.1f);
    }
}

// Events outside the take's length, or at no finite beat, are dropped; one
// exactly at its end stays.
TEST_F (NativeAudioJob, EventsOutsideTheTakeAreDropped)
{
    auto slicer = makeSlicer();
    const auto note = juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100);
    // Four events that differ only in their beat: before the start, not a number, just past the
    // end and exactly at the end. Only the last is kept.
    capture (*slicer, { { -0.01, note }, { std::nan (""), note }, { 4.01, note }, { 4.0, note } });
    auto job = prepare();
    const auto result = renderOnWorker (*job);
    ASSERT_EQ (result.kind, SongCompileResult::success) << result.message;
    ASSERT_EQ (result.performance->events.size(), 1u);
    EXPECT_EQ (result.performance->events[0].beat, 4.0);
    EXPECT_EQ ((double) result.performance->controls["tempo"], 120.0);
}

/** An instrument whose output counts its samples (n x 1e-6), that reports the
    latency of its state's "latency" (seconds) and that plays NaN from the sample
    of its state's "nanFrom" on. */
struct CountingInstrument : public engine::Plugin
{
    // Behaviour is set through the state tree, because the job creates its own instance from the
    // captured state and a test cannot reach that instance.
    explicit CountingInstrument (const engine::PluginCreationInfo& info) : engine::Plugin (info) {}
    static constexpr const char* xmlTypeName = "test_counting_instrument";

    juce::String getName() const override { return "Counting"; }
    juce::String getPluginType() override { return xmlTypeName; }
    bool takesMidiInput() override { return true; }
    bool isSynth() override { return true; }
    double getLatencySeconds() override { return state.getProperty ("latency", 0.0); }
    // A value of -1, also used when the property is absent, switches the NaN output off.
    void initialise (const engine::PluginInitialisationInfo&) override { nanFrom = state.getProperty ("nanFrom", -1); }
    void deinitialise() override {}

    void applyToBuffer (const engine::PluginRenderContext& rc) noexcept override
    {
        // The count advances once a frame, not once a channel, so both channels carry the same
        // number. It runs on over successive blocks, and a sample's value thus tells its position
        // in the render.
        for (int i = 0; i < rc.bufferNumSamples; ++i, ++count)
            for (int ch = 0; ch < rc.destBuffer->getNumChannels(); ++ch)
                rc.destBuffer->setSample (ch, rc.bufferStartSample + i,
                                          nanFrom >= 0 && count >= nanFrom ? std::nanf ("") : (float) count * 1.0e-6f);
    }

    juce::int64 count = 0, nanFrom = -1;
};

// An instrument's latency is rendered and dropped: the take holds exactly its
// length, from the instrument's first sample past the latency; a block that is
// not finite fails the take, which then leaves no file.
TEST_F (NativeAudioJob, AnInstrumentsLatencyIsDroppedAndNaNCommitsNothing)
{
    // The type must be known to the engine before prepare() loads the captured state by its name.
    engine->getPluginManager().createBuiltInType<CountingInstrument>();
    PluginNode node;

    struct Case
    {
        double latency;
        int nanFrom;
        const char* message;
    };

    // In the first case 0.5 seconds of latency are 24000 frames to drop. In the second the NaN
    // starts at frame 5000, so the render fails only after many finite frames have gone by.
    for (const auto& c :
         { Case { 0.5, -1, "" }, Case { 0.0, 5000, "Native audio rendering failed; no partial take was committed" } })
    {
        SCOPED_TRACE (c.message);
        recipe = {};
        context = {};
        // Hand-made instrument state: "type" selects the class to create, and the other two
        // properties are read by CountingInstrument.
        juce::ValueTree instrument ("PLUGIN");
        instrument.setProperty ("type", CountingInstrument::xmlTypeName, nullptr);
        instrument.setProperty ("latency", c.latency, nullptr);
        instrument.setProperty ("nanFrom", c.nanFrom, nullptr);
        auto saved = node.saveState();
        juce::ValueTree holder (RecipeGraph::songPluginState);
        holder.appendChild (instrument, nullptr);
        saved.appendChild (holder, nullptr);
        recipe.lengthBeats = 1.0;
        juce::ValueTree nodes (RecipeGraph::nodes);
        nodes.appendChild (saved, nullptr);
        recipe.graph.appendChild (nodes, nullptr);
        context.endpointNodeId = node.getId();

        // Taken anew for each case, since the take of the case before may still lie in the sample
        // store.
        const auto before = leftovers();
        auto job = prepare();
        ASSERT_EQ (job->getError(), "");
        const auto result = renderOnWorker (*job);
        EXPECT_EQ (result.message, c.message);

        if (result.kind == SongCompileResult::success)
        {
            const auto audio = readWav (result.performance->audioFile);
            ASSERT_EQ (audio.getNumSamples(), 24000);
            // Frame 0 of the take is the instrument's frame 24000, the first one past the latency;
            // frame 23999 is its frame 47999.
            EXPECT_FLOAT_EQ (audio.getSample (0, 0), 24000 * 1.0e-6f);
            EXPECT_FLOAT_EQ (audio.getSample (1, 23999), 47999 * 1.0e-6f);
        }
        else
        {
            EXPECT_EQ (result.performance, nullptr);
            // The job is released before the count, so that files it holds for as long as it lives
            // are not taken for leftovers.
            job.reset();
            EXPECT_EQ (leftovers(), before);
        }
    }
}

// A cancel before or during the render leaves no file and no store entry.
TEST_F (NativeAudioJob, ACancelledJobLeavesNothing)
{
    auto slicer = makeSlicer();
    auto waveform = makeWaveform();
    std::vector<SongMidiEvent> notes;

    // 128 bars make 512 beats, or 12,288,000 frames at 48 kHz, a render long enough for a cancel
    // to arrive in the middle of it.
    for (int bar = 0; bar < 128; ++bar)
        notes.push_back ({ 4.0 * bar, juce::MidiMessage::noteOn (1, 48 + bar % 4, (juce::uint8) 100) });

    struct Case
    {
        const char* name;
        const CompositionNode* endpoint;
        bool whileRendering;
    };

    for (const auto& c : { Case { "a slicer before its render", slicer.get(), false },
                           Case { "a slicer during its render", slicer.get(), true },
                           Case { "a waveform during its render", waveform.get(), true } })
    {
        SCOPED_TRACE (c.name);
        recipe = {};
        context = {};
        capture (*c.endpoint, notes, 512.0);
        const auto whileRendering = c.whileRendering;
        auto job = prepare();
        ASSERT_EQ (job->getError(), "");
        // Already true when the cancel is meant to come before the render; otherwise the second
        // thread sets it.
        std::atomic<bool> cancel { ! whileRendering };
        std::thread canceller;

        if (whileRendering)
            canceller = std::thread (
                [&]
                {
                    // Progress above zero shows that the render has begun. The outcome of the wait
                    // is not used, so the cancel is given even if the wait runs out.
                    engine::test::waitFor ([&] { return job->getProgress() > 0.0; });
                    cancel = true;
                });

        const auto result = renderOnWorker (*job, &cancel);

        // The thread uses cancel and job by reference and must end before either goes. In the case
        // without a canceller there is nothing to join.
        if (canceller.joinable())
            canceller.join();

        EXPECT_EQ (result.kind, SongCompileResult::cancelled);
        EXPECT_EQ (result.message, "Native audio generation cancelled");
        EXPECT_EQ (result.performance, nullptr);
        // Counted twice: the render has to clean up by itself when cancelled, and releasing the
        // job must not bring anything back.
        EXPECT_EQ (leftovers(), 0);
        job.reset();
        EXPECT_EQ (leftovers(), 0);
    }
}

// Lanes and modulation of the endpoint's "gain" reach the rendered samples.
TEST_F (NativeAudioJob, AutomationAndModulationReachTheRenderedAudio)
{
    const juce::Uuid clip, otherClip;

    struct Case
    {
        const char* name;
        // Fills the recipe's and the context's lanes and modulation for a slicer.
        std::function<void (const juce::Uuid& node, SongRecipe&, SongCompileContext&)> setUp;
        // The expected gain in the first and in the second half of the note; a
        // negative second half: it differs from the first by more than 0.2.
        float firstHalf, secondHalf;
    };

    // Lane values run from 0 to 1 over a gain of 0 to 2, so 0.25 means a gain of 0.5 and 0.1 means
    // 0.2. The envelope is longer than the one-beat take and so covers all of it.
    const auto gainLane = [] (const juce::Uuid& owner, float value, const juce::Uuid& occurrence = juce::Uuid::null()) {
        return test::lane (test::address (owner, "gain", occurrence),
                           { test::envelope (0.0, 4.0, { { 0.0, value } }) });
    };

    const std::vector<Case> cases {
        { "no lanes: the captured gain", [] (auto&, auto&, auto&) {}, 1.0f, 1.0f },
        { "a recipe lane", [&] (auto& n, auto& r, auto&) { r.automation.push_back (gainLane (n, 0.25f)); }, 0.5f,
          0.5f },
        { "a song lane wins over the recipe's",
          [&] (auto& n, auto& r, auto& c)
          {
              r.automation.push_back (gainLane (n, 0.25f));
              // This lane names the clip that the context is set to below. That match is what lets
              // it override the recipe's lane.
              c.songLanes.push_back (gainLane (n, 0.1f, clip));
          },
          0.2f, 0.2f },
        { "a song lane of another clip is ignored",
          [&] (auto& n, auto&, auto& c) { c.songLanes.push_back (gainLane (n, 0.1f, otherClip)); }, 1.0f, 1.0f },
        { "a square LFO on the gain",
          [] (auto& n, auto& r, auto&)
          {
              ModulationMatrix matrix;
              auto* lfo = matrix.addLFOSource ("LFO");
              lfo->waveform = LFOSource::square;
              // A beat lasts half a second at 120 BPM, so 2 Hz fits exactly one cycle into the
              // take.
              lfo->frequency = 2.0f; // +1 for the first half of the beat, -1 for the second
              // The target is registered before the route, so that the route is kept; the matrix
              // itself is local and only its tree goes into the recipe.
              matrix.registerTarget (std::make_shared<ModTarget> (n.toString() + ":gain", "Gain", 0.0f, 2.0f, 1.0f));
              matrix.addRoute (lfo->id, n.toString() + ":gain", 0.5f);
              r.graph.appendChild (matrix.toValueTree(), nullptr);
          },
          -1.0f, -1.0f },
        { "an envelope that a captured trigger opens half-way",
          [] (auto& n, auto& r, auto& c)
          {
              ModulationMatrix matrix;
              auto* envelope = matrix.addEnvelopeSource ("Envelope");
              // The envelope listens to the node id "drums", which the trigger below carries as
              // well. No such node is in the graph; the recorded trigger stands on its own.
              envelope->setTriggerNodeId ("drums");
              // An attack of one millisecond is 48 frames, over long before the second measurement
              // begins.
              envelope->attack = 0.001f;
              matrix.registerTarget (std::make_shared<ModTarget> (n.toString() + ":gain", "Gain", 0.0f, 2.0f, 1.0f));
              matrix.addRoute (envelope->id, n.toString() + ":gain", 0.5f);
              r.graph.appendChild (matrix.toValueTree(), nullptr);
              auto withTrigger = std::make_shared<PerformanceRevision> (*c.lockedPerformance);
              juce::ValueTree trigger ("Trigger");
              // Beat 0.5 is frame 12000, between the two measured stretches that begin at frames
              // 1000 and 13000.
              trigger.setProperty ("beat", 0.5, nullptr);
              trigger.setProperty ("nodeId", "drums", nullptr);
              trigger.setProperty ("on", true, nullptr);
              withTrigger->controls.appendChild (trigger, nullptr);
              c.lockedPerformance = withTrigger;
          },
          1.0f, -1.0f },
    };

    auto slicer = makeSlicer();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        recipe = {};
        context = {};
        // One long note: slice 0 plays for the whole beat.
        capture (*slicer, { { 0.0, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 127) } }, 1.0);
        // Set after the context is reset, because song lanes are matched against this clip id.
        context.clipId = clip;
        // Runs after capture(), since some cases append to the captured graph or extend the locked
        // performance.
        c.setUp (slicer->getId(), recipe, context);

        auto job = prepare();
        ASSERT_EQ (job->getError(), "");
        const auto result = renderOnWorker (*job);
        ASSERT_EQ (result.kind, SongCompileResult::success) << result.message;
        const auto audio = readWav (result.performance->audioFile);
        const auto source = slicedTones();
        // Gain against the slice itself, over a stretch of each half of the beat.
        const auto gainAt = [&] (int start)
        { return peakOf (audio, start, 2000) / source.getMagnitude (0, start, 2000); };

        // For the square LFO both values are negative: its levels are not pinned down, only that
        // the two halves differ.
        if (c.firstHalf >= 0.0f)
        {
            EXPECT_NEAR (gainAt (1000), c.firstHalf, 0.01f);
        }

        if (c.secondHalf >= 0.0f)
        {
            EXPECT_NEAR (gainAt (13000), c.secondHalf, 0.01f);
        }
        else
        {
            EXPECT_GT (std::abs (gainAt (1000) - gainAt (13000)), 0.2f); // the gain moves within the beat
        }
    }
}

// A Waveform lane renders its region of the sample: non-looping, it plays
// the region once from its start and then falls silent.
TEST_F (NativeAudioJob, AWaveformLaneRendersItsRegion)
{
    struct Case
    {
        const char* name;
        bool looping;
        // A second lane playing the same at this gain scale; 0: none.
        float secondLaneGain;
        // The first beat's level against the first case's, and each beat's against the first beat.
        float level;
        std::array<float, 4> beats;
    };

    // The region holds the sample's beats of 0.2 and 0.3, hence 1.0 and 1.5 relative to the first.
    // Looping repeats that pair after two beats. A second lane at half gain adds 0.5 to 1, which
    // gives the level 1.5.
    const Case cases[] {
        { "once", false, 0.0f, 1.0f, { 1.0f, 1.5f, 0.0f, 0.0f } },
        { "looping", true, 0.0f, 1.0f, { 1.0f, 1.5f, 1.0f, 1.5f } },
        { "two lanes summed, one at half gain", false, 0.5f, 1.5f, { 1.0f, 1.5f, 0.0f, 0.0f } },
    };
    // Lives outside the loop: the first case sets it, and the later ones are measured against it.
    float reference = 0.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        recipe = {};
        context = {};
        auto waveform = makeWaveform();
        // Start and end are in beats of the sample, so beats 1 to 3 leave out the outer two
        // levels, 0.1 and 0.4.
        waveform->sampleStart = 1.0;
        waveform->sampleEnd = 3.0;
        waveform->lanes[0].looping = c.looping;

        // Copying the lane also copies its gain scale, so the scale has to be set after this.
        if (c.secondLaneGain > 0.0f)
            waveform->lanes[1] = waveform->lanes[0];

        waveform->lanes[1].gainScale = c.secondLaneGain;
        capture (*waveform, {}, 4.0);

        auto job = prepare();
        ASSERT_EQ (job->getError(), "");
        const auto result = renderOnWorker (*job);
        ASSERT_EQ (result.kind, SongCompileResult::success) << result.message;
        const auto audio = readWav (result.performance->audioFile);
        ASSERT_EQ (audio.getNumSamples(), 96000);

        // Away from the joins, each beat's level against the first beat's.
        const auto first = peakOf (audio, 2000, 20000);
        EXPECT_GT (first, 0.05f);
        reference = reference > 0.0f ? reference : first;
        EXPECT_NEAR (first / reference, c.level, 0.01f);

        for (int beat = 0; beat < 4; ++beat)
            EXPECT_NEAR (peakOf (audio, beat * 24000 + 2000, 20000) / first, c.beats[(size_t) beat], 0.01f)
                << "beat " << beat;

        job.reset();
        EXPECT_EQ (assetFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

// The library wave a take's endpoint is given lies in the job's own scratch folder
// while it renders, never in the shared waves folder, and goes with the job.
TEST_F (NativeAudioJob, AnEndpointsLibraryWaveLiesInTheJobsScratchFolderAndGoesWithIt)
{
    const auto& library = getWaveLibrary();
    ASSERT_FALSE (library.empty());
    const auto& wave = library.front();
    const auto shared = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kalvo_waves");
    // Lists the shared folder as one string, so that two calls can be compared; a file added or
    // removed in between changes it.
    const auto sharedFiles = [&shared]
    {
        juce::StringArray paths;
        for (const auto& f : shared.findChildFiles (juce::File::findFiles, true))
            paths.add (f.getFullPathName());
        return paths.joinIntoString ("\n");
    };

    struct Kind
    {
        const char* name;
        std::function<std::unique_ptr<SampleSourceNode>()> make;
    };

    const Kind kinds[] = {
        { "Waveform", [] { return std::make_unique<Waveform>(); } },
        { "Slicer", [] { return std::make_unique<Slicer>(); } },
        { "Granular", [] { return std::make_unique<Granular>(); } },
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        recipe = {};
        context = {};
        auto node = kind.make();
        // As the node loads into a folder of the test's own, a change in the shared folder would
        // have to come from the job.
        node->tempFolder = root.getChildFile ("waves");
        ASSERT_TRUE (LibraryWaves::load (*node, wave));

        // A captured slicer without slice markers is refused in preparation, so it gets one at the
        // start of the wave.
        if (auto* slicer = dynamic_cast<Slicer*> (node.get()))
            slicer->setSliceMarkers ({ 0 });

        capture (*node, { { 0.0, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100) } });
        const auto before = sharedFiles();

        auto job = prepare();
        ASSERT_EQ (job->getError(), "");
        // The scratch folder exists as soon as the job is prepared, before it renders, and there
        // must be exactly one for the job.
        const auto scratch = assetFolder.findChildFiles (juce::File::findDirectories, false, "scratch-*");
        ASSERT_EQ (scratch.size(), 1);
        EXPECT_EQ (scratch[0].findChildFiles (juce::File::findFiles, true, wave.displayName + ".wav").size(), 1);
        EXPECT_EQ (sharedFiles(), before);

        const auto result = renderOnWorker (*job);
        EXPECT_EQ (result.kind, SongCompileResult::success) << result.message;
        job.reset();
        EXPECT_EQ (assetFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

// Inputs the job cannot render are refused in preparation, each with its kind
// and text, and every render answers the same.
TEST_F (NativeAudioJob, InputsItCannotRenderAreRefusedWithTheirText)
{
    auto slicer = makeSlicer();

    struct Case
    {
        const char* name;
        // Gets the case's own recipe, context, rate and folder to spoil. In the table, getChild
        // (0).getChild (0) is the slicer's saved state, the first node of the list that capture()
        // appended.
        std::function<void (SongRecipe&, SongCompileContext&, double& sampleRate, juce::File& folder)> change;
        // Compared as a plain number: 1 where the endpoint or its modulation calls for a captured
        // or loaded instrument or a recorded take, 4 for the other refusals.
        int kind;
        const char* message;
    };

    const char* invalid = "Invalid native audio duration, sample rate, tempo or destination";
    const std::vector<Case> cases {
        { "rate 7999", [] (auto&, auto&, double& r, auto&) { r = 7999.0; }, 4, invalid },
        { "tempo 1000", [] (auto&, auto& c, auto&, auto&) { c.tempo = 1000.0; }, 4, invalid },
        { "NaN length", [] (auto& r, auto&, auto&, auto&) { r.lengthBeats = std::nan (""); }, 4, invalid },
        { "null endpoint", [] (auto&, auto& c, auto&, auto&) { c.endpointNodeId = juce::Uuid::null(); }, 4, invalid },
        { "too long a take",
          [] (auto& r, auto& c, double& sr, auto&)
          {
              // At 20 BPM a beat lasts 3 seconds, so this is 49152 seconds or 18,874,368,000
              // frames, more than a 32-bit integer can count.
              r.lengthBeats = 16384.0;
              c.tempo = 20.0;
              sr = 384000.0;
          },
          4, "This native audio take exceeds the WAV asset size limit" },
        { "536,870,001 samples",
          [] (auto& r, auto& c, double& sr, auto&)
          {
              // At 60 BPM a beat is one second, so the fraction adds a single frame to 10000 x
              // 53687 = 536,870,000.
              r.lengthBeats = 10000.0 + 1.0 / 53687.0;
              c.tempo = 60.0;
              sr = 53687.0;
          },
          4, "This native audio take exceeds the WAV asset size limit" },
        { "no asset folder", [] (auto&, auto&, auto&, juce::File& f) { f = juce::File(); }, 4,
          "Cannot create the Song audio asset directory" },
        { "endpoint not captured", [] (auto&, auto& c, auto&, auto&) { c.endpointNodeId = juce::Uuid(); }, 4,
          "The native endpoint snapshot is missing" },
        { "a Mixer endpoint",
          [] (auto& r, auto&, auto&, auto&) { r.graph.getChild (0).getChild (0).setProperty ("type", 5, nullptr); }, 1,
          "This endpoint requires a hosted instrument capture" },
        { "a slicer without its sample",
          [] (auto& r, auto&, auto&, auto&)
          { r.graph.getChild (0).getChild (0).setProperty ("audioFile", "/nonexistent/x.wav", nullptr); },
          4, "The captured slicer sample or slice markers are missing" },
        { "a slicer preset the library lacks",
          [] (auto& r, auto&, auto&, auto&)
          { r.graph.getChild (0).getChild (0).setProperty ("presetWaveId", "no such wave", nullptr); },
          4, "The captured slicer preset is missing" },
        { "a Midi source on the gain",
          [&] (auto& r, auto&, auto&, auto&)
          {
              ModulationMatrix matrix;
              auto* midi = matrix.addMidiSource ("MIDI");
              // The route goes to the endpoint's own gain, so the job cannot leave the source out
              // as irrelevant to the take.
              const auto target = slicer->getId().toString() + ":gain";
              matrix.registerTarget (std::make_shared<ModTarget> (target, "Gain", 0.0f, 2.0f, 1.0f));
              matrix.addRoute (midi->id, target, 0.5f);
              r.graph.appendChild (matrix.toValueTree(), nullptr);
          },
          1, "External or legacy endpoint modulation requires a recorded take" },
        { "a hosted instrument whose instance fails to load",
          [] (auto& r, auto& c, auto&, auto&)
          {
              PluginNode node;
              auto saved = node.saveState();
              juce::ValueTree holder (RecipeGraph::songPluginState);
              juce::ValueTree plugin ("PLUGIN");
              plugin.setProperty ("type", engine::ExternalPlugin::xmlTypeName, nullptr);
              plugin.setProperty ("name", "No Such Instrument", nullptr);
              holder.appendChild (plugin, nullptr);
              saved.appendChild (holder, nullptr);
              // The instrument joins the slicer in the nodes list, and the endpoint is then
              // pointed at it.
              r.graph.getChild (0).appendChild (saved, nullptr);
              c.endpointNodeId = node.getId();
          },
          1, "The captured instrument could not be loaded" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        recipe = {};
        context = {};
        // Each case starts from a complete, renderable capture, so its refusal comes from the one
        // change made to it.
        capture (*slicer, sliceNotes());
        auto sampleRate = rate;
        auto folder = assetFolder;
        c.change (recipe, context, sampleRate, folder);

        auto job = SongNativeAudioJob::prepare (*engine, recipe, context, folder, sampleRate);
        // A refused preparation still returns a job, which carries the text.
        ASSERT_NE (job, nullptr);
        EXPECT_EQ (job->getError(), c.message);

        // The second round shows that a refused job repeats its reason and does not answer that it
        // can only render once.
        for (int i = 0; i < 2; ++i)
        {
            const auto result = renderOnWorker (*job);
            EXPECT_EQ (result.kind, c.kind);
            EXPECT_EQ (result.message, c.message);
            EXPECT_EQ (result.performance, nullptr);
        }

        job.reset();
        EXPECT_EQ (leftovers(), 0);
    }
}

// 536,870,000 samples (10,000 beats at 60 BPM and 53,687 Hz) is the largest take.
TEST_F (NativeAudioJob, TheLargestTakeIsAccepted)
{
    auto slicer = makeSlicer();
    capture (*slicer, {}, 10000.0);
    // Set after capture(), which puts the tempo at 120.
    context.tempo = 60.0;
    // Only prepared, never rendered: the limit is decided from the numbers alone.
    const auto job = prepare (53687.0);
    EXPECT_EQ (job->getError(), "");
    EXPECT_EQ (job->getNumSamples(), SongNativeAudioJob::maxNumSamples);
}

// Off the message thread, preparation is refused, and a worker's last
// reference is dropped on the message thread.
TEST_F (NativeAudioJob, TheJobKeepsToTheMessageThread)
{
    auto slicer = makeSlicer();
    capture (*slicer, sliceNotes());
    std::shared_ptr<SongNativeAudioJob> refused;
    // Even off the message thread prepare() returns a job and not null, so the error can be read
    // once the thread has been joined.
    std::thread ([&] { refused = prepare(); }).join();
    EXPECT_EQ (refused->getError(), "Native audio preparation must run on the message thread");

    auto job = prepare();
    ASSERT_EQ (job->getError(), "");
    // A weak pointer watches the job without keeping it alive.
    std::weak_ptr<SongNativeAudioJob> watched = job;
    // Moving the job into the lambda leaves the worker with the only strong reference. The lambda
    // is mutable because it moves that reference on.
    std::thread ([held = std::move (job)]() mutable { SongNativeAudioJob::releaseOnMessageThread (std::move (held)); })
        .join();

    // The worker has ended, yet the job lives: its release waits for the message thread, which is
    // this one and has not run its loop since.
    EXPECT_FALSE (watched.expired());

    // Running the message loop lets the pending release happen, and the job's files go with it.
    EXPECT_TRUE (kalvo::test::pumpUntil ([&] { return watched.expired(); }));
    EXPECT_EQ (leftovers(), 0);
}

} // namespace
} // namespace kalvo::song
