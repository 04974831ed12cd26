/*
 * Runs a stereo chorus over the plugin's buffer with settings taken from its state tree. A change
 * in the tree makes copySettingsForAudio limit the values and store them in atomics, which
 * applyToBuffer loads for each block, so the audio thread never reads the tree.
 */
#include "engine/plugins/ChorusPlugin.h"

#include "base/FiniteRange.h"
namespace kalvo::engine
{

ChorusPlugin::ChorusPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    depthMs.referTo (state, "depthMs", nullptr, 3.0f);
    width.referTo (state, "width", nullptr, 0.5f);
    speedHz.referTo (state, "speedHz", nullptr, 1.0f);
    mixProportion.referTo (state, "mixProportion", nullptr, 0.5f);
    // The atomics have no initial values of their own, so they are filled before anything can read
    // them.
    copySettingsForAudio();
    state.addListener (this);
}

ChorusPlugin::~ChorusPlugin() { state.removeListener (this); }

void ChorusPlugin::copySettingsForAudio()
{
    // Read from the tree: the cached values may not have heard of the change yet.
    auto read = [this] (const juce::CachedValue<float>& v, float lowest, float highest)
    {
        // A property missing from the tree counts as its default.
        const auto stored = state.hasProperty (v.getPropertyID()) ? (float) state[v.getPropertyID()] : v.getDefault();
        return limitFinite (lowest, highest, stored, v.getDefault());
    };

    depthForAudio = read (depthMs, 0.0f, 20.0f);
    widthForAudio = read (width, 0.0f, 1.0f);
    speedForAudio = read (speedHz, 0.1f, 10.0f);
    mixForAudio = read (mixProportion, 0.0f, 1.0f);
}

void ChorusPlugin::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    // A tree's listener also hears of changes in its children, which do not concern these
    // settings.
    if (tree == state)
        copySettingsForAudio();
}

void ChorusPlugin::initialise (const PluginInitialisationInfo& info)
{
    chorus.setSettings ({ depthForAudio, widthForAudio, speedForAudio, mixForAudio });
    chorus.prepare (info.sampleRate);
}

void ChorusPlugin::reset() noexcept { chorus.reset(); }

void ChorusPlugin::applyToBuffer (const PluginRenderContext& rc) noexcept
{
    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    // Loaded anew for each block, so an edit is heard from the next block on without preparing
    // again.
    chorus.setSettings (
        { depthForAudio.load (std::memory_order_relaxed), widthForAudio.load (std::memory_order_relaxed),
          speedForAudio.load (std::memory_order_relaxed), mixForAudio.load (std::memory_order_relaxed) });
    chorus.process (*rc.destBuffer, rc.bufferStartSample, rc.bufferNumSamples);
}

} // namespace kalvo::engine
