#pragma once

#include "engine/Plugin.h"
#include "engine/plugins/LevelMeasurer.h"

namespace kalvo::engine
{

/** Measures the track's level where it sits in the chain; the audio passes unchanged. */
class LevelMeterPlugin : public Plugin
{
    KALVO_CLASS_TAG (LevelMeterPlugin, Plugin)
public:
    explicit LevelMeterPlugin (const PluginCreationInfo&);

    static constexpr const char* xmlTypeName = "level";

    juce::String getName() const override { return "Level Meter"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override { measurer.clear(); }
    void deinitialise() override {}
    void applyToBuffer (const PluginRenderContext&) noexcept override;

    LevelMeasurer measurer;
};

} // namespace kalvo::engine
