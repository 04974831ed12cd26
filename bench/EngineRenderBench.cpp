// Renders a fixed edit of 64 tracks (a source, volume-and-pan, aux send, meter),
// two aux returns and a master track, for 60 s at 48 kHz in 256-sample blocks,
// and prints the offline speed and the block cost as a fraction of real time.
// The mean comes from a render that reads no clock between blocks, as the floor
// is timed; the 99th percentile from another that reads it after every block.
// Three sources: the sine test tone (its DSP dominates), a source that copies a
// ready-made block (audio flows through the graph at almost no DSP cost: the
// engine's own overhead) and none (silent buffers).
//
// Options: --seconds S renders S seconds instead of 60 (for profiling);
// --case tone|block|none runs only that case; --meters gives every track's meter
// a reading client, as a mixer on screen does (meters nobody reads are skipped);
// --tracks N renders N tracks instead of 64; --scaling renders 16 to 256 tracks of
// block-copy sources and ends with a table of the cost per track.
#include "engine/Edit.h"
#include "engine/graph/RenderThreadPool.h"
#include "engine/Engine.h"
#include "engine/Renderer.h"
#include "engine/plugins/AuxReturnPlugin.h"
#include "engine/plugins/AuxSendPlugin.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "engine/plugins/ToneGeneratorPlugin.h"
#include "engine/plugins/VolumeAndPanPlugin.h"

#include "BenchSupport.h"
#include "RenderTiming.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace kalvo::engine;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int runs = 3;

/** The noise every block-copy source plays. */
juce::AudioBuffer<float> makeNoiseBlock (int numSamples) { return kalvo::bench::whiteNoise (1, numSamples, 0.05f); }

/** Copies a prepared block of noise into the track: signal at almost no cost. */
struct BlockSourcePlugin : public Plugin
{
    explicit BlockSourcePlugin (const PluginCreationInfo& info) : Plugin (info) {}
    static constexpr const char* xmlTypeName = "bench_block_source";

    juce::String getName() const override { return "Block Source"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo& info) override { noise = makeNoiseBlock (info.blockSizeSamples); }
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

void buildEdit (Edit& edit, Source source, int numTracks)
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

    for (int i = 0; i < numTracks; ++i)
    {
        auto* t = edit.insertNewAudioTrack();

        if (source == Source::tone)
        {
            auto tone = edit.getPluginCache().createNewPlugin (ToneGeneratorPlugin::xmlTypeName, {});
            dynamic_cast<ToneGeneratorPlugin*> (tone.get())
                ->frequencyParam->setParameter (100.0f + (float) (i % 64) * 10.0f, juce::dontSendNotification);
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

/** Block costs of one run, in % of the block's duration. */
struct Figures
{
    double mean = 0.0, p99 = 0.0, speed = 0.0;
};

/** One render of a freshly built edit, timed for one figure. */
double run (Source source, int numTracks, double seconds, bool withMeterClients, kalvo::bench::BlockFigure figure)
{
    Engine engine (std::make_unique<kalvo::bench::TemporaryStorage>(), std::make_unique<UIBehaviour>());
    engine.getRenderThreadPool().setNumThreads (1); // timed on this thread's CPU: it renders alone
    engine.getPluginManager().createBuiltInType<BlockSourcePlugin>();
    auto edit = Edit::createEmpty (engine);
    buildEdit (*edit, source, numTracks);

    std::vector<std::unique_ptr<LevelMeasurer::Client>> meterClients;

    if (withMeterClients)
        for (auto* track : edit->getAudioTracks())
            track->getLevelMeterPlugin()->measurer.addClient (
                *meterClients.emplace_back (std::make_unique<LevelMeasurer::Client>()));

    Renderer::Parameters params;
    params.sampleRate = rate;
    params.blockSize = blockSize;
    params.time = { 0.0, seconds };

    const auto result = kalvo::bench::timeRender (*edit, params, figure);

    for (size_t i = 0; i < meterClients.size(); ++i)
        edit->getAudioTracks()[(int) i]->getLevelMeterPlugin()->measurer.removeClient (*meterClients[i]);

    return result;
}

/** The mean from one render, the 99th percentile from another (its clock reads stay out of the mean). */
Figures run (Source source, int numTracks, double seconds, bool withMeterClients)
{
    Figures f;
    f.mean = run (source, numTracks, seconds, withMeterClients, kalvo::bench::BlockFigure::mean);
    f.p99 = run (source, numTracks, seconds, withMeterClients, kalvo::bench::BlockFigure::p99);
    f.speed = f.mean > 0.0 ? 100.0 / f.mean : 0.0;
    return f;
}

/** The floor: each track's block copied in, its gain applied and added into the master. */
double runFloor (int numTracks, double seconds)
{
    const auto noise = makeNoiseBlock (blockSize);
    std::vector<juce::AudioBuffer<float>> tracks ((size_t) numTracks, juce::AudioBuffer<float> (2, blockSize));
    juce::AudioBuffer<float> master (2, blockSize);
    const auto gain = juce::Decibels::decibelsToGain (-30.0f);
    const auto numBlocks = (int) (seconds * rate / blockSize);
    const auto start = kalvo::bench::threadCpuSeconds();

    for (int b = 0; b < numBlocks; ++b)
    {
        master.clear();

        for (auto& track : tracks)
        {
            for (int c = 0; c < 2; ++c)
            {
                auto* samples = track.getWritePointer (c);
                juce::FloatVectorOperations::copy (samples, noise.getReadPointer (0), blockSize);
                juce::FloatVectorOperations::multiply (samples, gain, blockSize);
                juce::FloatVectorOperations::add (master.getWritePointer (c), samples, blockSize);
            }
        }

        // Keeps the compiler from dropping the mix.
        juce::ignoreUnused (*static_cast<volatile float*> (master.getWritePointer (0)));
    }

    const auto total = kalvo::bench::threadCpuSeconds() - start;
    return 100.0 * total / numBlocks / (blockSize / rate);
}

const char* describe (Source source)
{
    return source == Source::tone    ? "sine tone sources"
           : source == Source::block ? "engine overhead (block-copy sources, audio flowing)"
                                     : "engine only, silent (no sources)";
}

/** One case's medians, for the scaling table. */
struct CaseFigures
{
    int tracks = 0;
    double mean = 0.0, p99 = 0.0, floor = 0.0;
};

CaseFigures printCase (Source source, int numTracks, double seconds, bool withMeterClients)
{
    // Each run of the engine is followed by one of its floor, so both meet the same load.
    std::vector<Figures> figures;
    std::vector<double> floors;

    for (int i = 0; i < runs; ++i)
    {
        figures.push_back (run (source, numTracks, seconds, withMeterClients));

        if (source == Source::block)
            floors.push_back (runFloor (numTracks, seconds));
    }

    auto spreadOf = [&figures] (double Figures::*member)
    {
        std::vector<double> values;
        for (const auto& f : figures)
            values.push_back (f.*member);
        return kalvo::bench::spreadOf (values);
    };

    const auto mean = spreadOf (&Figures::mean), p99 = spreadOf (&Figures::p99), speed = spreadOf (&Figures::speed);
    std::printf ("%s: %d tracks + 2 returns + master, %g s at 48 kHz, 256-sample blocks%s (min / median of %d)\n",
                 describe (source), numTracks, seconds, withMeterClients ? ", meters read" : "", runs);
    std::printf ("  offline speed      %.1f x real time (median)\n", speed.median);
    std::printf ("  mean block cost    %.3f / %.3f %% of the block's duration\n", mean.min, mean.median);
    std::printf ("  99th pct block     %.3f / %.3f %% of the block's duration\n", p99.min, p99.median);
    std::printf ("  per track          %.3f us of CPU per block (median)\n",
                 mean.median / 100.0 * blockSize / rate * 1.0e6 / numTracks);

    if (source != Source::block)
        return { numTracks, mean.median, p99.median, 0.0 };

    const auto floor = kalvo::bench::spreadOf (floors);
    std::printf ("  floor (copy, gain, sum into the master) %.3f / %.3f %%: the engine costs %.2f / %.2f x its floor\n",
                 floor.min, floor.median, mean.min / floor.min, mean.median / floor.median);
    return { numTracks, mean.median, p99.median, floor.median };
}

/** Medians by track count: linear when the cost per track stays level. */
void printScalingTable (const std::vector<CaseFigures>& rows)
{
    std::printf (
        "\n tracks   mean %%    p99 %%   floor %%   x floor   us per track per block   per track vs %d tracks\n",
        rows.front().tracks);
    const auto perTrack = [] (const CaseFigures& f) { return f.mean / 100.0 * blockSize / rate * 1.0e6 / f.tracks; };

    for (const auto& row : rows)
        std::printf (" %6d  %7.3f  %7.3f  %7.3f  %7.2f   %22.3f   %20.2f\n", row.tracks, row.mean, row.p99, row.floor,
                     row.mean / row.floor, perTrack (row), perTrack (row) / perTrack (rows.front()));
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 60.0;
    int numTracks = 64;
    bool withMeterClients = false, scaling = false;
    std::vector<Source> cases { Source::tone, Source::block, Source::none };

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--meters") == 0)
        {
            withMeterClients = true;
        }
        else if (std::strcmp (argv[i], "--scaling") == 0)
        {
            scaling = true;
        }
        else if (std::strcmp (argv[i], "--seconds") == 0 && i + 1 < argc)
        {
            seconds = std::atof (argv[++i]);
        }
        else if (std::strcmp (argv[i], "--tracks") == 0 && i + 1 < argc)
        {
            numTracks = std::atoi (argv[++i]);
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
            std::printf ("usage: %s [--seconds S] [--case tone|block|none] [--tracks N] [--scaling] [--meters]\n",
                         argv[0]);
            return 1;
        }
    }

    if (! (seconds > 0.0 && seconds <= 3600.0))
    {
        std::printf ("--seconds must be above 0 and at most 3600\n");
        return 1;
    }

    if (numTracks < 1 || numTracks > 1024)
    {
        std::printf ("--tracks must be 1 to 1024\n");
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    kalvo::bench::pinToCurrentCore();

    if (scaling)
    {
        std::vector<CaseFigures> rows;

        for (int tracks : { 16, 32, 64, 128, 256 })
            rows.push_back (printCase (Source::block, tracks, seconds, withMeterClients));

        printScalingTable (rows);
        return 0;
    }

    for (auto source : cases)
        printCase (source, numTracks, seconds, withMeterClients);

    return 0;
}
