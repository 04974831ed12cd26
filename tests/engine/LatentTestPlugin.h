/*
 * Gives tests a plugin whose delay is known in advance. One constant, latencySamples, both sizes
 * the stereo delay line in initialise and sets the reported latency, so the two agree; initialise
 * has to run before applyToBuffer sends blocks through the line.
 */
#pragma once

#include "engine/Plugin.h"
#include "engine/graph/DelayLine.h"

namespace kalvo::engine::test
{

/** Delays its input by a fixed latency and reports it. Register it with createBuiltInType<LatentPlugin>(). */
struct LatentPlugin : public Plugin
{
    explicit LatentPlugin (const PluginCreationInfo& info) : Plugin (info) {}
    static constexpr const char* xmlTypeName = "test_latent";
    static constexpr int latencySamples = 100;

    juce::String getName() const override { return "Latent"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override { delay.prepare (2, latencySamples); }
    void deinitialise() override {}
    // At 48000 Hz the 100 samples come to about 2.08 ms.
    double getLatencySeconds() override { return latencySamples / sampleRate; }
    void applyToBuffer (const PluginRenderContext& rc) noexcept override
    {
        delay.process (*rc.destBuffer, rc.bufferStartSample, rc.bufferNumSamples);
    }

    DelayLine delay;
};

} // namespace kalvo::engine::test
