// Audio export of a project of N tracks (64, or the first argument): N Patterns,
// each into its own FourOsc node, all into the Mixer, exported from bar 1 for
// 30 s (or the second argument) at 48 kHz to a 24-bit WAV, as "Export Audio..."
// does it. Prints the export's speed as a multiple of real time, in this thread's
// CPU time pinned to one core (goal for 64 tracks: at least 20x), three runs.
// A hash of the first run's file follows: a change made for speed alone keeps it.
//   kalvo_projectexport_bench [tracks [seconds]]
#include "composition/plugins/MixerNode.h"
#include "core/recording/ProjectAudioExport.h"

#include "BenchProject.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main (int argc, char** argv)
{
    const auto numTracks = argc > 1 ? juce::jlimit (1, 1024, std::atoi (argv[1])) : 64;
    const auto seconds = argc > 2 ? juce::jlimit (1.0, 3600.0, std::atof (argv[2])) : 30.0;

    juce::ScopedJuceInitialiser_GUI juce;
    kalvo::bench::pinToCurrentCore();

    kalvo::bench::BenchEngine benchEngine;
    kalvo::KalvoProject project (benchEngine.engine, kalvo::bench::manualClock());
    project.setTempo (120.0);
    auto* mixer = project.addNode (std::make_unique<kalvo::MixerNode>());

    for (int track = 0; track < numTracks; ++track)
    {
        auto* pattern = project.addNode (kalvo::bench::makeSixteenthsPattern (track));
        auto* synth = kalvo::bench::addQuadrel (project, track);

        if (synth == nullptr)
        {
            std::printf ("could not create a FourOsc node\n");
            return 1;
        }

        project.connectNodes (pattern, 0, synth, 0);
        project.connectNodes (synth, 0, mixer, track % kalvo::MixerNode::maxChannels);
    }

    const auto folder = juce::File::createTempFile ("kalvo_export_bench");
    folder.createDirectory();
    std::vector<double> speeds;
    std::uint64_t fileHash = 14695981039346656037ull;

    for (int run = 0; run < 3; ++run)
    {
        kalvo::AudioExportSettings settings;
        settings.target = folder.getChildFile ("export.wav");
        settings.lengthBeats = seconds * 2.0; // 120 BPM
        kalvo::ProjectAudioExport exportJob (project, project, project, settings);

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
        speeds.push_back (seconds / cpu);

        if (run == 0)
        {
            juce::MemoryBlock bytes;
            settings.target.loadFileAsData (bytes);

            for (size_t i = 0; i < bytes.getSize(); ++i)
                fileHash = (fileHash ^ (std::uint8_t) bytes[i]) * 1099511628211ull;
        }

        std::printf ("run %d: %.2f s of CPU (%.2f s wall) for %.0f s of audio: %.1fx real time, file %.1f MB\n",
                     run + 1, cpu, wall, seconds, seconds / cpu,
                     (double) settings.target.getSize() / (1024.0 * 1024.0));
    }

    folder.deleteRecursively();
    const auto spread = kalvo::bench::spreadOf (speeds);
    std::printf ("%d tracks (Pattern -> FourOsc -> Mixer), %.0f s at 48 kHz, 24-bit WAV: export at least %.1fx, "
                 "median %.1fx real time on one core (goal: at least 20x), file %016llx\n",
                 numTracks, seconds, spread.min, spread.median, (unsigned long long) fileHash);
    return 0;
}
