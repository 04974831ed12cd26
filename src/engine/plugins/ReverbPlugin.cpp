/*
 * Runs each block in place through juce::Reverb, with five parameters read once at its start.
 * currentParameters gathers their modulated values, and applyToBuffer passes them on only when one
 * differs from what the reverb already holds. Both initialise and reset clear the tail.
 */
#include "engine/plugins/ReverbPlugin.h"

namespace kalvo::engine
{

ReverbPlugin::ReverbPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    // Ties together the three parts of one setting: the stored property, the CachedValue and the
    // parameter. The property name and the parameter id can differ, as in "roomSize" and "room
    // size", so neither can stand in for the other.
    auto make = [this] (juce::CachedValue<float>& value, AutomatableParameter::Ptr& param, const char* property,
                        const char* paramID, const char* name, float defaultValue)
    {
        value.referTo (state, property, nullptr, defaultValue);
        param = addParam (paramID, name, { 0.0f, 1.0f }, defaultValue);
        param->attachToCurrentValue (value);
    };

    make (roomSizeValue, roomSizeParam, "roomSize", "room size", "Room Size", 0.5f);
    make (dampValue, dampParam, "damp", "damping", "Damping", 0.5f);
    make (wetValue, wetParam, "wet", "wet level", "Wet Level", 0.33f);
    make (dryValue, dryParam, "dry", "dry level", "Dry Level", 0.4f);
    make (widthValue, widthParam, "width", "width", "Width", 1.0f);
}

ReverbPlugin::~ReverbPlugin()
{
    // The CachedValues are members and die with this object, so each parameter lets go of its own
    // first.
    for (auto* p : { roomSizeParam.get(), dampParam.get(), wetParam.get(), dryParam.get(), widthParam.get() })
        p->detachFromCurrentValue();
}

juce::Reverb::Parameters ReverbPlugin::currentParameters() const noexcept
{
    juce::Reverb::Parameters p;
    p.roomSize = roomSizeParam->getCurrentModulatedValue();
    p.damping = dampParam->getCurrentModulatedValue();
    p.wetLevel = wetParam->getCurrentModulatedValue();
    p.dryLevel = dryParam->getCurrentModulatedValue();
    p.width = widthParam->getCurrentModulatedValue();
    // Freeze stays off; no parameter controls it, which is why the comparison in applyToBuffer
    // leaves it out.
    p.freezeMode = 0.0f;
    return p;
}

void ReverbPlugin::initialise (const PluginInitialisationInfo& info)
{
    reverb.setSampleRate (info.sampleRate);
    reverb.setParameters (currentParameters());
    reverb.reset();
}

void ReverbPlugin::reset() noexcept { reverb.reset(); }

void ReverbPlugin::applyToBuffer (const PluginRenderContext& rc) noexcept
{
    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    auto& buffer = *rc.destBuffer;
    const auto p = currentParameters();

    if (p.roomSize != reverb.getParameters().roomSize || p.damping != reverb.getParameters().damping
        || p.wetLevel != reverb.getParameters().wetLevel || p.dryLevel != reverb.getParameters().dryLevel
        || p.width != reverb.getParameters().width)
        reverb.setParameters (p);

    // Only the first two channels are processed; any further ones keep their input.
    if (buffer.getNumChannels() >= 2)
        reverb.processStereo (buffer.getWritePointer (0, rc.bufferStartSample),
                              buffer.getWritePointer (1, rc.bufferStartSample), rc.bufferNumSamples);
    else if (buffer.getNumChannels() == 1)
        reverb.processMono (buffer.getWritePointer (0, rc.bufferStartSample), rc.bufferNumSamples);

    // A NaN or infinity that came in would ring in the comb filters for good.
    if (buffer.getNumChannels() > 0
        && ! std::isfinite (buffer.getSample (0, rc.bufferStartSample + rc.bufferNumSamples - 1)))
        reverb.reset();
}

} // namespace kalvo::engine
