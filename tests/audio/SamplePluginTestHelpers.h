#pragma once

#include "audio/samples/GranularPlugin.h"
#include "audio/samples/SlicerPlugin.h"
#include "audio/samples/TapewalkPlugin.h"
#include "support/EngineTestHelpers.h"
#include "support/StockPluginTestHelpers.h"

namespace kalvo::test
{

/** An engine that knows the sample plug-ins, with one empty edit. */
struct SamplePluginFixture : public ::testing::Test, public engine::stocktest::StockPluginFixture
{
    SamplePluginFixture()
    {
        auto& plugins = engine->getPluginManager();
        plugins.createBuiltInType<SlicerPlugin>();
        plugins.createBuiltInType<GranularPlugin>();
        plugins.createBuiltInType<TapewalkPlugin>();
    }
};

/** A snapshot of the buffer at a rate with slice markers. */
inline NodeAudioSnapshotPtr makeSnapshot (juce::AudioBuffer<float> audio, double rate,
                                          std::vector<std::int64_t> markers = {},
                                          std::shared_ptr<std::atomic<std::uint64_t>> mask = {})
{
    auto s = std::make_shared<NodeAudioSnapshot>();
    s->buffer = std::make_shared<const juce::AudioBuffer<float>> (std::move (audio));
    s->sampleRate = rate;
    s->sliceMarkers = std::move (markers);
    s->soundingMask = std::move (mask);
    return s;
}

using engine::test::renderBlock;

} // namespace kalvo::test
