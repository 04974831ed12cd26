#include "SongTestHelpers.h"
#include "support/AudioFileTestHelpers.h"
#include "support/EngineTestHelpers.h"

#include "audio/samples/GranularPlugin.h"
#include "audio/samples/SlicerPlugin.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/MidiSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/nodes/NodeTempFolder.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"
#include "engine/Renderer.h"
#include "song/compiler/RecipeGraph.h"
#include "song/nativejob/SongNativeAudioJob.h"
#include "song/playback/SongPlaybackPlugin.h"

#include <gtest/gtest.h>

#include <thread>

namespace kalvo::song
{
namespace
{
constexpr double rate = 48000.0;
constexpr int sliceFrames = 24000;

/** Four slices of half a second, each a cosine of its own pitch (so each starts loud). */
juce::AudioBuffer<float> slicedTones()
{
    return kalvo::test::makeBuffer (1, 4 * sliceFrames,
                                    [] (int, int i)
                                    {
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
        events.push_back ({ 1.024 * i, juce::MidiMessage::noteOn (1, 48 + i, (juce::uint8) 100) });
        events.push_back ({ 1.024 * i + 0.512, juce::MidiMessage::noteOff (1, 48 + i) });
    }

    return events;
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

float peakOf (const juce::AudioBuffer<float>& b, int start, int length) { return b.getMagnitude (0, start, length); }

struct NativeAudioJob : public ::testing::Test
{
    NativeAudioJob()
    {
        root.createDirectory();
        auto& plugins = engine->getPluginManager();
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
        node->tempFolder = root.getChildFile ("waves");
        EXPECT_TRUE (node->loadAudioFile (file));
        node->setSliceMarkers ({ 0, sliceFrames, 2 * sliceFrames, 3 * sliceFrames });
        return node;
    }

    /** A recipe that holds one node and a context that plays these events through it. */
    void capture (const CompositionNode& node, std::vector<SongMidiEvent> events, double lengthBeats = 4.0)
    {
        recipe.lengthBeats = lengthBeats;
        recipe.seed = 7;
        juce::ValueTree nodes (RecipeGraph::nodes);
        nodes.appendChild (node.saveState(), nullptr);
        recipe.graph.appendChild (nodes, nullptr);
        context.endpointNodeId = node.getId();
        context.tempo = 120.0;
        auto performance = std::make_shared<PerformanceRevision>();
        performance->lengthBeats = lengthBeats;
        performance->events = std::move (events);
        context.lockedPerformance = performance;
    }

    std::shared_ptr<SongNativeAudioJob> prepare (double sampleRate = rate)
    {
        return SongNativeAudioJob::prepare (*engine, recipe, context, assetFolder, sampleRate);
    }

    /** The asset folder's files and folders, and the sample store's. */
    int leftovers() const
    {
        return assetFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories)
               + store.folder.getNumberOfChildFiles (juce::File::findFiles, "*");
    }

    std::unique_ptr<engine::Engine> engine = engine::test::makeTestEngine();
    juce::File root = juce::File::createTempFile ("kalvo_native_job");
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
    const auto result = job->render (nullptr);
    ASSERT_EQ (result.kind, SongCompileResult::success) << result.message;
    ASSERT_NE (result.performance, nullptr);
    const auto& take = *result.performance;
    EXPECT_TRUE (take.audioFile.isAChildOf (store.folder));
    EXPECT_EQ (take.sampleRate, rate);
    EXPECT_EQ (take.numSamples, 96000);
    EXPECT_EQ (take.seed, 7);
    EXPECT_EQ (take.events.size(), 8u);
    EXPECT_EQ (job->getProgress(), 1.0);

    const auto rendered = readWav (take.audioFile);
    ASSERT_EQ (rendered.getNumChannels(), 2);
    ASSERT_EQ (rendered.getNumSamples(), 96000);

    auto edit = engine::Edit::createEmpty (*engine);
    auto* track = edit->insertNewAudioTrack();
    auto player = edit->getPluginCache().createNewPlugin (SongPlaybackPlugin::xmlTypeName, {});
    auto live = edit->getPluginCache().createNewPlugin (SlicerPlugin::xmlTypeName, {});
    track->pluginList.insertPlugin (player, 0);
    track->pluginList.insertPlugin (live, 1);
    dynamic_cast<SlicerPlugin&> (*live).setAudioSnapshot (slicer->getAudioSnapshot());
    auto schedule = std::make_unique<SongPlaybackSchedule>();
    schedule->endBeat = 8.0;
    schedule->events = sliceNotes();
    auto& songPlayer = dynamic_cast<SongPlaybackPlugin&> (*player);
    songPlayer.setSongEnabled (true);
    songPlayer.setSchedule (std::move (schedule), -1.0);

    engine::Renderer::Parameters params;
    params.sampleRate = rate;
    params.blockSize = 64;
    params.time = { 0.0, 2.0 };
    juce::AudioBuffer<float> expected;
    ASSERT_EQ (engine::Renderer::renderToBuffer (*edit, params, expected), "");

    // Every slice sounds, and the two renders agree sample for sample on both channels.
    for (int i = 0; i < 4; ++i)
        EXPECT_GT (peakOf (rendered, (int) (i * 24576 + 100), 1000), 0.1f) << "slice " << i;

    float worst = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 96000; ++i)
            worst = std::max (worst, std::abs (rendered.getSample (ch, i) - expected.getSample (ch, i)));

    EXPECT_LT (worst, 1.0e-5f);
    // Nothing of the job's own stays in the asset folder.
    EXPECT_EQ (assetFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (job->render (nullptr).message, "A native audio job can only render once");
}

// A note starts on its own sample, wherever it falls in a 64-sample block.
TEST_F (NativeAudioJob, ANoteSoundsFromItsOwnSample)
{
    auto slicer = makeSlicer();

    for (double beat : { 0.0001, 0.5, 1.3337 })
    {
        SCOPED_TRACE (beat);
        recipe = {};
        context = {};
        capture (*slicer, { { beat, juce::MidiMessage::noteOn (1, 49, (juce::uint8) 127) } }, 2.0);
        auto job = prepare();
        ASSERT_EQ (job->getError(), "");
        const auto result = job->render (nullptr);
        ASSERT_EQ (result.kind, SongCompileResult::success) << result.message;
        const auto audio = readWav (result.performance->audioFile);
        const auto expected = (int) std::llround (beat * 24000.0);
        ASSERT_GT (audio.getNumSamples(), expected);
        EXPECT_EQ (audio.getMagnitude (0, 0, expected), 0.0f);
        EXPECT_GT (std::abs (audio.getSample (0, expected)), 0.1f);
    }
}

// A cancel before or during the render leaves no file and no store entry.
TEST_F (NativeAudioJob, ACancelledJobLeavesNothing)
{
    auto slicer = makeSlicer();
    std::vector<SongMidiEvent> notes;

    for (int bar = 0; bar < 128; ++bar)
        notes.push_back ({ 4.0 * bar, juce::MidiMessage::noteOn (1, 48 + bar % 4, (juce::uint8) 100) });

    capture (*slicer, notes, 512.0);

    for (bool whileRendering : { false, true })
    {
        SCOPED_TRACE (whileRendering ? "during the render" : "before the render");
        auto job = prepare();
        ASSERT_EQ (job->getError(), "");
        std::atomic<bool> cancel { ! whileRendering };
        std::thread canceller;

        if (whileRendering)
            canceller = std::thread (
                [&]
                {
                    engine::test::waitFor ([&] { return job->getProgress() > 0.0; });
                    cancel = true;
                });

        const auto result = job->render (&cancel);

        if (canceller.joinable())
            canceller.join();

        EXPECT_EQ (result.kind, SongCompileResult::cancelled);
        EXPECT_EQ (result.message, "Native audio generation cancelled");
        EXPECT_EQ (result.performance, nullptr);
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
        // The expected gain in the first and in the second half of the note.
        float firstHalf, secondHalf;
    };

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
              lfo->frequency = 2.0f; // +1 for the first half of the beat, -1 for the second
              matrix.registerTarget (std::make_shared<ModTarget> (n.toString() + ":gain", "Gain", 0.0f, 2.0f, 1.0f));
              matrix.addRoute (lfo->id, n.toString() + ":gain", 0.5f);
              r.graph.appendChild (matrix.toValueTree(), nullptr);
          },
          -1.0f, -1.0f },
    };

    auto slicer = makeSlicer();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        recipe = {};
        context = {};
        // One long note: slice 0 plays for the whole beat.
        capture (*slicer, { { 0.0, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 127) } }, 1.0);
        context.clipId = clip;
        c.setUp (slicer->getId(), recipe, context);

        auto job = prepare();
        ASSERT_EQ (job->getError(), "");
        const auto result = job->render (nullptr);
        ASSERT_EQ (result.kind, SongCompileResult::success) << result.message;
        const auto audio = readWav (result.performance->audioFile);
        const auto source = slicedTones();
        // Gain against the slice itself, over a stretch of each half of the beat.
        const auto gainAt = [&] (int start)
        { return peakOf (audio, start, 2000) / source.getMagnitude (0, start, 2000); };

        if (c.firstHalf >= 0.0f)
        {
            EXPECT_NEAR (gainAt (1000), c.firstHalf, 0.01f);
            EXPECT_NEAR (gainAt (13000), c.secondHalf, 0.01f);
        }
        else
        {
            // The modulated gain is not constant over the beat.
            EXPECT_GT (std::abs (gainAt (1000) - gainAt (13000)), 0.2f);
        }
    }
}

// A Waveform lane renders its region of the sample: non-looping, it plays
// the region once from its start and then falls silent.
TEST_F (NativeAudioJob, AWaveformLaneRendersItsRegion)
{
    // Two seconds: four beats at 120 BPM, beat b holding the constant 0.1 x (b + 1).
    const auto file = root.getChildFile ("steps.wav");
    ASSERT_TRUE (kalvo::test::writeWavFile (
        file, kalvo::test::makeBuffer (1, 96000, [] (int, int i) { return 0.1f * (float) (i / 24000 + 1); }), rate,
        32));

    juce::ValueTree saved;
    juce::Uuid nodeId;
    {
        const ScopedNodeTempFolder scratch (root.getChildFile ("waves"));
        Waveform node;
        node.tempFolder = root.getChildFile ("waves");
        ASSERT_TRUE (node.loadAudioFile (file));
        node.length = 4.0;
        node.sampleStart = 1.0;
        node.sampleEnd = 3.0;
        node.lanes[0].enabled = true;
        node.lanes[0].looping = false;
        node.lanes[0].speedRatio = 1.0f;
        saved = node.saveState();
        nodeId = node.getId();
    }

    recipe.lengthBeats = 4.0;
    juce::ValueTree nodes (RecipeGraph::nodes);
    nodes.appendChild (saved, nullptr);
    recipe.graph.appendChild (nodes, nullptr);
    context.endpointNodeId = nodeId;
    context.tempo = 120.0;

    auto job = prepare();
    ASSERT_EQ (job->getError(), "");
    const auto result = job->render (nullptr);
    ASSERT_EQ (result.kind, SongCompileResult::success) << result.message;
    const auto audio = readWav (result.performance->audioFile);
    ASSERT_EQ (audio.getNumSamples(), 96000);

    // Beats 1 and 2 of the file, then nothing; the two first beats keep their 2:3 ratio.
    const auto first = peakOf (audio, 2000, 20000), second = peakOf (audio, 26000, 20000);
    EXPECT_GT (first, 0.05f);
    EXPECT_NEAR (second / first, 1.5f, 0.01f);
    EXPECT_LT (peakOf (audio, 49000, 46000), 1.0e-6f);
    job.reset();
    EXPECT_EQ (assetFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// Inputs the job cannot render are refused in preparation, each with its kind
// and text, and every render answers the same.
TEST_F (NativeAudioJob, InputsItCannotRenderAreRefusedWithTheirText)
{
    auto slicer = makeSlicer();

    struct Case
    {
        const char* name;
        std::function<void (SongRecipe&, SongCompileContext&, double& sampleRate, juce::File& folder)> change;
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
              r.lengthBeats = 16384.0;
              c.tempo = 20.0;
              sr = 384000.0;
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
              const auto target = slicer->getId().toString() + ":gain";
              matrix.registerTarget (std::make_shared<ModTarget> (target, "Gain", 0.0f, 2.0f, 1.0f));
              matrix.addRoute (midi->id, target, 0.5f);
              r.graph.appendChild (matrix.toValueTree(), nullptr);
          },
          1, "External or legacy endpoint modulation requires a recorded take" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        recipe = {};
        context = {};
        capture (*slicer, sliceNotes());
        auto sampleRate = rate;
        auto folder = assetFolder;
        c.change (recipe, context, sampleRate, folder);

        auto job = SongNativeAudioJob::prepare (*engine, recipe, context, folder, sampleRate);
        ASSERT_NE (job, nullptr);
        EXPECT_EQ (job->getError(), c.message);

        for (int i = 0; i < 2; ++i)
        {
            const auto result = job->render (nullptr);
            EXPECT_EQ (result.kind, c.kind);
            EXPECT_EQ (result.message, c.message);
            EXPECT_EQ (result.performance, nullptr);
        }

        job.reset();
        EXPECT_EQ (leftovers(), 0);
    }
}

// Off the message thread, preparation is refused, and a worker's last
// reference is dropped on the message thread.
TEST_F (NativeAudioJob, TheJobKeepsToTheMessageThread)
{
    auto slicer = makeSlicer();
    capture (*slicer, sliceNotes());
    std::shared_ptr<SongNativeAudioJob> refused;
    std::thread ([&] { refused = prepare(); }).join();
    EXPECT_EQ (refused->getError(), "Native audio preparation must run on the message thread");

    auto job = prepare();
    ASSERT_EQ (job->getError(), "");
    std::weak_ptr<SongNativeAudioJob> watched = job;
    std::thread ([held = std::move (job)]() mutable { SongNativeAudioJob::releaseOnMessageThread (std::move (held)); })
        .join();

    EXPECT_FALSE (watched.expired());

    for (int i = 0; i < 1000 && ! watched.expired(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_TRUE (watched.expired());
    EXPECT_EQ (leftovers(), 0);
}

} // namespace
} // namespace kalvo::song
