#pragma once

#include "engine/Plugin.h"
#include "engine/DerivedParameterCache.h"
#include "engine/dsp/CachedConversion.h"
#include "engine/dsp/StereoGainRamp.h"

namespace kalvo::engine
{

/** Sends the track's audio at this point of the chain to an aux bus; the
    track's own audio passes unchanged. The graph delivers the bus. */
class AuxSendPlugin : public Plugin
{
    KALVO_CLASS_TAG (AuxSendPlugin, Plugin)
public:
    explicit AuxSendPlugin (const PluginCreationInfo&);
    ~AuxSendPlugin() override;

    static constexpr const char* xmlTypeName = "auxsend";
    static constexpr float minGainDb = -100.0f, maxGainDb = 6.0f;

    juce::String getName() const override { return "Aux Send"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() noexcept override;
    void applyToBuffer (const PluginRenderContext&) noexcept override {}

    int getBusNumber() const { return busNumber.get(); }
    void setBusNumber (int bus);
    float getGainDb() const { return gainParam->getCurrentValue(); }
    void setGainDb (float dB) { gainParam->setParameter (dB, juce::sendNotification); }

    /** Audio thread: this block's send level, ramping from start to end (equal when steady),
        taken as the level reached. */
    void takeBlockGains (float& start, float& end) noexcept;

    /** Any thread: adds source x a level ramping from startGain to endGain into the bus; with a
        sourceGain, the source is taken as scaled by it first (a track volume not yet applied). */
    static void addToBus (const juce::AudioBuffer<float>& source, int start, int numSamples,
                          juce::AudioBuffer<float>& bus, const StereoGainRamp* sourceGain, float startGain,
                          float endGain) noexcept;

    /** Audio thread: this block's send level when it does not ramp, taken as the level
        reached; false when it ramps (takeBlockGains then gives the ramp). */
    bool takeSteadyGain (float& gain) noexcept;

    /** Stable id: "gain" (dB). */
    AutomatableParameter::Ptr gainParam;
    juce::CachedValue<float> gainDb;
    juce::CachedValue<int> busNumber;

private:
    CachedConversion gainFromDb;
    DerivedParameterCache<float> targetGain;
    float currentGain() noexcept;
    /** Where this block's ramp to target starts. */
    float rampStartFor (float target) const noexcept;
    float lastGain = 0.0f;
};

} // namespace kalvo::engine
