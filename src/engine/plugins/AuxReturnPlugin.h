/*
 * Declares the plugin that brings an aux bus back into a track, with its bus number and level kept
 * in the plugin's state. Audio enters through returnFromBus rather than applyToBuffer, and reset
 * sets the level from which the next block's ramp starts.
 */
#pragma once

#include "engine/Plugin.h"
#include "engine/dsp/CachedConversion.h"

namespace kalvo::engine
{

/** Adds an aux bus into the track at this point of the chain. */
class AuxReturnPlugin : public Plugin
{
    KALVO_CLASS_TAG (AuxReturnPlugin, Plugin)
public:
    explicit AuxReturnPlugin (const PluginCreationInfo&);
    ~AuxReturnPlugin() override;

    static constexpr const char* xmlTypeName = "auxreturn";

    juce::String getName() const override { return "Aux Return"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() noexcept override;
    // Left empty because the bus has to be passed in, which returnFromBus allows for.
    void applyToBuffer (const PluginRenderContext&) noexcept override {}
    bool producesAudioWhenNoAudioInput() { return true; }

    int getBusNumber() const { return busNumber.get(); }
    void setBusNumber (int bus);
    float getGainDb() const { return gainParam->getCurrentValue(); }
    void setGainDb (float dB) { gainParam->setParameter (dB, juce::sendNotification); }

    /** Audio thread: adds bus x gain into dest. */
    void returnFromBus (juce::AudioBuffer<float>& dest, int start, int numSamples,
                        const juce::AudioBuffer<float>& bus) noexcept;

    /** Stable id: "gain" (dB). */
    AutomatableParameter::Ptr gainParam;
    juce::CachedValue<float> gainDb;
    juce::CachedValue<int> busNumber;

private:
    CachedConversion gainFromDb;
    float currentGain() noexcept;
    // Linear gain reached at the end of the last block, not decibels.
    float lastGain = 1.0f;
};

} // namespace kalvo::engine
