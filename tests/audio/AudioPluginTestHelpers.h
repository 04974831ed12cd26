#pragma once

#include "support/EngineTestHelpers.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalvo::test
{

/** A built-in plug-in made directly on an edit, new or from a saved state. */
template <typename PluginType>
juce::ReferenceCountedObjectPtr<PluginType> makePlugin (engine::Edit& edit, juce::ValueTree state = {})
{
    const auto isNew = ! state.isValid();

    if (isNew)
        state = juce::ValueTree (engine::Plugin::pluginTag);

    return new PluginType ({ edit, state, isNew });
}

/** One block through a plug-in, in place, the whole buffer. */
inline void processBlock (engine::Plugin& plugin, juce::AudioBuffer<float>& buffer, int start = 0, int num = -1)
{
    engine::PluginRenderContext rc;
    rc.destBuffer = &buffer;
    rc.bufferStartSample = start;
    rc.bufferNumSamples = num < 0 ? buffer.getNumSamples() - start : num;
    plugin.applyToBuffer (rc);
}

/** Two channels of distinct tones: 0.5 x sine 440 Hz left, 0.25 x sine 660 Hz right, from a sample index. */
inline juce::AudioBuffer<float> makeStereoTestSignal (int numSamples, int fromSample = 0, double rate = 48000.0)
{
    juce::AudioBuffer<float> b (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = (double) (fromSample + i) / rate;
        b.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * t));
        b.setSample (1, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 660.0 * t));
    }

    return b;
}

} // namespace kalvo::test
