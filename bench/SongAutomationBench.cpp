// Song automation's two costs. On the audio thread: one plan of 1,000
// automated parameters (each a curved song lane, eight clip envelopes and a
// pre-rendered modulation stream) evaluated once per 256-sample block at
// 48 kHz; goal under 1 % of one core. On the message thread: preparing the
// plans of a 64-track song (64 synths on four Mixer nodes, a volume, pan and
// synth-level lane per track, a clip with a recipe lane per track) with the
// song parameter bridge: refreshing the registrations, then activating; goal
// under 50 ms. Printed: mean, 99th percentile and worst.
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "core/host/KalvoEngine.h"
#include "core/project/KalvoProject.h"
#include "song/playback/ParameterRuntimePlan.h"
#include "song/document/SongDocument.h"
#include "song/bridge/SongParameterBridge.h"
#include "song/parameters/SongParameterIds.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
// 20000 blocks of 256 samples are about 107 s of audio at 48 kHz.
constexpr int numParameters = 1000, blockSize = 256, blocksPerRun = 20000;
constexpr double sampleRate = 48000.0, tempoBpm = 120.0;
constexpr double evaluationGoalPercent = 1.0;
// numTracks has to be a multiple of tracksPerMixer: 64 / 16 gives four mixers. With 70 tracks the
// division would still give four, while track 64 would look for a fifth.
constexpr int numTracks = 64, tracksPerMixer = 16, activationRuns = 20;
constexpr double preparationGoalMs = 50.0;

// Wall clock from a source that never runs backwards. Its starting point is arbitrary, so only
// differences between two calls mean anything.
double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
}

/** The calling thread's own CPU time: what the work costs, without the time a loaded machine takes it away. */
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

// figuresOf fills these by position, in milliseconds.
struct Figures
{
    double mean = 0.0, p99 = 0.0, worst = 0.0;
};

// Takes a copy because it sorts, so the caller's order is kept. The list must not be empty. The
// percentile is the element at the truncated index: for the 20 activation runs that is 19, the
// last one, so p99 and worst are then the same number.
Figures figuresOf (std::vector<double> times)
{
    std::sort (times.begin(), times.end());
    double sum = 0.0;

    for (auto t : times)
        sum += t;

    return { sum / (double) times.size(), times[(size_t) ((double) times.size() * 0.99)], times.back() };
}

// Spreads the points evenly from 0 to length, in beats counted from the envelope's own start.
// Needs at least two points, since the spacing divides by points - 1. The values jump about within
// 0 to 1 (0.0, 0.7, 0.3, 1.0, 0.6 and so on), so hardly any segment is flat and cheap.
kalvo::song::AutomationEnvelope curvedEnvelope (double start, double length, int points, float bend)
{
    kalvo::song::AutomationEnvelope e;
    e.startBeat = start;
    e.lengthBeats = length;

    for (int i = 0; i < points; ++i)
        e.points.push_back ({ length * i / (points - 1), (float) ((i * 7) % 11) / 10.0f,
                              kalvo::song::AutomationInterpolation::curve, bend, 0.0f, 1.0f });

    return e;
}

// Builds one plan with all parameters, then plays it block by block on this thread. Everything up
// to prepareForPlayback is set-up and is not timed.
void benchEvaluation()
{
    using namespace kalvo::song;
    // Sized once, because atomics cannot be moved and the bindings keep references to the
    // elements. Declared before the plan, so it outlives the functions that write to it.
    std::vector<std::atomic<float>> outputs (numParameters);
    auto plan = std::make_shared<ParameterRuntimePlan>();

    // One stream shared by all targets: a point every 0.05 beat, 10001 in all, up to beat 500
    // where the playback loop wraps. It swings by 0.1 either way.
    auto stream = std::make_shared<DeterministicControlStream>();

    for (int i = 0; i <= 10000; ++i)
        stream->points.push_back ({ i * 0.05, 0.1f * (float) std::sin (i * 0.1) });

    for (int i = 0; i < numParameters; ++i)
    {
        SongParameterSpec spec;
        // A new id for each parameter keeps all the addresses distinct.
        spec.address = { juce::Uuid(), "p" + juce::String (i), juce::Uuid::null() };
        spec.range = { -60.0f, 6.0f };
        auto binding = std::make_shared<ParameterBinding> (spec);
        // Stores the result where it stays observable, so the evaluation has an effect. Relaxed
        // order is enough, as no other data depends on these values.
        binding->applyValue = [&out = outputs[(size_t) i]] (float v) { out.store (v, std::memory_order_relaxed); };

        AutomationTarget target;
        target.binding = binding;
        target.baseValue = -12.0f;
        // 512 beats reach past the wrap at beat 500, so the song lane has a value at every beat
        // that is played.
        target.songEnvelopes = { curvedEnvelope (0.0, 512.0, 64, 0.3f) };

        // Eight envelopes of 64 beats laid end to end from 0 to 512. One of them applies at any
        // beat played, and the plan has to find it among the eight.
        for (int c = 0; c < 8; ++c)
            target.clipEnvelopes.push_back (curvedEnvelope (c * 64.0, 64.0, 16, -0.2f));

        target.runtimeOverride = std::make_shared<RuntimeParameterOverride>();
        target.controlStream = stream;
        plan->targets.push_back (std::move (target));
    }

    // Done once, after the last target is added and before the first apply.
    plan->prepareForPlayback();
    const auto blockMs = blockSize / sampleRate * 1000.0;
    // At 120 BPM a block lasts 5.33 ms and moves on by about 0.0107 beat, so 20000 blocks cover
    // some 213 beats.
    const auto beatsPerBlock = blockSize / sampleRate * tempoBpm / 60.0;
    std::vector<double> times;
    // Room for every measurement up front, so that growing the vector does not add to the CPU time
    // of the loop.
    times.reserve (blocksPerRun);
    double beat = 0.0;
    const auto cpuStart = threadCpuMs();

    for (int block = 0; block < blocksPerRun; ++block)
    {
        const auto start = nowMs();
        plan->apply (beat);
        times.push_back (nowMs() - start);
        beat = std::fmod (beat + beatsPerBlock, 500.0);
    }

    // Averaged over the whole loop, so it includes the clock reads and the storing of times as
    // well as apply. That makes it slightly higher than the plan's own cost.
    const auto cpuPerBlockMs = (threadCpuMs() - cpuStart) / blocksPerRun;
    const auto f = figuresOf (times);
    // The share of the block's duration spent working: 53.3 us in a 5.33 ms block would be 1 %.
    // The verdict uses this CPU figure, while the wall-clock times show the spread between single
    // blocks.
    const auto percent = cpuPerBlockMs / blockMs * 100.0;
    std::printf ("evaluating %d parameters per %d-sample block: %.1f us of CPU time per block (%.3f %% of a core); "
                 "wall clock mean %.1f us, p99 %.1f us, worst %.1f us (goal < %.0f %%: %s)\n",
                 numParameters, blockSize, cpuPerBlockMs * 1000.0, percent, f.mean * 1000.0, f.p99 * 1000.0,
                 f.worst * 1000.0, evaluationGoalPercent, percent < evaluationGoalPercent ? "met" : "MISSED");
}

// Keeps the engine's preferences in a temporary folder that is created here and deleted when the
// engine lets go of its storage.
struct BenchStorage : public kalvo::engine::PropertyStorage
{
    BenchStorage() : PropertyStorage ("KalvoBench"), folder (juce::File::createTempFile ("kalvo_song_bench"))
    {
        folder.createDirectory();
    }

    ~BenchStorage() override { folder.deleteRecursively(); }
    juce::File getAppPrefsFolder() override { return folder; }
    juce::File folder;
};

// A lane with a single envelope of 32 curved points over 256 beats, the length of the song. The
// salt chooses one of five bends from 0.0 to 0.4: track 7 gets 0.2.
kalvo::song::SongAutomationLane constantLane (const kalvo::song::ParameterAddress& address, int salt)
{
    kalvo::song::SongAutomationLane lane;
    lane.address = address;
    lane.envelopes = { curvedEnvelope (0.0, 256.0, 32, (float) (salt % 5) * 0.1f) };
    return lane;
}

// Builds the project and the song, refreshes the bridge once, then times repeated activations. The
// result is the program's exit code: 1 if a synth cannot be loaded or an activation fails.
int benchPreparation()
{
    using namespace kalvo;
    auto storage = std::make_unique<BenchStorage>();
    engine::Engine engine (std::move (storage), std::make_unique<engine::UIBehaviour>());
    // Comes before the project loads its synths, which are looked up by name.
    KalvoEngine::registerBuiltInPluginTypes (engine);
    KalvoProject project (engine);

    // Plain pointers for wiring; the nodes themselves are handed over to the project.
    std::vector<MixerNode*> mixers;

    for (int m = 0; m < numTracks / tracksPerMixer; ++m)
        mixers.push_back (dynamic_cast<MixerNode*> (project.addNode (std::make_unique<MixerNode>())));

    song::SongDocument document;
    document.enabled = true;
    song::SongSection section;
    section.lengthBeats = 256.0;
    document.sections = { section };
    std::vector<PluginNode*> synths;

    for (int t = 0; t < numTracks; ++t)
    {
        // Consecutive tracks fill one mixer before the next: track 37 goes to mixer 2, input 5.
        auto* mixer = mixers[(size_t) (t / tracksPerMixer)];
        // Set before the synth is connected, so that the mixer has enough channels for the input
        // used below. Repeating it for each of a mixer's tracks writes the same value.
        mixer->channelCount = MixerNode::maxChannels;
        auto* synth = dynamic_cast<PluginNode*> (project.loadInternalPluginAsNode ("quadrel"));

        if (synth == nullptr)
        {
            std::printf ("could not build the project\n");
            return 1;
        }

        project.connectNodes (synth, 0, mixer, t % tracksPerMixer);
        synths.push_back (synth);

        song::SongPart part;
        part.endpointNodeId = synth->getId();
        song::SongRecipe recipe;
        recipe.lengthBeats = 16.0;
        // The recipe's lane drives a parameter of the same synth that the part plays, so each
        // track has automation from its clip as well as from the song.
        recipe.automation = { constantLane ({ synth->getId(), song::SongParameterIds::plugin ("filterFreq") }, t) };
        song::SongClip clip;
        clip.id = juce::Uuid();
        clip.partId = part.id;
        clip.recipeId = recipe.id;
        clip.lengthBeats = 256.0;
        document.parts.push_back (part);
        document.recipes.push_back (recipe);
        document.clips.push_back (clip);
    }

    project.ensureMasterTrack();
    song::SongParameterRegistry registry;
    // The registry is declared first and so outlives the bridge that is given it.
    song::SongParameterBridge bridge (project.getSongAccess(), registry);

    // Timed once and printed separately from the activations, which are measured in the loop
    // below.
    const auto refreshStart = nowMs();
    bridge.refresh();
    const auto refreshMs = nowMs() - refreshStart;

    for (int t = 0; t < numTracks; ++t)
    {
        auto* mixer = mixers[(size_t) (t / tracksPerMixer)];
        // Channel lanes are addressed by the channel's id, not by its index, so the id is fetched
        // from the mixer. With volume, pan and synth level, 64 tracks give 192 song lanes.
        const auto channelId = mixer->getChannelId (t % tracksPerMixer);

        for (const auto* control : { song::SongParameterIds::volumeDb, song::SongParameterIds::pan })
            document.automation.push_back (
                constantLane ({ mixer->getId(), song::SongParameterIds::channel (channelId, control) }, t));

        document.automation.push_back (
            constantLane ({ synths[(size_t) t]->getId(), song::SongParameterIds::plugin ("masterLevel") }, t));
    }

    std::vector<double> times;

    for (int run = 0; run < activationRuns; ++run)
    {
        // A changed song every time, so that every activation rebuilds.
        document.automation[0].envelopes[0].points[0].value = (float) run / (float) activationRuns;
        // The point just written goes from 0.0 in the first run to 0.95 in the last, in steps of
        // 0.05. Writing it is not part of the measured time.
        const auto start = nowMs();
        const auto result = bridge.activate (document);
        times.push_back (nowMs() - start);

        if (result.failed())
        {
            std::printf ("activation failed: %s\n", result.getErrorMessage().toRawUTF8());
            return 1;
        }
    }

    const auto f = figuresOf (times);
    std::printf ("%d tracks: %d bindings, %d native targets, %d song automation plug-ins; refresh %.1f ms\n", numTracks,
                 (int) registry.getBindings().size(), (int) bridge.getNativeTargets().size(),
                 bridge.getInstalledPlugins().size(), refreshMs);
    // Judged by the slowest activation rather than the mean, since a single slow one would already
    // hold up the message thread.
    std::printf (
        "preparing the plans of a %d-track song: mean %.2f ms, p99 %.2f ms, worst %.2f ms (goal < %.0f ms: %s)\n",
        numTracks, f.mean, f.p99, f.worst, preparationGoalMs, f.worst < preparationGoalMs ? "met" : "MISSED");
    // The bridge is reset while the project and the engine it worked on still exist.
    bridge.reset();
    return 0;
}
} // namespace

int main()
{
    // Covers both benchmarks, so JUCE stays initialised until the last engine object is gone.
    juce::ScopedJuceInitialiser_GUI juce;
    benchEvaluation();
    return benchPreparation();
}
