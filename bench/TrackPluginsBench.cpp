// Renders 64 tracks, each a block-copy source (audio flowing at almost no DSP
// cost), two bus sends, a mixer channel, a utility (width, balance and a
// polarity flip, so it does its work), spectrum capture (enabled) and recording
// capture (running for the whole render), then volume-and-pan and meter, into
// two bus returns and a master track, at 48 kHz in 256-sample blocks. The same
// tracks without the node plug-ins run first as the baseline. Prints the block
// cost as a fraction of real time: the engine's overhead with every track
// plug-in in place, on this thread's CPU time, pinned to one core, as the min
// and median of 3 runs of each (run in turn, so that both meet the same load).
//
// Options: --seconds S renders S seconds instead of 10 (recording capture holds
// the whole render: 64 x S x 2 channels of floats).
#include "audio/MixerChannelPlugin.h"
#include "engine/graph/RenderThreadPool.h"
#include "audio/RecordingCapturePlugin.h"
#include "audio/SpectrumCapturePlugin.h"
#include "audio/UtilityPlugin.h"
#include "engine/Edit.h"
#include "engine/Engine.h"
#include "engine/Renderer.h"
#include "engine/plugins/AuxReturnPlugin.h"
#include "engine/plugins/AuxSendPlugin.h"
#include "engine/plugins/VolumeAndPanPlugin.h"

#include "BenchSupport.h"
#include "RenderTiming.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace kalvo;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256, numTracks = 64;

/** Copies a prepared block of noise into the track: signal at almost no cost. */
struct BlockSourcePlugin : public engine::Plugin
{
    explicit BlockSourcePlugin (const engine::PluginCreationInfo& info) : engine::Plugin (info) {}
    static constexpr const char* xmlTypeName = "bench_block_source";

    juce::String getName() const override { return "Block Source"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const engine::PluginInitialisationInfo& info) override
    {
        noise = bench::whiteNoise (1, info.blockSizeSamples, 0.05f);
    }
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext& rc) noexcept override
    {
        for (int c = 0; c < rc.destBuffer->getNumChannels(); ++c)
            rc.destBuffer->copyFrom (c, rc.bufferStartSample, noise, 0, 0, rc.bufferNumSamples);
    }

    juce::AudioBuffer<float> noise;
};

template <typename PluginType>
PluginType* insert (engine::Edit& edit, engine::AudioTrack& track)
{
    auto p = edit.getPluginCache().createNewPlugin (PluginType::xmlTypeName, {});
    track.pluginList.insertPlugin (p, track.pluginList.size() - 2); // before volume-and-pan and meter
    return dynamic_cast<PluginType*> (p.get());
}

void buildEdit (engine::Edit& edit, bool withTrackPlugins, double seconds)
{
    auto* master = edit.insertNewAudioTrack();
    master->setName ("~Master");

    for (int bus = 0; bus < 2; ++bus)
    {
        auto* ret = edit.insertNewAudioTrack();
        auto p = edit.getPluginCache().createNewPlugin (engine::AuxReturnPlugin::xmlTypeName, {});
        dynamic_cast<engine::AuxReturnPlugin*> (p.get())->setBusNumber (bus);
        ret->pluginList.insertPlugin (p, 0);
        ret->getOutput().setOutputToTrack (master);
    }

    for (int i = 0; i < numTracks; ++i)
    {
        auto* t = edit.insertNewAudioTrack();
        t->pluginList.insertPlugin (edit.getPluginCache().createNewPlugin (BlockSourcePlugin::xmlTypeName, {}), 0);
        t->getOutput().setOutputToTrack (master);
        t->getVolumePlugin()->setVolumeDb (-30.0f);

        if (! withTrackPlugins)
            continue;

        for (int bus = 0; bus < 2; ++bus)
        {
            auto* send = insert<engine::AuxSendPlugin> (edit, *t);
            send->setBusNumber (bus);
            send->setGainDb (-12.0f);
        }

        auto* channel = insert<MixerChannelPlugin> (edit, *t);
        channel->setInputConnected (i % MixerChannelPlugin::numInputs, true);
        channel->setInputFromChannel (i % MixerChannelPlugin::numInputs, -3.0f, i % 2 == 0 ? -0.4f : 0.4f, false,
                                      false);

        auto* utility = insert<UtilityPlugin> (edit, *t);
        utility->widthParam->setParameter (1.4f, juce::dontSendNotification);
        utility->balanceParam->setParameter (0.2f, juce::dontSendNotification);
        utility->invertLParam->setParameter (1.0f, juce::dontSendNotification);

        insert<SpectrumCapturePlugin> (edit, *t)->enabled = true;

        auto* recording = insert<RecordingCapturePlugin> (edit, *t);
        recording->prepareCapture (rate, (int) (seconds * rate) + blockSize, 2);
        recording->startCapture();
    }
}

/** One render of a freshly built edit (its recording captures hold that render), timed for one figure. */
double run (bool withTrackPlugins, double seconds, bench::BlockFigure figure)
{
    engine::Engine engine (std::make_unique<bench::TemporaryStorage>(), std::make_unique<engine::UIBehaviour>());
    engine.getRenderThreadPool().setNumThreads (1); // timed on this thread's CPU: it renders alone
    auto& plugins = engine.getPluginManager();
    plugins.createBuiltInType<BlockSourcePlugin>();
    plugins.createBuiltInType<MixerChannelPlugin>();
    plugins.createBuiltInType<UtilityPlugin>();
    plugins.createBuiltInType<SpectrumCapturePlugin>();
    plugins.createBuiltInType<RecordingCapturePlugin>();
    auto edit = engine::Edit::createEmpty (engine);
    buildEdit (*edit, withTrackPlugins, seconds);

    engine::Renderer::Parameters params;
    params.sampleRate = rate;
    params.blockSize = blockSize;
    params.time = { 0.0, seconds };
    return bench::timeRender (*edit, params, figure);
}

/** The mean and 99th-percentile block cost in % of the block's duration, from a render each
    (the per-block clock reads the percentile needs stay out of the mean). */
std::pair<double, double> run (bool withTrackPlugins, double seconds)
{
    return { run (withTrackPlugins, seconds, bench::BlockFigure::mean),
             run (withTrackPlugins, seconds, bench::BlockFigure::p99) };
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 10.0;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--seconds") == 0 && i + 1 < argc)
        {
            seconds = std::atof (argv[++i]);
        }
        else
        {
            std::printf ("usage: %s [--seconds S]\n", argv[0]);
            return 1;
        }
    }

    if (! (seconds > 0.0 && seconds <= 60.0))
    {
        std::printf ("--seconds must be above 0 and at most 60\n");
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    bench::pinToCurrentCore();

    std::vector<double> bareMeans, bareP99s, fullMeans, fullP99s, added;

    for (int i = 0; i < 3; ++i)
    {
        const auto [bareMean, bareP99] = run (false, seconds);
        const auto [fullMean, fullP99] = run (true, seconds);
        bareMeans.push_back (bareMean);
        bareP99s.push_back (bareP99);
        fullMeans.push_back (fullMean);
        fullP99s.push_back (fullP99);
        added.push_back (fullMean - bareMean);
    }

    const auto bareMean = bench::spreadOf (bareMeans), bareP99 = bench::spreadOf (bareP99s),
               fullMean = bench::spreadOf (fullMeans), fullP99 = bench::spreadOf (fullP99s),
               extra = bench::spreadOf (added);
    std::printf ("64 block-copy tracks + 2 returns + master, %g s at 48 kHz, 256-sample blocks (min / median of 3)\n",
                 seconds);
    std::printf (
        "  bare tracks (volume-and-pan, meter)    mean %.3f / %.3f %%   99th pct %.3f / %.3f %% of real time\n",
        bareMean.min, bareMean.median, bareP99.min, bareP99.median);
    std::printf ("  + 2 sends, mixer channel, utility,\n"
                 "    spectrum and recording capture       mean %.3f / %.3f %%   99th pct %.3f / %.3f %% of real time"
                 " (goal: under 1.5 %%)\n",
                 fullMean.min, fullMean.median, fullP99.min, fullP99.median);
    std::printf ("  the track plug-ins add                 %.3f / %.3f %% of real time\n", extra.min, extra.median);
    return 0;
}
