#pragma once

#include "engine/Plugin.h"
#include "engine/DerivedParameterCache.h"
#include "engine/dsp/CachedConversion.h"
#include "engine/dsp/StereoGainRamp.h"

namespace kalvo::engine
{

/** Fader law: position 0..1, +6 dB at the top, -100 dB (silence) at 0. */
float decibelsToVolumeFaderPosition (float dB) noexcept;
float volumeFaderPositionToDB (float position) noexcept;

/** The track fader: volume (as a fader position) and pan, smoothed per block.
    Pan is a balance law: the centre passes both sides at unity, pan p < 0
    scales the right side by 1 + p, p > 0 the left side by 1 - p. */
class VolumeAndPanPlugin : public Plugin
{
    KALVO_CLASS_TAG (VolumeAndPanPlugin, Plugin)
public:
    explicit VolumeAndPanPlugin (const PluginCreationInfo&);
    ~VolumeAndPanPlugin() override;

    static constexpr const char* xmlTypeName = "volume";

    juce::String getName() const override { return "Volume & Pan"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() noexcept override;
    void applyToBuffer (const PluginRenderContext&) noexcept override;

    /** Audio thread: the gains applyToBuffer would apply to this block of a buffer with
        that many channels, the plug-in moving on as if it had applied them (the graph
        applies them as it sums the track into its destination). */
    StereoGainRamp takeBlockGains (int numChannels) noexcept;

    float getVolumeDb() const { return volumeFaderPositionToDB (volParam->getCurrentValue()); }
    void setVolumeDb (float dB);
    float getSliderPos() const { return volParam->getCurrentValue(); }
    void setSliderPos (float position);
    float getPan() const { return panParam->getCurrentValue(); }
    void setPan (float pan);

    /** Stable ids: "volume" (fader position) and "pan". */
    AutomatableParameter::Ptr volParam, panParam;
    juce::CachedValue<float> volume, pan;

private:
    struct SideGains
    {
        float left = 1.0f, right = 1.0f;
    };

    SideGains lastGains;
    CachedConversion gainFromPosition;
    DerivedParameterCache<SideGains> targets;
    SideGains targetGains() noexcept;
};

} // namespace kalvo::engine
