/*
 * Runs a block through a chorus and then a reverb, each switched by the settings that come with
 * the block. prepare and process share setReverbParameters, so both derive the reverb's values in
 * the same way.
 */
#include "audio/dsp/ChorusReverbChain.h"

#include "base/FiniteRange.h"

namespace kalvo
{

namespace
{
constexpr float maxChorusRateHz = 20.0f;

float unitOrZero (float v) noexcept { return limitFinite (0.0f, 1.0f, v, 0.0f); }
}

void ChorusReverbChain::prepare (double sampleRate, const Settings& settings)
{
    chorus.prepare (sampleRate);
    // Comes before setSampleRate, which jumps the reverb's smoothed gains to their targets; the
    // other way round, the first block would glide there from the old values.
    setReverbParameters (settings);
    reverb.setSampleRate (sampleRate);
    reverb.reset();
}

void ChorusReverbChain::setReverbParameters (const Settings& s) noexcept
{
    juce::Reverb::Parameters p;
    p.roomSize = unitOrZero (s.reverbSize);
    p.damping = unitOrZero (s.reverbDamping);
    p.wetLevel = unitOrZero (s.reverbMix);
    p.dryLevel = 1.0f - p.wetLevel;
    p.width = 1.0f;
    p.freezeMode = 0.0f;

    const auto& current = reverb.getParameters();

    // Avoids recalculating the reverb when nothing moved. Width and freezeMode need no comparison:
    // they stay at the constants above, which are also juce::Reverb's defaults.
    if (p.roomSize != current.roomSize || p.damping != current.damping || p.wetLevel != current.wetLevel
        || p.dryLevel != current.dryLevel)
        reverb.setParameters (p);
}

void ChorusReverbChain::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                 const Settings& s) noexcept
{
    if (s.chorusEnabled)
        chorus.process (buffer, startSample, numSamples, limitFinite (0.0f, maxChorusRateHz, s.chorusSpeed, 0.0f),
                        unitOrZero (s.chorusDepth), unitOrZero (s.chorusMix));

    if (s.reverbEnabled)
    {
        setReverbParameters (s);

        if (buffer.getNumChannels() >= 2)
            reverb.processStereo (buffer.getWritePointer (0, startSample), buffer.getWritePointer (1, startSample),
                                  numSamples);
        else if (buffer.getNumChannels() == 1)
            reverb.processMono (buffer.getWritePointer (0, startSample), numSamples);
    }
}

} // namespace kalvo
