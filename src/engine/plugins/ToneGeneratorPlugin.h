#pragma once

#include "engine/Plugin.h"

namespace kalvo::engine
{

/** A sine test tone added to the track (both channels), for tests, meters and calibration. */
class ToneGeneratorPlugin : public Plugin
{
    KALVO_CLASS_TAG (ToneGeneratorPlugin, Plugin)
public:
    explicit ToneGeneratorPlugin (const PluginCreationInfo&);
    ~ToneGeneratorPlugin() override;

    static constexpr const char* xmlTypeName = "tone";

    juce::String getName() const override { return "Tone Generator"; }
    juce::String getPluginType() override { return xmlTypeName; }
    bool isSynth() override { return true; }
    void initialise (const PluginInitialisationInfo&) override { phase = 0.0; }
    void deinitialise() override {}
    void reset() noexcept override { phase = 0.0; }
    void applyToBuffer (const PluginRenderContext&) noexcept override;

    /** Stable ids: "frequency" (Hz) and "level" (dB). */
    AutomatableParameter::Ptr frequencyParam, levelParam;
    juce::CachedValue<float> frequency, level;

private:
    double phase = 0.0;
};

} // namespace kalvo::engine
