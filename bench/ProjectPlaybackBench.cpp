// A project of 32 Patterns, each into its own FourOsc node, all into the Mixer,
// played for 20 s at 120 BPM and rendered at 48 kHz in 10 ms blocks. The render
// drives the clock before each block, so each part is timed on its own. Prints
// the clock's cost per block of notes and the audio thread's cost per block, each
// as a fraction of the real time they stand for.
#include "composition/plugins/MixerNode.h"
#include "composition/patterns/Pattern.h"
#include "core/project/KalvoProject.h"
#include "engine/Renderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
constexpr int numVoices = 32;
constexpr double seconds = 20.0;
constexpr double sampleRate = 48000.0;
constexpr int blockMs = 10;
constexpr int blockSize = 480;

struct BenchStorage : public kalvo::engine::PropertyStorage
{
    BenchStorage() : PropertyStorage ("KalvoBench"), folder (juce::File::createTempFile ("kalvo_project_bench"))
    {
        folder.createDirectory();
    }

    ~BenchStorage() override { folder.deleteRecursively(); }
    juce::File getAppPrefsFolder() override { return folder; }
    juce::File folder;
};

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

double nowSeconds()
{
    using namespace std::chrono;
    return duration<double> (steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<kalvo::Pattern> makePattern (int voice)
{
    auto pattern = std::make_unique<kalvo::Pattern>();
    pattern->clearNotes();

    for (int step = 0; step < 16; ++step)
    {
        kalvo::Note note;
        note.start = step * 0.25;
        note.duration = 0.2;
        note.pitch = 36 + (voice * 7 + step * 5) % 48;
        note.velocity = 0.7f;
        pattern->addNote (note);
    }

    return pattern;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    kalvo::engine::Engine engine (std::make_unique<BenchStorage>(), std::make_unique<kalvo::engine::UIBehaviour>());

    auto nowMs = std::make_shared<std::atomic<juce::int64>> (1000);
    kalvo::KalvoProject::ClockOptions options;
    options.mode = kalvo::PolyrhythmClock::TimerMode::manual;
    options.timeSource = [nowMs] { return nowMs->load(); };
    kalvo::KalvoProject project (engine, options);

    auto* mixer = project.addNode (std::make_unique<kalvo::MixerNode>());

    for (int voice = 0; voice < numVoices; ++voice)
    {
        auto* pattern = project.addNode (makePattern (voice));
        auto* synth = project.loadInternalPluginAsNode ("quadrel");

        if (synth == nullptr)
        {
            std::printf ("could not create a FourOsc node\n");
            return 1;
        }

        project.connectNodes (pattern, 0, synth, 0);
        project.connectNodes (synth, 0, mixer, voice % kalvo::MixerNode::maxChannels);
    }

    project.startPlayback();

    kalvo::engine::Renderer::Parameters params;
    params.sampleRate = sampleRate;
    params.blockSize = blockSize;
    params.time = { 0.0, seconds };

    std::vector<double> clockTimes, blockTimes;
    clockTimes.reserve ((size_t) (seconds * 1000.0 / blockMs) + 16);
    blockTimes.reserve ((size_t) (seconds * 1000.0 / blockMs) + 16);
    auto blockStart = nowSeconds();

    // The render drives the clock: before each block, up to the beat the block ends at.
    params.beforeBlock = [&] (juce::Range<double> block)
    {
        const auto t0 = nowSeconds();
        project.advanceClockForRender (block.getEnd());
        clockTimes.push_back (nowSeconds() - t0);
        blockStart = nowSeconds();
    };

    const auto error = kalvo::engine::Renderer::render (*project.getEdit(), params,
                                                        [&] (const juce::AudioBuffer<float>&, int)
                                                        {
                                                            blockTimes.push_back (nowSeconds() - blockStart);
                                                            return true;
                                                        });

    project.stopPlayback();

    if (error.isNotEmpty())
    {
        std::printf ("render failed: %s\n", error.toRawUTF8());
        return 1;
    }

    std::printf ("%d Patterns into %d FourOsc nodes into the Mixer, %.0f s at %.0f Hz, %d-sample blocks\n", numVoices,
                 numVoices, seconds, sampleRate, blockSize);
    printLoad ("clock, per 10 ms of notes (1 ms steps)", clockTimes, blockMs / 1000.0);
    printLoad ("audio thread, per 10 ms block", blockTimes, blockSize / sampleRate);
    return 0;
}
