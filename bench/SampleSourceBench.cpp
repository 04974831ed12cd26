// Audio-thread cost of the sample sources: 16 looping waveform lanes stretched
// to another tempo (and, beside them, 16 resampled ones), a slicer playing eight
// voices retriggered every eighth of a second, and a granular cloud kept at 64
// grains. 10 s of 48 kHz stereo in 256-sample blocks; printed as a share of one core,
// counted in the rendering thread's own CPU time so that a busy machine does not
// inflate it (the wall-clock share follows in brackets). The slicer and the cloud
// print a hash of their output: a change made for speed alone keeps it.
// Usage: kalvo_samplesource_bench [word of a case's name].
#include "audio/samples/GranularPlugin.h"
#include "engine/graph/RenderThreadPool.h"
#include "audio/samples/SlicerPlugin.h"
#include "engine/Edit.h"
#include "engine/Engine.h"
#include "engine/Renderer.h"

#include "BenchSupport.h"

#include <cmath>
#include <cstdio>
#include <ctime>

using namespace kalvo;

namespace
{
/** CPU seconds the calling thread has used. */
double threadSeconds()
{
    timespec t {};
    // This clock advances only while the calling thread runs, so its absolute value means nothing
    // by itself: callers subtract two readings taken on the same thread. Work handed to another
    // thread would be missing from the difference.
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** The thread's CPU time and the wall-clock time a piece of work took. */
struct Busy
{
    // renderLanes fills these two by position, so their order matters: CPU first, wall clock
    // second. Both are in seconds.
    double cpu = 0.0, wall = 0.0;
    std::uint64_t outputHash = bench::hashStart;
};

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
// Length of the audio rendered and also the divisor in report, so the printed shares stay
// comparable when it changes.
constexpr double seconds = 10.0;
// A fraction of one core for one unit (a lane, or a whole plugin), not a percentage.
constexpr double goalShare = 0.01;
// Also sets the spread of tempos in renderLanes: lanes 0 to 15 run at speed ratios from 0.7 to
// 1.45.
constexpr int numLanes = 16;

// Gives the engine a preferences folder of its own, so a run neither reads nor changes the user's
// settings. createTempFile just picks an unused name, hence the createDirectory in the
// constructor; the folder goes when the engine destroys this object.
struct BenchStorage : public engine::PropertyStorage
{
    BenchStorage() : PropertyStorage ("KalvoSampleBench"), folder (juce::File::createTempFile ("kalvo_sample_bench"))
    {
        folder.createDirectory();
    }
    ~BenchStorage() override { folder.deleteRecursively(); }
    juce::File getAppPrefsFolder() override { return folder; }
    juce::File folder;
};

// Noise bursts that restart every quarter second and decay exponentially, the same in both
// channels. The generator has a fixed seed, so the same arguments give the same samples in every
// run, which the printed output hashes depend on.
juce::AudioBuffer<float> drumLoop (int frames, double rate)
{
    juce::AudioBuffer<float> b (2, frames);
    juce::Random random (7);

    for (int i = 0; i < frames; ++i)
    {
        // Time since the last burst began: at 48 kHz it returns to zero every 12000 frames. A
        // tenth of a second into a burst the envelope is exp(-3), about 0.05, so each hit has
        // almost died away before the next.
        const auto t = std::fmod (i / rate, 0.25);
        const auto v = (float) std::exp (-t * 30.0) * (random.nextFloat() - 0.5f);
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }

    return b;
}

// Turns seconds of work into a share of real time. For example, 0.8 s of CPU for 10 s of audio is
// 8 % in all and, over 16 units, 0.5 % each, which is within the goal. The verdict looks at the
// CPU share per unit; the wall-clock figure is for information.
void report (const char* name, Busy busy, int units, bool withHash = false)
{
    const auto share = busy.cpu / seconds, wall = busy.wall / seconds;
    std::printf ("%-38s %7.3f %% of one core in all, %6.3f %% each (wall clock %.3f %% each)%s", name, share * 100.0,
                 share * 100.0 / units, wall * 100.0 / units,
                 share / units < goalShare ? "   (goal < 1 %: ok)" : "   (goal < 1 %: OVER)");

    if (withHash)
        std::printf (", output %016llx", (unsigned long long) busy.outputHash);

    std::printf ("\n");
}

// Builds one track with one looping clip per lane and times the whole offline render of them
// together. The edit is built before the clocks start, so its cost is left out. The hash in the
// result keeps its start value here, which is why main prints none for the lanes.
Busy renderLanes (engine::Engine& engine, const juce::File& file, int stretchMode)
{
    auto edit = engine::Edit::createEmpty (engine);

    for (int i = 0; i < numLanes; ++i)
    {
        const auto speed = 0.7 + 0.05 * i; // every lane at its own tempo
        auto clip = edit->insertNewAudioTrack()->insertWaveClip ("lane", file, 0.0, 2.0, 0.0, false);
        clip->setSpeedRatio (speed);
        // The loop covers the whole two-second file as heard at this speed: 2 / 0.7 is about 2.86
        // s on lane 0, and 2 / 1.45 about 1.38 s on lane 15. Changing the file's length means
        // changing the 2.0 here and in insertWaveClip too.
        clip->setLoopRange ({ 0.0, 2.0 / speed });
        // Far more passes than needed: even the shortest loop, about 1.38 s, fills the ten seconds
        // in eight, so no lane falls silent early.
        clip->setNumberOfLoops (1000);
        clip->setTimeStretchMode (stretchMode);
    }

    engine::Renderer::Parameters params;
    params.sampleRate = sampleRate;
    params.blockSize = blockSize;
    params.time = { 0.0, seconds };
    double peak = 0.0;

    const auto start = juce::Time::getHighResolutionTicks();
    const auto startCpu = threadSeconds();
    const auto error = engine::Renderer::render (*edit, params,
                                                 [&] (const juce::AudioBuffer<float>& block, int n)
                                                 {
                                                     // Tracks the loudest sample of the first channel to
                                                     // tell a real render from a silent one, which would
                                                     // look wonderfully cheap. n is the number of samples
                                                     // to look at in this block.
                                                     peak = juce::jmax (peak, (double) block.getMagnitude (0, 0, n));
                                                     return true;
                                                 });
    // Braces evaluate from left to right, so the CPU clock is read before the wall clock, the
    // reverse of the start. The CPU interval therefore lies inside the wall-clock one.
    const Busy busy { threadSeconds() - startCpu,
                      juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) };

    // The figures are still returned and reported after this message, so a run that prints it has
    // no valid timing. For a silent render the error text is empty.
    if (error.isNotEmpty() || peak <= 0.0)
        std::printf ("render failed or silent: %s\n", error.toRawUTF8());

    return busy;
}

// Drives a plugin directly, block by block, without an edit playing. The two clocks enclose
// applyToBuffer alone; clearing the buffer, beforeBlock and the hashing are not counted.
Busy measurePlugin (engine::Plugin& plugin, const std::function<void (int block, engine::Plugin&)>& beforeBlock)
{
    plugin.baseClassInitialise ({ sampleRate, blockSize, 0.0 });
    juce::AudioBuffer<float> block (2, blockSize);
    engine::MidiMessageArray midi;
    // 10 s at 48 kHz is 480000 samples, exactly 1875 blocks of 256. Other values would be rounded
    // down to whole blocks.
    const int numBlocks = (int) (seconds * sampleRate / blockSize);
    Busy busy;

    for (int b = 0; b < numBlocks; ++b)
    {
        // The buffer is reused, so without this the previous block's sound would still be in it
        // and could reach the hash.
        block.clear();
        beforeBlock (b, plugin);

        // A new context for each block, pointing at the same buffer and MIDI list. The list stays
        // empty on this side: the slicer gets its notes through queueMidiMessage instead.
        engine::PluginRenderContext rc;
        rc.destBuffer = &block;
        rc.bufferNumSamples = blockSize;
        rc.bufferForMidiMessages = &midi;
        rc.isPlaying = true;

        const auto start = juce::Time::getHighResolutionTicks();
        const auto startCpu = threadSeconds();
        plugin.applyToBuffer (rc);
        busy.cpu += threadSeconds() - startCpu;
        busy.wall += juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
        // The hash is carried from block to block, so it depends on the order of the blocks as
        // well as on their samples.
        bench::hashSamples (busy.outputHash, block, blockSize);
    }

    return busy;
}

// Two seconds of the drum loop with eight slice markers at 0, 12000, 24000 and so on up to frame
// 84000. They fall exactly on the burst starts of drumLoop, so every slice begins with a hit.
NodeAudioSnapshotPtr makeSnapshot()
{
    auto s = std::make_shared<NodeAudioSnapshot>();
    s->buffer = std::make_shared<const juce::AudioBuffer<float>> (drumLoop ((int) (2.0 * sampleRate), sampleRate));
    s->sampleRate = sampleRate;

    for (int i = 0; i < 8; ++i)
        s->sliceMarkers.push_back ((std::int64_t) (i * 0.25 * sampleRate));

    return s;
}
} // namespace

int main (int argc, char** argv)
{
    // Matches any part of a case's name, ignoring case: "waveform" runs both lane cases, "slicer"
    // just the one.
    const auto runs = [word = juce::String (argc > 1 ? argv[1] : "")] (const char* name)
    { return juce::String (name).containsIgnoreCase (word); };
    // Declared before the engine and therefore destroyed after it, because JUCE has to stay
    // initialised while the engine exists.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    engine::Engine engine (std::make_unique<BenchStorage>(), std::make_unique<engine::UIBehaviour>());
    engine.getRenderThreadPool().setNumThreads (1); // timed on this thread's CPU: it renders alone
    auto& types = engine.getPluginManager();
    // Both types are registered before createNewPlugin asks for them by their xmlTypeName further
    // down.
    types.createBuiltInType<SlicerPlugin>();
    types.createBuiltInType<GranularPlugin>();

    const auto folder = juce::File::createTempFile ("kalvo_sample_bench_files");
    folder.createDirectory();
    const auto file = folder.getChildFile ("loop.wav");
    {
        // The inner scope destroys the writer, which finishes and closes the WAV file before any
        // lane opens it.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), 44100.0, 2, 24, {}, 0));
        // 88200 frames at 44.1 kHz are the two seconds that renderLanes expects. The render runs
        // at 48 kHz, so file and output rates differ in both lane cases.
        auto loop = drumLoop (88200, 44100.0);
        writer->writeFromAudioSampleBuffer (loop, 0, loop.getNumSamples());
    }

    if (runs ("16 stretched waveform lanes"))
        report ("16 stretched waveform lanes", renderLanes (engine, file, 4), numLanes);

    if (runs ("16 resampled waveform lanes"))
        report ("16 resampled waveform lanes", renderLanes (engine, file, 0), numLanes);

    auto edit = engine::Edit::createEmpty (engine);
    if (runs ("slicer, 8 voices"))
    {
        auto slicerPlugin = edit->getPluginCache().createNewPlugin (SlicerPlugin::xmlTypeName, {});
        auto* slicer = dynamic_cast<SlicerPlugin*> (slicerPlugin.get());
        slicer->setAudioSnapshot (makeSnapshot());
        // 23 blocks of 256 samples last 0.123 s, the nearest whole number of blocks to an eighth
        // of a second. The notes are 48 to 55, each once per round; adding b shifts the first one,
        // so block 0 starts at 48 and block 23 at 55. Queueing happens outside the timed part.
        const auto slicerShare = measurePlugin (*slicer,
                                                [] (int b, engine::Plugin& p)
                                                {
                                                    // Eight notes every eighth of a second: all eight voices busy.
                                                    if (b % 23 == 0)
                                                        for (int n = 0; n < 8; ++n)
                                                            dynamic_cast<SlicerPlugin&> (p).queueMidiMessage (
                                                                juce::MidiMessage::noteOn (1, 48 + (n + b) % 8, 0.8f));
                                                });
        report ("slicer, 8 voices", slicerShare, 1, true);
    }

    if (runs ("granular, 64-grain cloud"))
    {
        auto granularPlugin = edit->getPluginCache().createNewPlugin (GranularPlugin::xmlTypeName, {});
        auto* granular = dynamic_cast<GranularPlugin*> (granularPlugin.get());
        granular->setAudioSnapshot (makeSnapshot());
        // 160 grains a second of half a second (beyond the node's 100 a second) keep all 64 slots full.
        granular->density = 160.0f;
        // 160 starts a second times 0.5 s asks for 80 overlapping grains, more than the 64 slots
        // can hold.
        granular->grainSizeMs = 500.0f;
        granular->pitch = 3.0f;
        granular->setRunning (true);
        // Highest number of bits set in the grain mask. It is read before each block, so it shows
        // what the previous block left sounding; a value below 64 means that the cloud was not at
        // full load.
        int busiest = 0;
        const auto granularShare =
            measurePlugin (*granular,
                           [&] (int, engine::Plugin&) {
                               busiest = juce::jmax (
                                   busiest, juce::countNumberOfBits ((juce::uint64) granular->activeGrainMask.load()));
                           });
        report ("granular, 64-grain cloud", granularShare, 1, true);
        std::printf ("(most grains sounding at once: %d)\n", busiest);
    }

    // The edit goes before the engine, and before the folder with the loop file is deleted.
    edit.reset();
    folder.deleteRecursively();
    return 0;
}
