#pragma once

#include "engine/Plugin.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalvo::engine
{

/** Stereo reverb (juce::Reverb, a Freeverb-style tank that glides its own settings).
    Parameter ids: "room size", "damping", "wet level", "dry level", "width", all 0..1. */
class ReverbPlugin : public Plugin
{
    KALVO_CLASS_TAG (ReverbPlugin, Plugin)
public:
    explicit ReverbPlugin (const PluginCreationInfo&);
    ~ReverbPlugin() override;

    static constexpr const char* xmlTypeName = "reverb";

    juce::String getName() const override { return "Reverb"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() noexcept override;
    void applyToBuffer (const PluginRenderContext&) noexcept override;

    juce::CachedValue<float> roomSizeValue, dampValue, wetValue, dryValue, widthValue;
    AutomatableParameter::Ptr roomSizeParam, dampParam, wetParam, dryParam, widthParam;

private:
    juce::Reverb reverb;
    juce::Reverb::Parameters currentParameters() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbPlugin)
};

} // namespace kalvo::engine
