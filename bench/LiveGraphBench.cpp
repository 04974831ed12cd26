// Live playback of a large generative graph: N Patterns (512, or the first
// argument), each into its own FourOsc node, all into the Mixer, played in real
// time on the audio device (the JACK dummy server of scripts/start-jack.sh: source
// build/jack.env first) with the clock on its own thread, for S seconds (20, or
// the second argument) at each number of render threads (--threads 1,8: the
// engine's default from the cores when not given). Prints for each count the
// engine's device callback time per block by the wall clock (median, 99th
// percentile, longest) beside the block's duration, the device's xruns, late
// live MIDI, and the resident memory at the start, at the end and at most.
// Goal for 512 Patterns at 256-sample blocks: the 99th percentile below the
// block's duration. With "--edits R" a pair is added or removed R times a second
// while it plays (each a new playback graph); the soak of 128 Patterns with
// graph edits twice a second on 8 threads for 15 minutes:
//   kalvo_livegraph_bench 128 900 --threads 8 --edits 2
// Usage: kalvo_livegraph_bench [patterns [seconds]] [--threads a,b] [--edits R]
#include "composition/plugins/MixerNode.h"
#include "engine/graph/RenderThreadPool.h"

#include "BenchProject.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace
{
struct Options
{
    int pairs = 512;
    double seconds = 20.0;
    std::vector<int> threadCounts;
    double editsPerSecond = 0.0;
};

Options parse (int argc, char** argv)
{
    Options o;
    std::vector<juce::String> positional;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--threads" && i + 1 < argc)
        {
            for (const auto& item : juce::StringArray::fromTokens (argv[++i], ",", ""))
                if (item.getIntValue() > 0)
                    o.threadCounts.push_back (item.getIntValue());
        }
        else if (arg == "--edits" && i + 1 < argc)
        {
            o.editsPerSecond = juce::jlimit (0.0, 50.0, std::atof (argv[++i]));
        }
        else
        {
            positional.push_back (arg);
        }
    }

    if (positional.size() > 0)
        o.pairs = juce::jlimit (1, 2048, positional[0].getIntValue());
    if (positional.size() > 1)
        o.seconds = juce::jlimit (1.0, 7200.0, positional[1].getDoubleValue());

    return o;
}

double residentMegabytes()
{
    const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), " ", "");
    return fields.size() > 1 ? fields[1].getLargeIntValue() * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0) : 0.0;
}

/** A Pattern into a FourOsc node into the Mixer; false when the synth could not be made. */
bool addPair (kalvo::KalvoProject& project, kalvo::CompositionNode* mixer, int voice,
              std::vector<kalvo::CompositionNode*>* added = nullptr)
{
    auto* pattern = project.addNode (kalvo::bench::makeSixteenthsPattern (voice));
    auto* synth = kalvo::bench::addQuadrel (project, voice);

    if (synth == nullptr)
        return false;

    project.connectNodes (pattern, 0, synth, 0);
    project.connectNodes (synth, 0, mixer, voice % kalvo::MixerNode::maxChannels);

    if (added != nullptr)
        added->insert (added->end(), { pattern, synth });

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    auto options = parse (argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;

    kalvo::bench::BenchEngine benchEngine;
    auto& engine = benchEngine.engine;
    auto& devices = engine.getDeviceManager();
    auto& pool = engine.getRenderThreadPool();

    if (options.threadCounts.empty())
        options.threadCounts = { pool.getNumThreads() };

    if (auto error = devices.initialise(); error.isNotEmpty() || devices.getCurrentAudioDevice() == nullptr)
    {
        std::printf ("no audio device (%s): start scripts/start-jack.sh and source build/jack.env\n",
                     error.toRawUTF8());
        return 1;
    }

    auto* device = devices.getCurrentAudioDevice();
    const auto sampleRate = devices.getSampleRate();
    const auto blockSize = devices.getBlockSize();
    const auto blockMicroseconds = 1.0e6 * blockSize / sampleRate;

    kalvo::KalvoProject project (engine);
    project.setTempo (120.0);
    auto* mixer = project.addNode (std::make_unique<kalvo::MixerNode>());

    for (int voice = 0; voice < options.pairs; ++voice)
    {
        if (! addPair (project, mixer, voice))
        {
            std::printf ("could not create a FourOsc node\n");
            return 1;
        }
    }

    project.ensureMasterTrack();
    project.getEdit()->getTransport().ensureContextAllocated (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);

    std::printf ("%d Patterns into %d FourOsc nodes into the Mixer, live on %s at %.0f Hz, %d-sample blocks "
                 "(%.0f us each); %d cores; graph edits: %.1f a second\n",
                 options.pairs, options.pairs, devices.deviceManager.getCurrentAudioDeviceType().toRawUTF8(),
                 sampleRate, blockSize, blockMicroseconds, juce::SystemStats::getNumCpus(), options.editsPerSecond);

    for (auto threads : options.threadCounts)
    {
        pool.setNumThreads (threads);
        std::printf ("\n%d render threads, %.0f s; load average at the start: %s\n", pool.getNumThreads(),
                     options.seconds, kalvo::bench::loadAverage().toRawUTF8());

        project.play();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000); // voices and caches settle

        auto& durations = devices.getCallbackDurations();
        durations.reset();
        const auto xrunsBefore = device->getXRunCount();
        const auto startMs = juce::Time::getMillisecondCounterHiRes();
        const auto residentAtStart = residentMegabytes();
        auto residentMost = residentAtStart;
        std::vector<kalvo::CompositionNode*> edited;
        int edits = 0, nextVoice = options.pairs;
        auto nextEditMs = options.editsPerSecond > 0.0 ? startMs + 1000.0 / options.editsPerSecond : 1.0e300;
        auto nextReportMs = startMs + 60000.0;

        for (;;)
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (now - startMs >= options.seconds * 1000.0)
                break;

            if (now >= nextEditMs)
            {
                // Add a pair, or take the one added before away again: the graph is built anew each time.
                if (edited.empty())
                {
                    addPair (project, mixer, nextVoice++, &edited);
                }
                else
                {
                    for (auto* node : edited)
                        project.removeNode (node);

                    edited.clear();
                }

                ++edits;
                nextEditMs += 1000.0 / options.editsPerSecond;
            }

            if (now >= nextReportMs)
            {
                std::printf ("  %.0f s: %lld blocks, 99th percentile %.0f us, longest %.0f us, xruns %d, resident "
                             "%.1f MB\n",
                             (now - startMs) / 1000.0, (long long) durations.getNumCallbacks(),
                             durations.getPercentileMicroseconds (0.99), durations.getLongestMicroseconds(),
                             device->getXRunCount() - xrunsBefore, residentMegabytes());
                std::fflush (stdout);
                nextReportMs += 60000.0;
            }

            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            residentMost = std::max (residentMost, residentMegabytes());
        }

        const auto xruns = device->getXRunCount() - xrunsBefore;
        const auto blocks = durations.getNumCallbacks();
        const auto median = durations.getPercentileMicroseconds (0.5);
        const auto p99 = durations.getPercentileMicroseconds (0.99);
        const auto longest = durations.getLongestMicroseconds();
        project.stop();

        for (auto* node : edited)
            project.removeNode (node);

        edited.clear();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

        int late = 0;
        for (auto* track : project.getEdit()->getAudioTracks())
            late += track->getNumLateLiveMidiMessages();

        std::printf ("%d render threads: %lld blocks, callback median %.0f us, 99th percentile %.0f us (%.2f of the "
                     "block), longest %.0f us (%.2f); xruns %d; graph edits %d; late live MIDI so far %d\n",
                     pool.getNumThreads(), (long long) blocks, median, p99, p99 / blockMicroseconds, longest,
                     longest / blockMicroseconds, xruns, edits, late);
        std::printf ("resident memory: %.1f MB at the start, %.1f MB at the end, %.1f MB at most; load average at "
                     "the end: %s\n",
                     residentAtStart, residentMegabytes(), residentMost, kalvo::bench::loadAverage().toRawUTF8());
        std::fflush (stdout);
    }

    devices.closeDevices();
    return 0;
}
