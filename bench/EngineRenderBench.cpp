// Renders a fixed edit of 64 tracks (tone, volume-and-pan, aux send, meter),
// two aux returns and a master track, for 60 s at 48 kHz in 256-sample blocks,
// and prints the offline speed and the block cost as a fraction of real time.
#include "engine/Edit.h"
#include "engine/Engine.h"
#include "engine/Renderer.h"
#include "engine/plugins/AuxReturnPlugin.h"
#include "engine/plugins/AuxSendPlugin.h"
#include "engine/plugins/ToneGeneratorPlugin.h"
#include "engine/plugins/VolumeAndPanPlugin.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kalvo::engine;

namespace
{
struct BenchStorage : public PropertyStorage
{
    BenchStorage() : PropertyStorage ("KalvoBench"), folder (juce::File::createTempFile ("kalvo_bench")) { folder.createDirectory(); }
    ~BenchStorage() override { folder.deleteRecursively(); }
    juce::File getAppPrefsFolder() override { return folder; }
    juce::File folder;
};

void buildEdit (Edit& edit, bool withTone)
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

        if (withTone)
        {
            auto tone = edit.getPluginCache().createNewPlugin (ToneGeneratorPlugin::xmlTypeName, {});
            dynamic_cast<ToneGeneratorPlugin*> (tone.get())->frequencyParam->setParameter (100.0f + i * 10.0f, juce::dontSendNotification);
            t->pluginList.insertPlugin (tone, 0);
        }

        auto send = edit.getPluginCache().createNewPlugin (AuxSendPlugin::xmlTypeName, {});
        dynamic_cast<AuxSendPlugin*> (send.get())->setBusNumber (i % 2);
        dynamic_cast<AuxSendPlugin*> (send.get())->setGainDb (-12.0f);
        t->pluginList.insertPlugin (send, t->pluginList.size() - 1);
        t->getOutput().setOutputToTrack (master);
        t->getVolumePlugin()->setVolumeDb (-30.0f);
    }
}

void run (bool withTone)
{
    Engine engine (std::make_unique<BenchStorage>(), std::make_unique<UIBehaviour>());
    auto edit = Edit::createEmpty (engine);
    buildEdit (*edit, withTone);

    constexpr double rate = 48000.0, seconds = 60.0;
    constexpr int block = 256;
    Renderer::Parameters params;
    params.sampleRate = rate;
    params.blockSize = block;
    params.time = { 0.0, seconds };

    std::vector<double> costs;
    costs.reserve ((size_t) (seconds * rate / block) + 2);
    auto last = juce::Time::getMillisecondCounterHiRes();
    auto start = last;

    auto error = Renderer::render (*edit, params, [&] (const juce::AudioBuffer<float>&, int)
    {
        auto now = juce::Time::getMillisecondCounterHiRes();
        costs.push_back (now - last);
        last = now;
        return true;
    });

    auto total = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    if (error.isNotEmpty())
    {
        std::printf ("render failed: %s\n", error.toRawUTF8());
        return;
    }

    const double blockMs = 1000.0 * block / rate;
    double mean = 0.0;
    for (auto c : costs) mean += c;
    mean /= (double) costs.size();
    std::sort (costs.begin(), costs.end());
    auto p99 = costs[(size_t) (0.99 * (double) (costs.size() - 1))];

    std::printf ("%s: 64 tracks + 2 returns + master, 60 s at 48 kHz, 256-sample blocks\n",
                 withTone ? "with tone sources" : "engine only (no sources)");
    std::printf ("  offline speed      %.1f x real time\n", seconds / total);
    std::printf ("  mean block cost    %.3f %% of the block's duration\n", 100.0 * mean / blockMs);
    std::printf ("  99th pct block     %.3f %% of the block's duration\n", 100.0 * p99 / blockMs);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    run (true);
    run (false);
    return 0;
}
