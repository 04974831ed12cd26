/*
 * Mixes a sine wave into every channel of the block, with frequency and level read once per block
 * from their parameters. The phase member carries the wave from one block to the next without a
 * jump.
 */
#include "engine/plugins/ToneGeneratorPlugin.h"

namespace kalvo::engine
{

ToneGeneratorPlugin::ToneGeneratorPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    frequency.referTo (state, "frequency", nullptr, 440.0f);
    level.referTo (state, "level", nullptr, 0.0f);
    frequencyParam = addParam ("frequency", "Frequency", { 10.0f, 20000.0f, 0.0f, 0.3f }, 440.0f, "Hz");
    levelParam = addParam ("level", "Level", { -100.0f, 0.0f }, 0.0f, "dB");
    frequencyParam->attachToCurrentValue (frequency);
    levelParam->attachToCurrentValue (level);
}

ToneGeneratorPlugin::~ToneGeneratorPlugin()
{
    frequencyParam->detachFromCurrentValue();
    levelParam->detachFromCurrentValue();
}

void ToneGeneratorPlugin::applyToBuffer (const PluginRenderContext& rc) noexcept
{
    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    // The bottom of the level range, -100 dB, gives a gain of exactly 0.
    auto gain = juce::Decibels::decibelsToGain (levelParam->getCurrentModulatedValue(), -100.0f);
    // Radians per sample: 440 Hz at 44100 samples per second gives about 0.0627.
    auto delta = juce::MathConstants<double>::twoPi * frequencyParam->getCurrentModulatedValue() / sampleRate;
    auto& buffer = *rc.destBuffer;
    auto p = phase;

    for (int i = 0; i < rc.bufferNumSamples; ++i)
    {
        auto v = gain * (float) std::sin (p);
        p += delta;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.addSample (c, rc.bufferStartSample + i, v);
    }

    // Wrapping to one turn keeps the phase small, so it loses no precision over a long run.
    phase = std::fmod (p, juce::MathConstants<double>::twoPi);
}

} // namespace kalvo::engine
