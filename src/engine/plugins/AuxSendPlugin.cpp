/*
 * Works out an aux send's level for a block and adds a track's audio to a bus at that level. A
 * caller on the audio thread takes the level through takeSteadyGain or, when that returns false,
 * takeBlockGains, and passes it to addToBus, which is static and touches no plugin state. lastGain
 * links the blocks, so a level must be taken once per block.
 */
#include "engine/plugins/AuxSendPlugin.h"

#include "engine/Edit.h"

namespace kalvo::engine
{

AuxSendPlugin::AuxSendPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    gainDb.referTo (state, "gain", nullptr, 0.0f);
    busNumber.referTo (state, "busNumber", nullptr, 0);
    gainParam = addParam ("gain", "Send Level", { minGainDb, maxGainDb }, 0.0f, "dB");
    gainParam->attachToCurrentValue (gainDb);
}

AuxSendPlugin::~AuxSendPlugin() { gainParam->detachFromCurrentValue(); }

void AuxSendPlugin::setBusNumber (int bus)
{
    if (bus != busNumber.get())
    {
        busNumber = juce::jmax (0, bus);
        edit.invalidatePlaybackGraph();
    }
}

void AuxSendPlugin::initialise (const PluginInitialisationInfo&) { reset(); }

float AuxSendPlugin::currentGain() noexcept
{
    return targetGain.get (*this,
                           [this]
                           {
                               return gainFromDb.get (gainParam->getCurrentModulatedValue(), [] (float dB)
                                                      { return juce::Decibels::decibelsToGain (dB, minGainDb); });
                           });
}

void AuxSendPlugin::reset() noexcept { lastGain = currentGain(); }

// Returning target itself for a tiny difference lets callers test for a steady level with exact
// comparison.
float AuxSendPlugin::rampStartFor (float target) const noexcept
{
    // A change too small to hear is taken at once.
    return juce::approximatelyEqual (target, lastGain) ? target : lastGain;
}

bool AuxSendPlugin::takeSteadyGain (float& gain) noexcept
{
    const auto target = currentGain();

    // lastGain is left untouched here, so takeBlockGains can still ramp from it: from 0.5 to a
    // target of 1.0 this returns false, and takeBlockGains then gives 0.5 and 1.0.
    if (rampStartFor (target) != target)
        return false;

    gain = lastGain = target;
    return true;
}

void AuxSendPlugin::takeBlockGains (float& start, float& end) noexcept
{
    end = currentGain();
    start = rampStartFor (end);
    lastGain = end;
}

void AuxSendPlugin::addToBus (const juce::AudioBuffer<float>& source, int start, int numSamples,
                              juce::AudioBuffer<float>& bus, const StereoGainRamp* sourceGain, float startGain,
                              float gain) noexcept
{
    auto channels = juce::jmin (source.getNumChannels(), bus.getNumChannels());

    for (int c = 0; c < channels; ++c)
    {
        // Channels after the second use the second side's gain.
        if (sourceGain != nullptr)
            sourceGain->addSideThenScaled (juce::jmin (c, 1), bus, c, source, c, start, numSamples, startGain, gain);
        else if (startGain == gain)
            bus.addFrom (c, start, source, c, start, numSamples, gain);
        else
            bus.addFromWithRamp (c, start, source.getReadPointer (c, start), numSamples, startGain, gain);
    }
}

} // namespace kalvo::engine
