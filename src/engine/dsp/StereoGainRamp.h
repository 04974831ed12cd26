#pragma once

#include "engine/dsp/ScaledSum.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalvo::engine
{

/** One block's gain on each side of a stereo signal, ramping from start to end
    (equal on a steady side).

    addSide gives exactly the samples of applying the gains in place and then
    adding, so that the graph can scale a track while it sums it into its
    destination instead of in a pass of its own. Audio thread.
*/
struct StereoGainRamp
{
    float start[2] { 1.0f, 1.0f }, end[2] { 1.0f, 1.0f };

    bool isSteady (int side) const noexcept { return start[side] == end[side]; }

    /** Scales the buffer's first two channels in place. */
    void applyTo (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) const noexcept
    {
        for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
        {
            if (isSteady (c))
                buffer.applyGain (c, startSample, numSamples, end[c]);
            else
                buffer.applyGainRamp (c, startSample, numSamples, start[c], end[c]);
        }
    }

    /** Adds one side of a source channel, scaled, into dest. */
    void addSide (int side, juce::AudioBuffer<float>& dest, int destChannel, const juce::AudioBuffer<float>& source,
                  int sourceChannel, int numSamples) const noexcept
    {
        if (source.hasBeenCleared())
            return;

        if (isSteady (side))
            dest.addFrom (destChannel, 0, source, sourceChannel, 0, numSamples, end[side]);
        else
            dest.addFromWithRamp (destChannel, 0, source.getReadPointer (sourceChannel), numSamples, start[side],
                                  end[side]);
    }

    /** Adds one side of a source channel into dest, scaled first by these gains and
        then by a second gain ramping from secondStart to secondEnd (an aux send after
        a volume the graph has not applied yet): the samples of applying this ramp in
        place and then AudioBuffer::addFrom or addFromWithRamp with the second gain. */
    void addSideThenScaled (int side, juce::AudioBuffer<float>& dest, int destChannel,
                            const juce::AudioBuffer<float>& source, int sourceChannel, int startSample, int numSamples,
                            float secondStart, float secondEnd) const noexcept
    {
        const bool secondSteady = secondStart == secondEnd;

        if (source.hasBeenCleared() || numSamples <= 0 || (secondSteady && secondEnd == 0.0f))
            return;

        // A cleared destination holds zeros, so adding into it is copying.
        auto* d = dest.getWritePointer (destChannel, startSample);
        const auto* s = source.getReadPointer (sourceChannel, startSample);

        if (isSteady (side) && secondSteady)
        {
            const ScaledSum::Term term { s, end[side], secondEnd };
            ScaledSum::addInto (d, &term, 1, numSamples);
            return;
        }

        const auto n = (float) numSamples;
        auto first = isSteady (side) ? end[side] : start[side];
        const auto firstStep = isSteady (side) ? 0.0f : (end[side] - start[side]) / n;
        auto second = secondStart;
        const auto secondStep = secondSteady ? 0.0f : (secondEnd - secondStart) / n;

        for (int i = 0; i < numSamples; ++i)
        {
            d[i] += second * (s[i] * first);
            first += firstStep;
            second += secondStep;
        }
    }

    /** The same into a plain channel (a device output). */
    void addSide (int side, float* dest, const float* source, int numSamples) const noexcept
    {
        if (isSteady (side))
        {
            const auto gain = end[side];

            if (gain == 1.0f)
                juce::FloatVectorOperations::add (dest, source, numSamples);
            else if (gain != 0.0f)
                juce::FloatVectorOperations::addWithMultiply (dest, source, gain, numSamples);

            return;
        }

        // As AudioBuffer::applyGainRamp steps it.
        auto gain = start[side];
        const auto increment = (end[side] - gain) / (float) numSamples;

        for (int i = 0; i < numSamples; ++i)
        {
            dest[i] += source[i] * gain;
            gain += increment;
        }
    }
};

} // namespace kalvo::engine
