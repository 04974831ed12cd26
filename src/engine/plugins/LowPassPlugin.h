#pragma once

#include "engine/Plugin.h"
#include "engine/dsp/MultimodeFilter.h"

namespace kalvo::engine
{

/** Two-pole filter. Parameter "frequency" (Hz, 10..22000); stored setting "mode":
    "lowpass", "highpass" or "bandpass" (anything else plays as "lowpass"). */
class LowPassPlugin : public Plugin, private juce::ValueTree::Listener
{
    KALVO_CLASS_TAG (LowPassPlugin, Plugin)
public:
    explicit LowPassPlugin (const PluginCreationInfo&);
    ~LowPassPlugin() override;

    static constexpr const char* xmlTypeName = "lowpass";

    juce::String getName() const override { return "Low/High-Pass Filter"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() noexcept override;
    void applyToBuffer (const PluginRenderContext&) noexcept override;

    /** The filter type a mode text plays as. */
    static int filterTypeForMode (const juce::String&) noexcept;

    juce::CachedValue<float> frequencyValue;
    juce::CachedValue<juce::String> mode;
    AutomatableParameter::Ptr frequency;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    MultimodeFilter filter;
    std::atomic<int> filterTypeForAudio { StateVariableFilter::lowPass };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LowPassPlugin)
};

} // namespace kalvo::engine
