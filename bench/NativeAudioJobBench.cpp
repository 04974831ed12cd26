// A native audio job's render speed: a Slicer part of 256 beats at 120 BPM
// (128 s of 48 kHz stereo) playing a slice every sixteenth, with an LFO on
// its gain, rendered on this thread. Printed as times real time, by the
// thread's own CPU time (the wall-clock figure follows in brackets).
#include "BenchSupport.h"

#include "audio/samples/SlicerPlugin.h"
#include "base/SampleStateIO.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/sampling/Slicer.h"
#include "engine/Engine.h"
#include "song/compiler/RecipeGraph.h"
#include "song/nativejob/SongNativeAudioJob.h"

#include <cstdio>
#include <cstdlib>

using namespace kalvo;

namespace
{
// Writes a noise file, loads it into a Slicer and packs the Slicer's state and a modulation matrix
// into a recipe, while a context carries the tempo, the endpoint and the notes. A job prepared
// from these is rendered up to three times, and the fastest run gives the speed. Everything
// written goes under one temporary folder, which is removed at the end.
constexpr double rate = 48000.0;
constexpr double beats = 256.0;
constexpr double tempo = 120.0;
constexpr double goal = 20.0;
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    bench::pinToCurrentCore();
    const auto folder = juce::File::createTempFile ("kalvo_native_job_bench");
    // createTempFile only picks an unused name, so the folder itself has to be made.
    folder.createDirectory();
    // The take goes to a store of the benchmark's own, never the user's.
    setenv (SampleStateIO::storeFolderVariable, folder.getChildFile ("store").getFullPathName().toRawUTF8(), 1);

    engine::Engine engine (std::make_unique<bench::TemporaryStorage>(), std::make_unique<engine::UIBehaviour>());
    engine.getPluginManager().createBuiltInType<SlicerPlugin>();

    const auto file = folder.getChildFile ("noise.wav");
    {
        // The writer must be destroyed at the end of this block: that completes the WAV header and
        // closes the file before the Slicer loads it.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), rate, 2, 24, {}, 0));
        // 96,000 frames are two seconds, or four beats at 120 BPM.
        const auto noise = bench::whiteNoise (2, 96000, 0.5f);
        writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples());
    }

    Slicer slicer;
    slicer.tempFolder = folder.getChildFile ("waves");
    slicer.loadAudioFile (file);
    // Markers 12,000 frames apart cut the file into eight slices of a quarter second each.
    slicer.setSliceMarkers ({ 0, 12000, 24000, 36000, 48000, 60000, 72000, 84000 });

    song::SongRecipe recipe;
    recipe.lengthBeats = beats;
    juce::ValueTree nodes (song::RecipeGraph::nodes);
    nodes.appendChild (slicer.saveState(), nullptr);
    recipe.graph.appendChild (nodes, nullptr);
    {
        // This matrix exists only to be saved: the recipe keeps its tree, taken after the route is
        // added so that the route is in it.
        ModulationMatrix matrix;
        auto* lfo = matrix.addLFOSource ("LFO");
        const auto target = slicer.getId().toString() + ":gain";
        matrix.registerTarget (std::make_shared<ModTarget> (target, "Gain", 0.0f, 2.0f, 1.0f));
        matrix.addRoute (lfo->id, target, 0.3f);
        recipe.graph.appendChild (matrix.toValueTree(), nullptr);
    }

    song::SongCompileContext context;
    // Has to be the id of the Slicer whose state went into the graph.
    context.endpointNodeId = slicer.getId();
    context.tempo = tempo;
    auto notes = std::make_shared<song::PerformanceRevision>();
    notes->lengthBeats = beats;

    // Four notes a beat make 1,024, over eight pitches. Note 9 is pitch 49, on at beat 2.25 and
    // off at 2.45, before the next one starts, so the events are added in time order.
    for (int i = 0; i < (int) beats * 4; ++i)
    {
        notes->events.push_back ({ i * 0.25, juce::MidiMessage::noteOn (1, 48 + i % 8, (juce::uint8) 100) });
        notes->events.push_back ({ i * 0.25 + 0.2, juce::MidiMessage::noteOff (1, 48 + i % 8) });
    }

    context.lockedPerformance = notes;
    const auto takeSeconds = beats * 60.0 / tempo;
    // Start above any real time, so the first run replaces them.
    double bestCpu = 1.0e9, bestWall = 1.0e9;

    for (int run = 0; run < 3; ++run)
    {
        // Each run prepares a fresh job, outside the timed part.
        auto job = song::SongNativeAudioJob::prepare (engine, recipe, context, folder.getChildFile ("song"), rate);

        if (job->getError().isNotEmpty())
        {
            std::printf ("the job was refused: %s\n", job->getError().toRawUTF8());
            break;
        }

        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        const auto cpuStart = bench::threadCpuSeconds();
        const auto result = job->render (nullptr);
        // Counts only work done on this thread; time spent waiting shows in the wall figure alone.
        bestCpu = std::min (bestCpu, bench::threadCpuSeconds() - cpuStart);
        bestWall = std::min (bestWall, (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0);

        if (result.kind != song::SongCompileResult::success)
            std::printf ("the render failed: %s\n", result.message.toRawUTF8());
    }

    std::printf ("native audio job, %.0f s Slicer take: %.1fx real time by CPU (%.1fx by wall clock; goal >= %.0fx)\n",
                 takeSeconds, takeSeconds / bestCpu, takeSeconds / bestWall, goal);
    folder.deleteRecursively();
    return 0;
}
