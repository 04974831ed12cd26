// A project of 200 nodes, 64 of them plug-in nodes (4osc, the drum sampler,
// stock effects and, when mda-lv2 is installed, the LV2 "MDA JX10"), with
// patterns, rhythms, generators, transformer chains and sequencers wired into
// them. Times saving it to a ".klv" file, loading it into a running project
// (file load and reconnection) and taking one undo snapshot, and prints each
// against its goal. Start a JACK server first (scripts/start-jack.sh) to load
// into an engine whose device runs.
#include "composition/generators/Generator.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "composition/patterns/Rhythm.h"
#include "composition/patterns/Sequencer.h"
#include "core/project/KalvoProject.h"
#include "core/project/ProjectHistory.h"
#include "engine/plugins/SamplerPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
// The total counts the mixer and the plug-in nodes. In a project that starts empty, 1 mixer and 64
// plug-in nodes leave 135 for buildProject to fill with note sources.
constexpr int totalNodes = 200;
constexpr int pluginNodes = 64;
// Milliseconds, held against the slowest run, not the mean.
constexpr double saveGoalMs = 100.0, loadGoalMs = 500.0, snapshotGoalMs = 20.0;
constexpr int saveRuns = 20, loadRuns = 5, snapshotRuns = 50;

// Keeps the engine's preferences in a temporary folder that lasts exactly as long as this object,
// which the engine owns once main has moved it in.
struct BenchStorage : public kalvo::engine::PropertyStorage
{
    // createTempFile only picks an unused name, so the directory still has to be created before
    // anything is written into it.
    BenchStorage() : PropertyStorage ("KalvoBench"), folder (juce::File::createTempFile ("kalvo_persistence_bench"))
    {
        folder.createDirectory();
    }

    // Takes the tone, the saved project and the sample store with it, since main puts them all in
    // this folder.
    ~BenchStorage() override { folder.deleteRecursively(); }
    juce::File getAppPrefsFolder() override { return folder; }
    juce::File folder;
};

// The steady clock never jumps back, but its zero point is arbitrary: only differences between two
// readings mean anything.
double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
}

/** Mean and worst of the runs, against the goal. */
void report (const char* what, const std::vector<double>& times, double goalMs)
{
    double sum = 0.0;

    for (auto t : times)
        sum += t;

    // Needs at least one time: with none, the mean would divide by zero and max_element would
    // return end().
    const auto mean = sum / (double) times.size();
    const auto worst = *std::max_element (times.begin(), times.end());
    // One slow run is enough to miss: a mean of 60 ms with a worst of 120 ms against a goal of 100
    // ms prints MISSED.
    std::printf ("%-44s mean %8.2f ms, worst %8.2f ms (goal < %.0f ms: %s)\n", what, mean, worst, goalMs,
                 worst < goalMs ? "met" : "MISSED");
}

// Wall-clock milliseconds of each run, in order. There is no warm-up, so the first run counts like
// the others.
std::vector<double> timeRuns (int runs, const std::function<void()>& run)
{
    std::vector<double> times;

    for (int i = 0; i < runs; ++i)
    {
        const auto start = nowMs();
        run();
        times.push_back (nowMs() - start);
    }

    return times;
}

// Scans just the LV2 identifiers that end in the last word of the name, here "JX10" from "MDA
// JX10", which spares loading every installed plug-in. The suffix may match other plug-ins too, so
// the answer comes from the exact name in the known list afterwards.
bool addKnownLv2Plugin (kalvo::engine::Engine& engine, const juce::String& name)
{
    auto& manager = engine.getPluginManager();

    for (auto* format : manager.pluginFormatManager.getFormats())
        if (format->getName() == "LV2")
            for (const auto& id : format->searchPathsForPlugins (format->getDefaultLocationsToSearch(), true))
                if (id.endsWithIgnoreCase (name.fromLastOccurrenceOf (" ", false, false)))
                    manager.scanAndAddFile ("LV2", id);

    for (const auto& d : manager.knownPluginList.getTypes())
        if (d.name == name)
            return true;

    return false;
}

juce::File writeTone (const juce::File& file)
{
    // Half a second of mono at the 48 kHz given to the writer; 0.05 radians a sample makes about
    // 382 Hz.
    juce::AudioBuffer<float> buffer (1, 24000);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.4f * std::sin (0.05f * (float) i));

    juce::WavAudioFormat wav;
    // The writer takes over the stream and finishes the file when it is destroyed on return, so
    // the caller gets a complete WAV.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

std::unique_ptr<kalvo::Pattern> makePattern (int index)
{
    auto pattern = std::make_unique<kalvo::Pattern>();
    // Drops whatever notes a new Pattern starts with, so that it holds exactly the sixteen added
    // below.
    pattern->clearNotes();

    for (int step = 0; step < 16; ++step)
    {
        kalvo::Note note;
        note.start = step * 0.25;
        note.duration = 0.2;
        // Stays within 36 to 83, and the sixteen steps all differ in pitch. Index 10, step 15
        // gives 70 + 75 = 145, 1 after the modulo, so pitch 37.
        note.pitch = 36 + (index * 7 + step * 5) % 48;
        pattern->addNote (note);
    }

    return pattern;
}

/** Builds the project; false when a node could not be made. */
bool buildProject (kalvo::KalvoProject& project, const juce::File& tone, bool haveJx10)
{
    static const char* const effects[] = { "delay", "reverb", "eq", "compressor", "chorus", "phaser", "filter" };
    static const char* const transformers[] = { "Transpose", "Velocity Scaler", "Note Delay",  "Gate Length",
                                                "Strum",     "Humanize",        "Arpeggiator", "Scale Quantizer" };

    auto* mixer = project.addNode (std::make_unique<kalvo::MixerNode>());
    std::vector<kalvo::CompositionNode*> instruments;

    for (int i = 0; i < pluginNodes; ++i)
    {
        kalvo::CompositionNode* node = nullptr;

        // The order of the tests matters: the JX10 claims the first eight slots before the modulo
        // rules see them. That leaves 14 effects, 14 "marzel" and 28 "quadrel"; without it the
        // split is 16, 16 and 32.
        if (i < 8 && haveJx10)
            node = project.loadPluginAsNode ("MDA JX10", "LV2");
        else if (i % 4 == 3)
            node = project.loadInternalEffectAsNode (effects[i % std::size (effects)]);
        else if (i % 4 == 2)
            node = project.loadInternalPluginAsNode ("marzel");
        else
            node = project.loadInternalPluginAsNode ("quadrel");

        if (node == nullptr)
            return false;

        if (auto* plugin = node->asPluginNode(); plugin != nullptr && plugin->internalType == "marzel")
            dynamic_cast<kalvo::engine::SamplerPlugin*> (plugin->getPlugin())
                ->addSound (tone.getFullPathName(), "tone", 0.0, 0.0, 0.0f);

        // Nodes flagged as effects still go into the mixer but stay off this list, so no note
        // source is wired to them.
        if (! node->asPluginNode()->effect)
            instruments.push_back (node);

        // The modulo wraps round, so nodes beyond maxChannels share mixer inputs with earlier
        // ones.
        project.connectNodes (node, 0, mixer, i % kalvo::MixerNode::maxChannels);
    }

    // Bounded by the project's own node count, not by i. Each pass adds one node or gives up, so
    // the loop ends.
    for (int i = 0; (int) project.getNodes().size() < totalNodes; ++i)
    {
        // Deals the sources out in turn: with 48 instruments, source 50 goes to instrument 2.
        auto* target = instruments[(size_t) i % instruments.size()];
        kalvo::CompositionNode* source = nullptr;

        switch (i % 5)
        {
            case 0:
            case 1: source = project.addNode (makePattern (i)); break;
            case 2: source = project.addNode (std::make_unique<kalvo::Rhythm>()); break;
            case 3: source = project.addNode (std::make_unique<kalvo::Generator>()); break;
            case 4:
                // Transformers are made from a state tree, each with a fresh id. Here i runs 4, 9,
                // 14 and so on, which steps through all eight names: 4 picks "Strum", 9 "Velocity
                // Scaler".
                source = project.addNode (
                    kalvo::NodeFactory::getDefault()
                        .create (juce::ValueTree (
                            "CompositionNode", { { "type", (int) kalvo::NodeType::transformer },
                                                 { "id", juce::Uuid().toString() },
                                                 { "transformerType", transformers[i % std::size (transformers)] } }))
                        .node);
                break;
        }

        if (source == nullptr)
            return false;

        project.connectNodes (source, 0, target, 0);
    }

    return true;
}
} // namespace

int main()
{
    // Declared first so that it is destroyed last, after the engine and the projects that rely on
    // JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    auto storage = std::make_unique<BenchStorage>();
    // Copied now because storage is null once it has been moved into the engine.
    const auto folder = storage->folder;
    kalvo::engine::Engine engine (std::move (storage), std::make_unique<kalvo::engine::UIBehaviour>());

    // Keep the bench's samples out of the user's sample store.
    setenv ("KALVO_SAMPLE_STORE_DIR", folder.getChildFile ("store").getFullPathName().toRawUTF8(), 1);

    // Has to come before buildProject, which asks for the plug-in by name.
    const auto haveJx10 = addKnownLv2Plugin (engine, "MDA JX10");
    const auto tone = writeTone (folder.getChildFile ("tone.wav"));
    auto& devices = engine.getDeviceManager();
    // The result is not checked: without a device the bench carries on and the summary prints
    // "none".
    devices.initialise (nullptr, 0, 2); // the default device: JACK while a server runs

    kalvo::KalvoProject source (engine);

    if (! buildProject (source, tone, haveJx10))
    {
        std::printf ("could not build the project\n");
        return 1;
    }

    auto plugins = 0;

    // Counted from the finished project, so any other node that answers asPluginNode() is included
    // beside the 64.
    for (const auto& node : source.getNodes())
        plugins += node->asPluginNode() != nullptr ? 1 : 0;

    std::printf ("%d nodes, %d plug-in nodes (%s), device %s at %.0f Hz\n", (int) source.getNodes().size(), plugins,
                 haveJx10 ? "8 MDA JX10" : "no MDA JX10: mda-lv2 missing",
                 devices.isDeviceOpen() ? devices.getCurrentAudioDevice()->getName().toRawUTF8() : "none",
                 devices.getSampleRate());

    const auto file = folder.getChildFile ("bench.klv");
    juce::String failure;
    // Every run writes the same file, and the last one is what the loads below read.
    const auto saves = timeRuns (saveRuns, [&] { source.saveToFile (file, &failure); });

    if (failure.isNotEmpty())
    {
        std::printf ("save failed: %s\n", failure.toRawUTF8());
        return 1;
    }

    std::printf ("project file: %lld KB\n", (long long) file.getSize() / 1024);
    report ("save to file", saves, saveGoalMs);

    // One target takes all the loads, so from the second on each meets a project that already has
    // nodes. Reconnection is timed too, but runs only after a successful load.
    kalvo::KalvoProject target (engine);
    const auto loads = timeRuns (loadRuns,
                                 [&]
                                 {
                                     if (target.loadFromFile (file, &failure))
                                         target.reconnectNodesAfterLoad();
                                 });

    // Also catches loads that pile up: five that added their nodes instead of replacing them would
    // leave 1000, not 200.
    if (target.getNodes().size() != source.getNodes().size())
    {
        std::printf ("load failed: %s\n", failure.toRawUTF8());
        return 1;
    }

    report ("load into a running project (with rebinding)", loads, loadGoalMs);

    kalvo::ProjectHistory history;
    auto* moved = source.getNodes().back().get();
    const auto snapshots = timeRuns (snapshotRuns,
                                     [&]
                                     {
                                         moved->posX += 1.0f; // every action changes something
                                         source.markChanged();
                                         // Building the state and pushing it are timed together,
                                         // and the history lives through all the runs.
                                         history.push (source.saveToStateWithEdit());
                                     });

    report ("one undo snapshot (tree, edit and history push)", snapshots, snapshotGoalMs);
    // A missed goal still exits with 0; 1 is kept for a build, save or load that failed.
    return 0;
}
