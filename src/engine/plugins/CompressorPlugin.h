#pragma once

#include "engine/Plugin.h"
#include "engine/dsp/DynamicsCompressor.h"

namespace kalvo::engine
{

/** Compressor/limiter. Parameters "threshold" (linear, 0.01..1), "ratio" (the
    inverse of the ratio, 0..0.95: 0.5 is 2:1, 0 limits), "attack" (ms, 0.3..200),
    "release" (ms, 10..1000), "output gain" (dB, -20..20). With the stored switch
    "sidechainTrigger" on, the sidechain input drives the gain reduction. */
class CompressorPlugin : public Plugin, private juce::ValueTree::Listener
{
    KALVO_CLASS_TAG (CompressorPlugin, Plugin)
public:
    explicit CompressorPlugin (const PluginCreationInfo&);
    ~CompressorPlugin() override;

    static constexpr const char* xmlTypeName = "compressor";

    juce::String getName() const override { return "Compressor"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() noexcept override;
    void applyToBuffer (const PluginRenderContext&) noexcept override;
    bool canSidechain() override { return true; }

    /** The current gain reduction in dB (0 or negative); any thread. */
    float getGainReductionDb() const noexcept { return gainReductionDb.load (std::memory_order_relaxed); }

    juce::CachedValue<float> thresholdValue, ratioValue, attackValue, releaseValue, outputValue;
    juce::CachedValue<bool> useSidechainTrigger;
    AutomatableParameter::Ptr thresholdGain, ratio, attackMs, releaseMs, outputDb;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    DynamicsCompressor::Settings currentSettings() const noexcept;

    DynamicsCompressor compressor;
    std::atomic<bool> sidechainForAudio { false };
    std::atomic<float> gainReductionDb { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorPlugin)
};

} // namespace kalvo::engine
