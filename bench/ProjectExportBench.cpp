// Audio export of a project of N tracks (64, or the first argument): N Patterns,
// each into its own FourOsc node, all into the Mixer, exported from bar 1 for
// 30 s (or the second argument) at 48 kHz to a 24-bit WAV, as "Export Audio..."
// does it. The export runs three times at each number of render threads (1, 8
// and the engine's default from the machine's cores, or the list after
// --threads), in this one process, so every count meets the same machine; each
// is printed as a multiple of real time by the wall clock (the one-thread runs
// also by this thread's CPU time), with the speed-up over one thread beside it.
// Each count exports a project of its own, built alike.
// Goals for 64 tracks: at least 20x real time with the machine's cores, and at
// least 0.8 of a linear speed-up from 1 to 8 threads. A hash of each count's
// first file follows: every count writes the same file, and a change made for
// speed alone keeps it.
//   kalvo_projectexport_bench [tracks [seconds]] [--threads 1,8,14]
#include "composition/plugins/MixerNode.h"
#include "engine/graph/RenderThreadPool.h"
#include "core/recording/ProjectAudioExport.h"

#include "BenchProject.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
/** Takes "--threads a,b,c" out of the arguments; the counts in their order, or none. */
std::vector<int> takeThreadCounts (std::vector<char*>& arguments)
{
    std::vector<int> counts;

    for (size_t i = 1; i + 1 < arguments.size(); ++i)
    {
        if (juce::String (arguments[i]) != "--threads")
            continue;

        for (const auto& item : juce::StringArray::fromTokens (arguments[i + 1], ",", ""))
            if (item.getIntValue() > 0)
                counts.push_back (item.getIntValue());

        arguments.erase (arguments.begin() + (long) i, arguments.begin() + (long) i + 2);
        break;
    }

    return counts;
}
} // namespace

int main (int argcGiven, char** argvGiven)
{
    std::vector<char*> arguments (argvGiven, argvGiven + argcGiven);
    auto threadCounts = takeThreadCounts (arguments);
    const auto argc = (int) arguments.size();
    const auto numTracks = argc > 1 ? juce::jlimit (1, 1024, std::atoi (arguments[1])) : 64;
    const auto seconds = argc > 2 ? juce::jlimit (1.0, 3600.0, std::atof (arguments[2])) : 30.0;

    juce::ScopedJuceInitialiser_GUI juce;
    kalvo::bench::BenchEngine benchEngine;
    auto& pool = benchEngine.engine.getRenderThreadPool();
    const auto machineThreads = pool.getNumThreads();

    if (threadCounts.empty())
    {
        threadCounts = { 1, 8, machineThreads };
        std::sort (threadCounts.begin(), threadCounts.end());
        threadCounts.erase (std::unique (threadCounts.begin(), threadCounts.end()), threadCounts.end());
    }

    // A project of its own for each thread count: a synth's noise goes on from where the last export
    // left it, so only first exports of equal projects can write equal files.
    const auto makeProject = [&]() -> std::unique_ptr<kalvo::KalvoProject>
    {
        auto project = std::make_unique<kalvo::KalvoProject> (benchEngine.engine, kalvo::bench::manualClock());
        project->setTempo (120.0);
        auto* mixer = project->addNode (std::make_unique<kalvo::MixerNode>());

        for (int track = 0; track < numTracks; ++track)
        {
            auto* pattern = project->addNode (kalvo::bench::makeSixteenthsPattern (track));
            auto* synth = kalvo::bench::addQuadrel (*project, track);

            if (synth == nullptr)
                return nullptr;

            project->connectNodes (pattern, 0, synth, 0);
            project->connectNodes (synth, 0, mixer, track % kalvo::MixerNode::maxChannels);
        }

        return project;
    };

    std::printf ("%d tracks (Pattern -> FourOsc -> Mixer), %.0f s at 48 kHz, 24-bit WAV; %d cores, engine default "
                 "%d render threads; load average at the start: %s\n",
                 numTracks, seconds, juce::SystemStats::getNumCpus(), machineThreads,
                 kalvo::bench::loadAverage().toRawUTF8());

    const auto folder = juce::File::createTempFile ("kalvo_export_bench");
    folder.createDirectory();

    struct Figures
    {
        int threads = 1;
        kalvo::bench::Spread wallSpeed, cpuSpeed;
        std::uint64_t hash = kalvo::bench::hashStart;
    };

    std::vector<Figures> results;

    for (auto threads : threadCounts)
    {
        auto project = makeProject();

        if (project == nullptr)
        {
            std::printf ("could not create a FourOsc node\n");
            folder.deleteRecursively();
            return 1;
        }

        pool.setNumThreads (threads);
        Figures figures;
        figures.threads = pool.getNumThreads();
        std::vector<double> wallSpeeds, cpuSpeeds;

        for (int run = 0; run < 3; ++run)
        {
            kalvo::AudioExportSettings settings;
            settings.target = folder.getChildFile ("export.wav");
            settings.lengthBeats = seconds * 2.0; // 120 BPM
            kalvo::ProjectAudioExport exportJob (*project, *project, *project, settings);

            const auto start = kalvo::bench::threadCpuSeconds();
            const auto wallStart = juce::Time::getMillisecondCounterHiRes();

            if (! exportJob.start() || ! exportJob.run())
            {
                std::printf ("export failed: %s\n", exportJob.getError().toRawUTF8());
                folder.deleteRecursively();
                return 1;
            }

            const auto cpu = kalvo::bench::threadCpuSeconds() - start;
            const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
            wallSpeeds.push_back (seconds / wall);
            cpuSpeeds.push_back (seconds / cpu);

            if (run == 0)
            {
                juce::MemoryBlock bytes;
                settings.target.loadFileAsData (bytes);

                for (size_t i = 0; i < bytes.getSize(); ++i)
                    figures.hash = (figures.hash ^ (std::uint8_t) bytes[i]) * 1099511628211ull;
            }

            std::printf ("%2d threads, run %d: %.2f s wall (%.2f s of this thread's CPU) for %.0f s of audio: %.1fx "
                         "real time, file %.1f MB\n",
                         figures.threads, run + 1, wall, cpu, seconds, seconds / wall,
                         (double) settings.target.getSize() / (1024.0 * 1024.0));
        }

        figures.wallSpeed = kalvo::bench::spreadOf (wallSpeeds);
        figures.cpuSpeed = kalvo::bench::spreadOf (cpuSpeeds);
        results.push_back (figures);
    }

    folder.deleteRecursively();

    const auto& one = results.front();
    bool sameFile = true;

    std::printf ("\nthreads  real time (min / median, wall clock)  speed-up over %d thread (of linear)  file\n",
                 one.threads);

    for (const auto& r : results)
    {
        const auto speedUp = r.wallSpeed.median / one.wallSpeed.median;
        sameFile = sameFile && r.hash == one.hash;
        std::printf ("%7d  %6.1fx / %6.1fx                      %5.2fx (%.2f)                       %016llx\n",
                     r.threads, r.wallSpeed.min, r.wallSpeed.median, speedUp,
                     speedUp / ((double) r.threads / one.threads), (unsigned long long) r.hash);
    }

    std::printf ("one thread by its CPU time: at least %.1fx, median %.1fx real time\n", one.cpuSpeed.min,
                 one.cpuSpeed.median);
    std::printf ("every thread count wrote the same file: %s\n", sameFile ? "yes" : "NO");
    std::printf (
        "goals for 64 tracks: at least 20x with the machine's %d threads, at least 0.8 of linear from 1 to 8\n",
        machineThreads);
    return sameFile ? 0 : 1;
}
