/*
 * Runs each block through one filter whose type and cutoff are set afresh at its start. The stored
 * mode text becomes a number in filterTypeForMode when the state changes and is kept in the atomic
 * filterTypeForAudio, so applyToBuffer reads neither a string nor the tree. The cutoff is the
 * parameter's modulated value.
 */
#include "engine/plugins/LowPassPlugin.h"

namespace kalvo::engine
{

static const juce::Identifier modeProperty ("mode");

LowPassPlugin::LowPassPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    frequencyValue.referTo (state, "frequency", nullptr, 5000.0f);
    mode.referTo (state, modeProperty, nullptr, "lowpass");

    juce::NormalisableRange<float> range (10.0f, 22000.0f);
    // Puts 2000 Hz at the middle of the control's travel; a linear range would have 11005 Hz
    // there.
    range.setSkewForCentre (2000.0f);
    frequency = addParam ("frequency", "Frequency", range, 5000.0f, "Hz");
    frequency->attachToCurrentValue (frequencyValue);

    // Set directly here, since the listener only hears changes made after it is added.
    filterTypeForAudio = filterTypeForMode (mode.get());
    state.addListener (this);
}

LowPassPlugin::~LowPassPlugin()
{
    state.removeListener (this);
    frequency->detachFromCurrentValue();
}

int LowPassPlugin::filterTypeForMode (const juce::String& text) noexcept
{
    if (text == "highpass")
        return StateVariableFilter::highPass;
    if (text == "bandpass")
        return StateVariableFilter::bandPass;
    // The comparison is case-sensitive, so "HighPass" ends up here too.
    return StateVariableFilter::lowPass;
}

void LowPassPlugin::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == state && property == modeProperty)
        filterTypeForAudio = filterTypeForMode (state[modeProperty].toString());
}

void LowPassPlugin::initialise (const PluginInitialisationInfo& info)
{
    filter.setFrequency (frequency->getCurrentModulatedValue());
    filter.setMode (filterTypeForAudio);
    filter.prepare (info.sampleRate);
}

void LowPassPlugin::reset() noexcept { filter.reset(); }

void LowPassPlugin::applyToBuffer (const PluginRenderContext& rc) noexcept
{
    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    filter.setMode (filterTypeForAudio.load (std::memory_order_relaxed));
    filter.setFrequency (frequency->getCurrentModulatedValue());
    filter.process (*rc.destBuffer, rc.bufferStartSample, rc.bufferNumSamples);
}

} // namespace kalvo::engine
