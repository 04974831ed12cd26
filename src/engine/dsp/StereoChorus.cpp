/*
 * Writes the input into a two-channel ring and mixes it with an interpolated read from behind the
 * write position, at a distance swept by a sine. prepare sizes the ring for the sample rate and
 * has to run before process, which otherwise leaves the buffer as it is. setSettings only moves
 * targets for depth, width and mix, and process steps these once per sample. Both channels share
 * one write position and one LFO phase.
 */
#include "engine/dsp/StereoChorus.h"

#include "base/FiniteRange.h"
#include <cmath>

namespace kalvo::engine
{

namespace
{
constexpr double glideSeconds = 0.05;

inline float readInterpolated (const float* line, int length, float readPoint) noexcept
{
    // One wrap is enough, as the delay is at most 28 ms and the ring is longer than that.
    if (readPoint < 0.0f)
        readPoint += (float) length;

    const int i0 = (int) readPoint;
    // The last sample's neighbour is the first: with length 1242, point 1241.25 blends 3/4 of
    // line[1241] with 1/4 of line[0].
    const int i1 = i0 + 1 < length ? i0 + 1 : 0;
    const float frac = readPoint - (float) i0;
    return line[i0] + frac * (line[i1] - line[i0]);
}
}

void StereoChorus::prepare (double newRate)
{
    sampleRate = newRate;
    // At 44100 Hz, 28 ms is 1234.8 samples, cut to 1234; the 8 spare ones make that 1242.
    lines.setSize (2, (int) ((baseDelayMs + maxDepthMs) * 0.001 * newRate) + 8);
    depthSamples.reset (newRate, glideSeconds);
    width.reset (newRate, glideSeconds);
    mix.reset (newRate, glideSeconds);
    depthSamples.setCurrentAndTargetValue (depthSamples.getTargetValue());
    width.setCurrentAndTargetValue (width.getTargetValue());
    mix.setCurrentAndTargetValue (mix.getTargetValue());
    reset();
}

void StereoChorus::reset() noexcept
{
    lines.clear();
    writePosition = 0;
    lfoPhase = 0.0;
}

void StereoChorus::setSettings (const Settings& s) noexcept
{
    const Settings defaults;
    depthSamples.setTargetValue (
        (float) (limitFinite (0.0f, maxDepthMs, s.depthMs, defaults.depthMs) * 0.001 * sampleRate));
    width.setTargetValue (limitFinite (0.0f, 1.0f, s.width, defaults.width));
    mix.setTargetValue (limitFinite (0.0f, 1.0f, s.mix, defaults.mix));
    speedHz = limitFinite (0.01f, 20.0f, s.speedHz, defaults.speedHz);
}

void StereoChorus::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const int numChannels = juce::jmin (2, buffer.getNumChannels());
    const int length = lines.getNumSamples();

    if (numChannels == 0 || length < 8)
        return;

    const double phaseStep = (double) speedHz / sampleRate;
    const float baseSamples = (float) (baseDelayMs * 0.001 * sampleRate);
    auto* lineL = lines.getWritePointer (0);
    auto* lineR = lines.getWritePointer (1);
    auto* left = buffer.getWritePointer (0, startSample);
    auto* right = numChannels > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    for (int s = 0; s < numSamples; ++s)
    {
        const float depth = depthSamples.getNextValue();
        const float spread = width.getNextValue();
        const float wet = mix.getNextValue();

        const double angle = juce::MathConstants<double>::twoPi * lfoPhase;
        const float lfoL = 0.5f + 0.5f * (float) std::sin (angle);
        // Width 0.5 adds a quarter cycle: while the left passes 0.5 going up, the right is at its
        // peak of 1.
        const float lfoR = 0.5f + 0.5f * (float) std::sin (angle + juce::MathConstants<double>::pi * spread);

        lfoPhase += phaseStep;

        if (lfoPhase >= 1.0)
            lfoPhase -= 1.0;

        const float inL = left[s];
        const float inR = right != nullptr ? right[s] : inL;
        lineL[writePosition] = inL;
        lineR[writePosition] = inR;

        // The sweep only lengthens the base delay: at 44100 Hz a depth of 3 ms moves it between
        // 352.8 and 485.1 samples.
        const float delayedL = readInterpolated (lineL, length, (float) writePosition - (baseSamples + depth * lfoL));
        const float delayedR = readInterpolated (lineR, length, (float) writePosition - (baseSamples + depth * lfoR));

        left[s] = inL * (1.0f - wet) + delayedL * wet;

        if (right != nullptr)
            right[s] = inR * (1.0f - wet) + delayedR * wet;

        if (++writePosition >= length)
            writePosition = 0;
    }
}

} // namespace kalvo::engine
