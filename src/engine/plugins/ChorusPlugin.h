/*
 * Declares a chorus plugin whose settings live in the state tree and reach the audio thread as
 * atomic copies. It listens to its own state to keep those copies up to date.
 */
#pragma once

#include "engine/Plugin.h"
#include "engine/dsp/StereoChorus.h"

namespace kalvo::engine
{

/** Stereo chorus. Its settings are stored values, not automatable parameters:
    "depthMs" (0..20), "width" (0..1), "speedHz" (0.1..10), "mixProportion" (0..1). */
class ChorusPlugin : public Plugin, private juce::ValueTree::Listener
{
    KALVO_CLASS_TAG (ChorusPlugin, Plugin)
public:
    explicit ChorusPlugin (const PluginCreationInfo&);
    ~ChorusPlugin() override;

    static constexpr const char* xmlTypeName = "chorus";

    juce::String getName() const override { return "Chorus"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() noexcept override;
    void applyToBuffer (const PluginRenderContext&) noexcept override;

    // The stored values as the tree holds them; limits are applied just to the copies below.
    juce::CachedValue<float> depthMs, width, speedHz, mixProportion;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void copySettingsForAudio();

    StereoChorus chorus;
    // Written by copySettingsForAudio and read by applyToBuffer. They have no initialisers here,
    // so the constructor must fill them.
    std::atomic<float> depthForAudio, widthForAudio, speedForAudio, mixForAudio;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusPlugin)
};

} // namespace kalvo::engine
