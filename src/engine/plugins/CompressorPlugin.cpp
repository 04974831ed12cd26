/*
 * Compresses the plugin's buffer, optionally keyed by a sidechain signal. Five automatable
 * parameters are tied to stored values and gathered by currentSettings for each block, while the
 * sidechain switch is a plain stored value copied to an atomic by the tree listener. applyToBuffer
 * passes both to the compressor and then publishes the gain reduction.
 */
#include "engine/plugins/CompressorPlugin.h"

namespace kalvo::engine
{

static const juce::Identifier sidechainTriggerProperty ("sidechainTrigger");

CompressorPlugin::CompressorPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    thresholdValue.referTo (state, "threshold", nullptr, 0.5f);
    ratioValue.referTo (state, "ratio", nullptr, 0.5f);
    attackValue.referTo (state, "attack", nullptr, 10.0f);
    releaseValue.referTo (state, "release", nullptr, 100.0f);
    outputValue.referTo (state, "outputDb", nullptr, 0.0f);
    useSidechainTrigger.referTo (state, sidechainTriggerProperty, nullptr, false);

    juce::NormalisableRange<float> attackRange (0.3f, 200.0f), releaseRange (10.0f, 1000.0f);
    // The skew puts 20 ms at the middle of the control's travel, leaving half of it for 0.3 to 20
    // ms.
    attackRange.setSkewForCentre (20.0f);
    releaseRange.setSkewForCentre (100.0f);

    thresholdGain = addParam ("threshold", "Threshold", { 0.01f, 1.0f }, 0.5f);
    ratio = addParam ("ratio", "Ratio", { 0.0f, 0.95f }, 0.5f);
    attackMs = addParam ("attack", "Attack", attackRange, 10.0f, "ms");
    releaseMs = addParam ("release", "Release", releaseRange, 100.0f, "ms");
    // The parameter is named "output gain" but its value is stored as "outputDb"; the two names
    // are separate keys.
    outputDb = addParam ("output gain", "Output", { -20.0f, 20.0f }, 0.0f, "dB");

    thresholdGain->attachToCurrentValue (thresholdValue);
    ratio->attachToCurrentValue (ratioValue);
    attackMs->attachToCurrentValue (attackValue);
    releaseMs->attachToCurrentValue (releaseValue);
    outputDb->attachToCurrentValue (outputValue);

    // The listener reports only later changes, so the stored switch is copied once here.
    sidechainForAudio = useSidechainTrigger.get();
    state.addListener (this);
}

CompressorPlugin::~CompressorPlugin()
{
    state.removeListener (this);

    // The parameters are attached to stored values that are destroyed with this object.
    for (auto& p : getAutomatableParameters())
        p->detachFromCurrentValue();
}

void CompressorPlugin::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Read from the tree, since the cached value may not have been told of the change yet.
    if (tree == state && property == sidechainTriggerProperty)
        sidechainForAudio = (bool) state[sidechainTriggerProperty];
}

DynamicsCompressor::Settings CompressorPlugin::currentSettings() const noexcept
{
    return { thresholdGain->getCurrentModulatedValue(), ratio->getCurrentModulatedValue(),
             attackMs->getCurrentModulatedValue(), releaseMs->getCurrentModulatedValue(),
             outputDb->getCurrentModulatedValue() };
}

void CompressorPlugin::initialise (const PluginInitialisationInfo& info)
{
    compressor.setSettings (currentSettings());
    compressor.prepare (info.sampleRate);
}

void CompressorPlugin::reset() noexcept { compressor.reset(); }

void CompressorPlugin::applyToBuffer (const PluginRenderContext& rc) noexcept
{
    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    compressor.setSettings (currentSettings());

    // The key is null when the switch is off, even if the context carries a sidechain buffer.
    const auto* key = sidechainForAudio.load (std::memory_order_relaxed) ? rc.sidechainBuffer : nullptr;
    compressor.process (*rc.destBuffer, rc.bufferStartSample, rc.bufferNumSamples, key);
    // Read after process, so that the figure includes this block.
    gainReductionDb.store (compressor.getGainReductionDb(), std::memory_order_relaxed);
}

} // namespace kalvo::engine
