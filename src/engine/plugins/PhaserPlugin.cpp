/*
 * Passes blocks to the phaser with settings that were limited beforehand. Any property change on
 * the plug-in's own state makes copySettingsForAudio refresh three atomics, which applyToBuffer
 * loads at the start of each block, so the audio thread never reads the tree.
 */
#include "engine/plugins/PhaserPlugin.h"

#include "base/FiniteRange.h"
namespace kalvo::engine
{

PhaserPlugin::PhaserPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    depth.referTo (state, "depth", nullptr, 0.5f);
    rate.referTo (state, "rate", nullptr, 1.0f);
    feedback.referTo (state, "feedback", nullptr, 0.7f);
    // Fills the atomics before anything can read them; the listener reports later changes only.
    copySettingsForAudio();
    state.addListener (this);
}

PhaserPlugin::~PhaserPlugin() { state.removeListener (this); }

void PhaserPlugin::copySettingsForAudio()
{
    auto read = [this] (const juce::CachedValue<float>& v, float lowest, float highest)
    {
        // Reads the tree rather than the CachedValue's copy, so the result does not depend on
        // which of the two hears of a change first. A missing rate gives its default, 1.0.
        const auto stored = state.hasProperty (v.getPropertyID()) ? (float) state[v.getPropertyID()] : v.getDefault();
        return limitFinite (lowest, highest, stored, v.getDefault());
    };

    depthForAudio = read (depth, 0.0f, 1.0f);
    rateForAudio = read (rate, 0.1f, 10.0f);
    feedbackForAudio = read (feedback, 0.0f, 0.95f);
}

void PhaserPlugin::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    if (tree == state)
        copySettingsForAudio();
}

void PhaserPlugin::initialise (const PluginInitialisationInfo& info)
{
    phaser.setSettings ({ depthForAudio, rateForAudio, feedbackForAudio });
    phaser.prepare (info.sampleRate);
}

void PhaserPlugin::reset() noexcept { phaser.reset(); }

void PhaserPlugin::applyToBuffer (const PluginRenderContext& rc) noexcept
{
    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    phaser.setSettings ({ depthForAudio.load (std::memory_order_relaxed), rateForAudio.load (std::memory_order_relaxed),
                          feedbackForAudio.load (std::memory_order_relaxed) });
    phaser.process (*rc.destBuffer, rc.bufferStartSample, rc.bufferNumSamples);
}

} // namespace kalvo::engine
