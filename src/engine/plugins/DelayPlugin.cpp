/*
 * Runs a two-channel feedback delay whose settings arrive by two routes. Feedback and mix are
 * automatable parameters read at their modulated values before each block, while the length is a
 * plain stored property that a state listener clamps and copies into an atomic for the audio
 * thread. updateFeedback() brings both routes together ahead of prepare() and of process().
 */
#include "engine/plugins/DelayPlugin.h"

namespace kalvo::engine
{

static const juce::Identifier lengthProperty ("length");
static constexpr float feedbackFloorDb = -30.0f;

DelayPlugin::DelayPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    feedbackValue.referTo (state, "feedback", nullptr, -6.0f);
    mixValue.referTo (state, "mix", nullptr, 0.3f);
    lengthMs.referTo (state, lengthProperty, nullptr, 150);

    feedbackDb = addParam ("feedback", "Feedback", { feedbackFloorDb, 0.0f }, -6.0f, "dB");
    mixProportion = addParam ("mix proportion", "Mix", { 0.0f, 1.0f }, 0.3f);
    feedbackDb->attachToCurrentValue (feedbackValue);
    mixProportion->attachToCurrentValue (mixValue);

    lengthForAudio = juce::jlimit (minLengthMs, maxLengthMs, lengthMs.get());
    state.addListener (this);
}

DelayPlugin::~DelayPlugin()
{
    state.removeListener (this);
    feedbackDb->detachFromCurrentValue();
    mixProportion->detachFromCurrentValue();
}

void DelayPlugin::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == state && property == lengthProperty)
        lengthForAudio = juce::jlimit (minLengthMs, maxLengthMs, (int) state[lengthProperty]);
}

void DelayPlugin::updateFeedback() noexcept
{
    delay.setDelayMs ((float) lengthForAudio.load (std::memory_order_relaxed));
    // The cut-off sits 0.01 dB below the parameter's lowest value, because decibelsToGain()
    // returns 0 at or below it: -30 dB thus gives a gain of about 0.032 instead of silence, and -6
    // dB about 0.5.
    delay.setFeedbackGain (
        juce::Decibels::decibelsToGain (feedbackDb->getCurrentModulatedValue(), feedbackFloorDb - 0.01f));
    delay.setMix (mixProportion->getCurrentModulatedValue());
}

void DelayPlugin::initialise (const PluginInitialisationInfo& info)
{
    updateFeedback();
    delay.prepare (info.sampleRate, 2);
}

void DelayPlugin::reset() noexcept { delay.reset(); }

void DelayPlugin::applyToBuffer (const PluginRenderContext& rc) noexcept
{
    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    updateFeedback();
    delay.process (*rc.destBuffer, rc.bufferStartSample, rc.bufferNumSamples);
}

} // namespace kalvo::engine
