#include "engine/plugins/PhaserPlugin.h"

namespace kalvo::engine
{

PhaserPlugin::PhaserPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    depth.referTo (state, "depth", nullptr, 0.5f);
    rate.referTo (state, "rate", nullptr, 1.0f);
    feedback.referTo (state, "feedback", nullptr, 0.7f);
    copySettingsForAudio();
    state.addListener (this);
}

PhaserPlugin::~PhaserPlugin()
{
    state.removeListener (this);
}

void PhaserPlugin::copySettingsForAudio()
{
    auto read = [this] (const juce::CachedValue<float>& v)
    {
        return state.hasProperty (v.getPropertyID()) ? (float) state[v.getPropertyID()] : v.getDefault();
    };

    depthForAudio = juce::jlimit (0.0f, 1.0f, read (depth));
    rateForAudio = juce::jlimit (0.1f, 10.0f, read (rate));
    feedbackForAudio = juce::jlimit (0.0f, 0.95f, read (feedback));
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

void PhaserPlugin::reset() noexcept
{
    phaser.reset();
}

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
