// A project of N Patterns (32, or the first argument), each into its own FourOsc
// node, all into the Mixer, played for 20 s at 120 BPM and rendered at 48 kHz in
// 10 ms blocks. Before each block the clock advances to the block's end on a thread
// of its own, as the application's clock thread runs it beside the audio thread, and
// the render waits for it, so every block gets the same notes as with one thread.
// Each part is timed on its own, in its thread's CPU time, the render pinned to the
// core it starts on and the clock to another core of the affinity mask, or the fourth
// argument, or, if the mask has no other, let run on any other core; with "inthread" as the third argument the render steps the clock itself
// in its own thread, as before, and the clock's caches are the render's. Prints the
// time building the project, one more edit and a load of it take (the three pairs
// added to time the edit are removed before playing), then the clock's cost per block
// of notes (between the blocks, and on its own for as long again) and the audio
// thread's cost per block, each as a fraction of the real time they stand for, and a
// hash of the rendered samples (a change made for speed alone keeps it).
// With "clock" as the third argument only the clock on its own runs (no load, no
// render): for profiling the clock at sizes whose render would take minutes.
// With "--repeat N" anywhere among the arguments the render runs N times in this process
// (the figures above are the first's) and the audio thread's mean load of each is
// summed up as least and median: single runs on a shared machine spread too far to
// show a change of a few percent. The hash is the first render's: the synths' noise
// goes on where the last render left it, so later renders do not sound the same.
// With "--threads 1,8" the render runs once at each number of render threads, in
// that order, each block timed by the wall clock (the render's helpers work on other
// cores), and the audio thread's lines are printed for each, with each count's 99th
// percentile beside the first's (goal for 128 Patterns: 8 threads under a third of 1).
//   kalvo_projectplayback_bench [--repeat N] [--threads a,b] [patterns [seconds [thread|inthread|clock [clockCore]]]]
#include "composition/plugins/MixerNode.h"
#include "engine/graph/RenderThreadPool.h"
#include "composition/patterns/Pattern.h"
#include "engine/Renderer.h"

#include "BenchProject.h"
#include "LockStepClock.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace
{
int numVoices = 32;
double seconds = 20.0;
bool clockOnly = false;
bool clockInRenderThread = false;
int clockCore = -1;
int renders = 1;
std::vector<int> threadCounts; // render threads of each render; empty: the engine's own, CPU-timed blocks
constexpr double sampleRate = 48000.0;
constexpr int blockMs = 10;
constexpr int blockSize = 480;

/** Mean, 99th percentile and worst of the times, as fractions of the real time they stand for. */
void printLoad (const char* what, std::vector<double> times, double realSeconds)
{
    if (times.empty())
        return;

    double sum = 0.0;

    for (auto t : times)
        sum += t;

    std::sort (times.begin(), times.end());
    const auto p99 = times[(size_t) ((double) (times.size() - 1) * 0.99)];

    std::printf ("%s: mean %.1f us (load %.4f), 99th percentile %.4f, worst %.4f of real time\n", what,
                 1.0e6 * sum / (double) times.size(), sum / (double) times.size() / realSeconds, p99 / realSeconds,
                 times.back() / realSeconds);
}

double nowSeconds() { return kalvo::bench::threadCpuSeconds(); }

double wallSeconds() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

double meanOf (const std::vector<double>& times)
{
    double sum = 0.0;

    for (auto t : times)
        sum += t;

    return times.empty() ? 0.0 : sum / (double) times.size();
}

/** Takes "--repeat N" and "--threads a,b" out of the arguments, leaving the others in their order. */
std::vector<char*> takeOptions (int argc, char** argv)
{
    std::vector<char*> rest;

    for (int i = 0; i < argc; ++i)
    {
        if (i > 0 && juce::String (argv[i]) == "--repeat" && i + 1 < argc)
        {
            renders = juce::jlimit (1, 100, std::atoi (argv[++i]));
        }
        else if (i > 0 && juce::String (argv[i]) == "--threads" && i + 1 < argc)
        {
            for (const auto& item : juce::StringArray::fromTokens (argv[++i], ",", ""))
                if (item.getIntValue() > 0)
                    threadCounts.push_back (item.getIntValue());
        }
        else
        {
            rest.push_back (argv[i]);
        }
    }

    if (! threadCounts.empty())
        renders = (int) threadCounts.size();

    return rest;
}

} // namespace

int main (int argcGiven, char** argvGiven)
{
    auto arguments = takeOptions (argcGiven, argvGiven);
    const int argc = (int) arguments.size();
    char** argv = arguments.data();

    if (argc > 1)
        numVoices = juce::jlimit (1, 1024, std::atoi (argv[1]));
    if (argc > 2)
        seconds = juce::jlimit (1.0, 600.0, std::atof (argv[2]));
    if (argc > 3)
    {
        clockOnly = juce::String (argv[3]) == "clock";
        clockInRenderThread = juce::String (argv[3]) == "inthread";
    }

    cpu_set_t allowedCores;
    CPU_ZERO (&allowedCores);
    pthread_getaffinity_np (pthread_self(), sizeof (allowedCores), &allowedCores);

    juce::ScopedJuceInitialiser_GUI juce;
    // Render threads run beside this one: only a render on this thread alone is pinned to its core.
    if (threadCounts.empty())
        kalvo::bench::pinToCurrentCore();
    clockCore =
        argc > 4 ? std::atoi (argv[4]) : kalvo::bench::LockStepClock::otherAllowedCore (allowedCores, sched_getcpu());

    kalvo::bench::BenchEngine benchEngine;
    auto& engine = benchEngine.engine;

    if (threadCounts.empty())
        engine.getRenderThreadPool().setNumThreads (1);
    const auto options = kalvo::bench::manualClock();
    kalvo::KalvoProject project (engine, options);

    const auto buildStart = nowSeconds();
    const auto buildWallStart = juce::Time::getMillisecondCounterHiRes();
    auto* mixer = project.addNode (std::make_unique<kalvo::MixerNode>());

    // One pair more: the cost of each step of an edit in a project of this size.
    struct StepTimes
    {
        double addPattern = 0.0, addSynth = 0.0, connectIntoSynth = 0.0, connectIntoMixer = 0.0;
    };


    // The nodes of the pairs added to time the steps: removed before the render, which
    // plays the project of the size asked for.
    std::vector<kalvo::CompositionNode*> extraNodes;

    const auto addPair = [&] (int voice, StepTimes& times)
    {
        auto t = nowSeconds();
        auto* pattern = project.addNode (kalvo::bench::makeSixteenthsPattern (voice));
        times.addPattern = nowSeconds() - t;

        t = nowSeconds();
        auto* synth = kalvo::bench::addQuadrel (project, voice);
        times.addSynth = nowSeconds() - t;

        if (synth == nullptr)
            return false;

        if (voice >= numVoices)
            extraNodes.insert (extraNodes.end(), { pattern, synth });

        t = nowSeconds();
        project.connectNodes (pattern, 0, synth, 0);
        times.connectIntoSynth = nowSeconds() - t;


        t = nowSeconds();
        project.connectNodes (synth, 0, mixer, voice % kalvo::MixerNode::maxChannels);
        times.connectIntoMixer = nowSeconds() - t;
        return true;
    };

    StepTimes times;

    for (int voice = 0; voice < numVoices; ++voice)
    {
        if (! addPair (voice, times))
        {
            std::printf ("could not create a FourOsc node\n");
            return 1;
        }
    }

    std::printf ("building the project: %.3f s (CPU), %.3f s (wall)\n", nowSeconds() - buildStart,
                 (juce::Time::getMillisecondCounterHiRes() - buildWallStart) / 1000.0);

    // The median of three more pairs, each step on its own.
    std::vector<StepTimes> more (3);

    for (int i = 0; i < 3; ++i)
        addPair (numVoices + i, more[(size_t) i]);

    const auto medianOf = [&more] (double StepTimes::*member)
    {
        std::vector<double> values;
        for (const auto& m : more)
            values.push_back (1000.0 * (m.*member));
        return kalvo::bench::spreadOf (values).median;
    };

    std::printf ("then one more pair (median of 3, goal under 20 ms each): add a Pattern %.2f ms, add a FourOsc %.2f "
                 "ms, connect them %.2f ms, connect the FourOsc to the Mixer %.2f ms\n",
                 medianOf (&StepTimes::addPattern), medianOf (&StepTimes::addSynth),
                 medianOf (&StepTimes::connectIntoSynth), medianOf (&StepTimes::connectIntoMixer));

    // Saved and loaded into a second project: a load of a project of this size (goal for
    // 256 nodes: under 1 s).
    if (! clockOnly)
    {
        const auto file = juce::File::createTempFile ("kalvo_playback_bench.klv");
        juce::String failure;
        project.saveToFile (file, &failure);
        kalvo::KalvoProject loaded (engine, options);
        const auto t = nowSeconds();
        const auto wall = juce::Time::getMillisecondCounterHiRes();

        if (loaded.loadFromFile (file, &failure))
            loaded.reconnectNodesAfterLoad();

        std::printf ("loading the saved project (%d nodes): %.3f s (CPU), %.3f s (wall)%s\n",
                     (int) loaded.getNodes().size(), nowSeconds() - t,
                     (juce::Time::getMillisecondCounterHiRes() - wall) / 1000.0,
                     failure.isEmpty() ? "" : failure.toRawUTF8());
        file.deleteFile();
    }

    for (auto* node : extraNodes)
        project.removeNode (node);

    kalvo::engine::Renderer::Parameters params;
    params.sampleRate = sampleRate;
    params.blockSize = blockSize;
    params.time = { 0.0, seconds };

    // The first render's figures, and the audio thread's mean load and blocks of every render.
    std::vector<double> clockTimes, blockTimes, renderLoads;
    std::vector<std::vector<double>> blockTimesOfRender;
    auto& pool = engine.getRenderThreadPool();
    const auto blockClock = threadCounts.empty() ? &nowSeconds : &wallSeconds;
    auto renderHash = kalvo::bench::hashStart;
    juce::String error;

    for (int render = 0; render < (clockOnly ? 1 : renders) && error.isEmpty(); ++render)
    {
        // Each render plays the project from its start, as the first does.
        if (render > 0)
            project.stopPlayback();

        if (! threadCounts.empty())
            pool.setNumThreads (threadCounts[(size_t) render]);

        project.startPlayback();

        std::vector<double> clocks, blocks;
        auto hash = kalvo::bench::hashStart;
        clocks.reserve ((size_t) (seconds * 1000.0 / blockMs) + 16);
        blocks.reserve ((size_t) (seconds * 1000.0 / blockMs) + 16);
        auto blockStart = blockClock();

        // Before each block the clock advances up to the beat the block ends at, on its own
        // thread unless asked to run in this one.
        std::unique_ptr<kalvo::bench::LockStepClock> clockThread;

        if (! clockInRenderThread && ! clockOnly)
            clockThread = std::make_unique<kalvo::bench::LockStepClock> (
                [&project] (double editSeconds) { project.advanceClockForRender (editSeconds); }, clockCore,
                sched_getcpu());

        params.beforeBlock = [&] (juce::Range<double> block)
        {
            if (clockThread != nullptr)
            {
                clocks.push_back (clockThread->advanceTo (block.getEnd()));
            }
            else
            {
                const auto t0 = nowSeconds();
                project.advanceClockForRender (block.getEnd());
                clocks.push_back (nowSeconds() - t0);
            }

            blockStart = blockClock();
        };

        if (! clockOnly)
            error = kalvo::engine::Renderer::render (*project.getEdit(), params,
                                                     [&] (const juce::AudioBuffer<float>& rendered, int n)
                                                     {
                                                         blocks.push_back (blockClock() - blockStart);
                                                         kalvo::bench::hashSamples (hash, rendered, n);
                                                         return true;
                                                     });

        clockThread.reset();
        renderLoads.push_back (meanOf (blocks) / (blockSize / sampleRate));
        blockTimesOfRender.push_back (blocks);

        if (render == 0)
        {
            clockTimes = std::move (clocks);
            blockTimes = std::move (blocks);
            renderHash = hash;
        }
    }

    // The clock on its own for as long again, as its own thread runs it in the application
    // (beside the render above, the audio of every block empties its caches).
    std::vector<double> clockAloneTimes;

    const auto aloneFrom = clockOnly ? 0.0 : seconds;

    for (double t = aloneFrom; t < aloneFrom + seconds; t += blockMs / 1000.0)
    {
        const auto t0 = nowSeconds();
        project.advanceClockForRender (t + blockMs / 1000.0);
        clockAloneTimes.push_back (nowSeconds() - t0);
    }

    project.stopPlayback();

    if (error.isNotEmpty())
    {
        std::printf ("render failed: %s\n", error.toRawUTF8());
        return 1;
    }

    std::printf ("%d Patterns into %d FourOsc nodes into the Mixer, %.0f s at %.0f Hz, %d-sample blocks\n", numVoices,
                 numVoices, seconds, sampleRate, blockSize);
    if (! clockOnly)
    {
        const auto where = clockInRenderThread ? juce::String ("in the render's thread")
                           : clockCore >= 0    ? "on a thread of its own, core " + juce::String (clockCore)
                                               : juce::String ("on a thread of its own, on any core but the render's");
        std::printf ("clock %s\n", where.toRawUTF8());
    }

    printLoad ("clock, per 10 ms of notes (1 ms steps), between blocks", clockTimes, blockMs / 1000.0);
    printLoad ("clock on its own (goal for 512 Patterns: under 0.05)", clockAloneTimes, blockMs / 1000.0);

    // On a loaded machine the quietest seconds say more than the mean.
    {
        constexpr size_t blocksPerSecond = 1000 / blockMs;
        std::vector<double> secondLoads;

        for (size_t first = 0; first + blocksPerSecond <= clockAloneTimes.size(); first += blocksPerSecond)
        {
            double sum = 0.0;

            for (size_t i = first; i < first + blocksPerSecond; ++i)
                sum += clockAloneTimes[i];

            secondLoads.push_back (sum);
        }

        const auto spread = kalvo::bench::spreadOf (secondLoads);
        std::printf ("clock on its own, each second's load: least %.4f, median %.4f\n", spread.min, spread.median);

        // Each second is about 1000 steps of 1 ms, each calling every node on the clock's lanes once.
        size_t clockNodes = 0;

        for (int lane = 0; lane < project.getClock().getNumLanes(); ++lane)
            clockNodes += project.getClock().getLane (lane).nodes.size();

        if (clockNodes > 0)
            std::printf ("clock on its own, per node step (%d nodes on the clock): least %.1f ns, median %.1f ns\n",
                         (int) clockNodes, spread.min * 1.0e6 / (double) clockNodes,
                         spread.median * 1.0e6 / (double) clockNodes);
    }

    if (! clockOnly)
    {
        printLoad ("audio thread, per 10 ms block", blockTimes, blockSize / sampleRate);

        if (! threadCounts.empty())
        {
            const auto firstP99 = kalvo::bench::percentile (blockTimesOfRender.front(), 0.99);

            for (size_t r = 0; r < blockTimesOfRender.size(); ++r)
            {
                const auto p99 = kalvo::bench::percentile (blockTimesOfRender[r], 0.99);
                std::printf ("%2d render threads, per 10 ms block by the wall clock: mean %.4f, 99th percentile %.4f "
                             "of real time (%.2f of the %d-thread figure)\n",
                             threadCounts[r], meanOf (blockTimesOfRender[r]) / (blockSize / sampleRate),
                             p99 / (blockSize / sampleRate), p99 / firstP99, threadCounts.front());
            }

            std::printf ("load average at the end: %s\n", kalvo::bench::loadAverage().toRawUTF8());
        }
        else if (renders > 1)
        {
            const auto spread = kalvo::bench::spreadOf (renderLoads);
            std::printf ("audio thread, mean load of each of %d renders: least %.4f, median %.4f\n", renders,
                         spread.min, spread.median);
        }

        std::printf ("render hash %016llx\n", (unsigned long long) renderHash);
    }
    return 0;
}
