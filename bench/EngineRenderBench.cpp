// Renders a fixed edit of 64 tracks (a source, volume-and-pan, aux send, meter),
// two aux returns and a master track, for 60 s at 48 kHz in 256-sample blocks,
// and prints the offline speed and the block cost as a fraction of real time.
// Three sources: the sine test tone (its DSP dominates), a source that copies a
// ready-made block (audio flows through the graph at almost no DSP cost: the
// engine's own overhead) and none (silent buffers).
//
// Options: --seconds S renders S seconds instead of 60 (for profiling);
// --case tone|block|none runs only that case; --meters gives every track's meter
// a reading client, as a mixer on screen does (meters nobody reads are skipped).
#include "engine/Edit.h"
#include "engine/Engine.h"
#include "engine/Renderer.h"
#include "engine/plugins/AuxReturnPlugin.h"
#include "engine/plugins/AuxSendPlugin.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "engine/plugins/ToneGeneratorPlugin.h"
#include "engine/plugins/VolumeAndPanPlugin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace kalvo::engine;

namespace
{
struct BenchStorage : public PropertyStorage
{
    BenchStorage() : PropertyStorage ("KalvoBench"), folder (juce::File::createTempFile ("kalvo_bench"))
    {
        folder.createDirectory();
    }
    ~BenchStorage() override { folder.deleteRecursively(); }
    juce::File getAppPrefsFolder() override { return folder; }
    juce::File folder;
};

/** Copies a prepared block of noise into the track: signal at almost no cost. */
struct BlockSourcePlugin : public Plugin
{
    explicit BlockSourcePlugin (const PluginCreationInfo& info) : Plugin (info) {}
    static constexpr const char* xmlTypeName = "bench_block_source";

    juce::String getName() const override { return "Block Source"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo& info) override
    {
        noise.setSize (1, info.blockSizeSamples);
        juce::Random random (1);
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (0, i, (random.nextFloat() - 0.5f) * 0.1f);
    }
    void deinitialise() override {}
    void applyToBuffer (const PluginRenderContext& rc) noexcept override
    {
        for (int c = 0; c < rc.destBuffer->getNumChannels(); ++c)
            rc.destBuffer->copyFrom (c, rc.bufferStartSample, noise, 0, 0, rc.bufferNumSamples);
    }

    juce::AudioBuffer<float> noise;
};

enum class Source
{
    tone,
    block,
    none
};

void buildEdit (Edit& edit, Source source)
{
    auto* master = edit.insertNewAudioTrack();
    master->setName ("~Master");

    for (int bus = 0; bus < 2; ++bus)
    {
        auto* ret = edit.insertNewAudioTrack();
        auto p = edit.getPluginCache().createNewPlugin (AuxReturnPlugin::xmlTypeName, {});
        dynamic_cast<AuxReturnPlugin*> (p.get())->setBusNumber (bus);
        ret->pluginList.insertPlugin (p, 0);
        ret->getOutput().setOutputToTrack (master);
    }

    for (int i = 0; i < 64; ++i)
    {
        auto* t = edit.insertNewAudioTrack();

        if (source == Source::tone)
        {
            auto tone = edit.getPluginCache().createNewPlugin (ToneGeneratorPlugin::xmlTypeName, {});
            dynamic_cast<ToneGeneratorPlugin*> (tone.get())
                ->frequencyParam->setParameter (100.0f + i * 10.0f, juce::dontSendNotification);
            t->pluginList.insertPlugin (tone, 0);
        }
        else if (source == Source::block)
        {
            t->pluginList.insertPlugin (edit.getPluginCache().createNewPlugin (BlockSourcePlugin::xmlTypeName, {}), 0);
        }

        auto send = edit.getPluginCache().createNewPlugin (AuxSendPlugin::xmlTypeName, {});
        dynamic_cast<AuxSendPlugin*> (send.get())->setBusNumber (i % 2);
        dynamic_cast<AuxSendPlugin*> (send.get())->setGainDb (-12.0f);
        t->pluginList.insertPlugin (send, t->pluginList.size() - 1);
        t->getOutput().setOutputToTrack (master);
        t->getVolumePlugin()->setVolumeDb (-30.0f);
    }
}

void run (Source source, double seconds, bool withMeterClients)
{
    Engine engine (std::make_unique<BenchStorage>(), std::make_unique<UIBehaviour>());
    engine.getPluginManager().createBuiltInType<BlockSourcePlugin>();
    auto edit = Edit::createEmpty (engine);
    buildEdit (*edit, source);

    std::vector<std::unique_ptr<LevelMeasurer::Client>> meterClients;

    if (withMeterClients)
        for (auto* track : edit->getAudioTracks())
            track->getLevelMeterPlugin()->measurer.addClient (
                *meterClients.emplace_back (std::make_unique<LevelMeasurer::Client>()));

    constexpr double rate = 48000.0;
    constexpr int block = 256;
    Renderer::Parameters params;
    params.sampleRate = rate;
    params.blockSize = block;
    params.time = { 0.0, seconds };

    std::vector<double> costs;
    costs.reserve ((size_t) (seconds * rate / block) + 2);
    auto last = juce::Time::getMillisecondCounterHiRes();
    auto start = last;

    auto error = Renderer::render (*edit, params,
                                   [&] (const juce::AudioBuffer<float>&, int)
                                   {
                                       auto now = juce::Time::getMillisecondCounterHiRes();
                                       costs.push_back (now - last);
                                       last = now;
                                       return true;
                                   });

    auto total = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    for (size_t i = 0; i < meterClients.size(); ++i)
        edit->getAudioTracks()[(int) i]->getLevelMeterPlugin()->measurer.removeClient (*meterClients[i]);

    if (error.isNotEmpty())
    {
        std::printf ("render failed: %s\n", error.toRawUTF8());
        return;
    }

    const double blockMs = 1000.0 * block / rate;
    double mean = 0.0;
    for (auto c : costs)
        mean += c;
    mean /= (double) costs.size();
    std::sort (costs.begin(), costs.end());
    auto p99 = costs[(size_t) (0.99 * (double) (costs.size() - 1))];

    std::printf ("%s: 64 tracks + 2 returns + master, %g s at 48 kHz, 256-sample blocks%s\n",
                 source == Source::tone    ? "sine tone sources"
                 : source == Source::block ? "engine overhead (block-copy sources, audio flowing)"
                                           : "engine only, silent (no sources)",
                 seconds, withMeterClients ? ", meters read" : "");
    std::printf ("  offline speed      %.1f x real time\n", seconds / total);
    std::printf ("  mean block cost    %.3f %% of the block's duration\n", 100.0 * mean / blockMs);
    std::printf ("  99th pct block     %.3f %% of the block's duration\n", 100.0 * p99 / blockMs);
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 60.0;
    bool withMeterClients = false;
    std::vector<Source> cases { Source::tone, Source::block, Source::none };

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--meters") == 0)
        {
            withMeterClients = true;
        }
        else if (std::strcmp (argv[i], "--seconds") == 0 && i + 1 < argc)
        {
            seconds = std::atof (argv[++i]);
        }
        else if (std::strcmp (argv[i], "--case") == 0 && i + 1 < argc)
        {
            auto name = juce::String (argv[++i]);

            if (name == "tone")
                cases = { Source::tone };
            else if (name == "block")
                cases = { Source::block };
            else if (name == "none")
                cases = { Source::none };
            else
            {
                std::printf ("--case must be tone, block or none\n");
                return 1;
            }
        }
        else
        {
            std::printf ("usage: %s [--seconds S] [--case tone|block|none] [--meters]\n", argv[0]);
            return 1;
        }
    }

    if (! (seconds > 0.0 && seconds <= 3600.0))
    {
        std::printf ("--seconds must be above 0 and at most 3600\n");
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    for (auto source : cases)
        run (source, seconds, withMeterClients);

    return 0;
}
