/*
 * Mixes an aux bus into a track's buffer at a level set in decibels. The constructor ties the
 * stored gain to an automatable parameter; returnFromBus reads that parameter through currentGain
 * and ramps from lastGain, the level the previous block ended on.
 */
#include "engine/plugins/AuxReturnPlugin.h"

#include "engine/Edit.h"
#include "engine/plugins/AuxSendPlugin.h"

namespace kalvo::engine
{

AuxReturnPlugin::AuxReturnPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    gainDb.referTo (state, "gain", nullptr, 0.0f);
    busNumber.referTo (state, "busNumber", nullptr, 0);
    gainParam = addParam ("gain", "Return Level", { AuxSendPlugin::minGainDb, AuxSendPlugin::maxGainDb }, 0.0f, "dB");
    gainParam->attachToCurrentValue (gainDb);
}

// The parameter is attached to gainDb, a member that dies with this object, so the tie is cut
// first.
AuxReturnPlugin::~AuxReturnPlugin() { gainParam->detachFromCurrentValue(); }

void AuxReturnPlugin::setBusNumber (int bus)
{
    if (bus != busNumber.get())
    {
        busNumber = juce::jmax (0, bus);
        edit.invalidatePlaybackGraph();
    }
}

void AuxReturnPlugin::initialise (const PluginInitialisationInfo&) { reset(); }

float AuxReturnPlugin::currentGain() noexcept
{
    // At the lowest level decibelsToGain returns exactly 0, so the return is silent there.
    return gainFromDb.get (gainParam->getCurrentModulatedValue(),
                           [] (float dB) { return juce::Decibels::decibelsToGain (dB, AuxSendPlugin::minGainDb); });
}

// Without this the first block would ramp from a stale level.
void AuxReturnPlugin::reset() noexcept { lastGain = currentGain(); }

void AuxReturnPlugin::returnFromBus (juce::AudioBuffer<float>& dest, int start, int numSamples,
                                     const juce::AudioBuffer<float>& bus) noexcept
{
    auto gain = currentGain();
    auto channels = juce::jmin (dest.getNumChannels(), bus.getNumChannels());

    for (int c = 0; c < channels; ++c)
    {
        if (juce::approximatelyEqual (gain, lastGain))
            dest.addFrom (c, start, bus, c, start, numSamples, gain);
        else
            dest.addFromWithRamp (c, start, bus.getReadPointer (c, start), numSamples, lastGain, gain);
    }

    // Set only after the loop, because the channels must share the same ramp start.
    lastGain = gain;
}

} // namespace kalvo::engine
