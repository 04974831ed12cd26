/*
 * Filters up to two channels in place, with one filter state per channel, in chunks of at most 16
 * samples. The setters record a target or start a crossfade, and process then moves cutoff and
 * blend along chunk by chunk. prepare must run first, since it sets the rate, the glide length and
 * the crossfade step.
 */
#include "engine/dsp/MultimodeFilter.h"

#include "base/FiniteRange.h"
namespace kalvo::engine
{

namespace
{
constexpr double frequencyGlideSeconds = 0.03;
constexpr double modeCrossfadeSeconds = 0.01;
}

void MultimodeFilter::prepare (double newRate) noexcept
{
    sampleRate = newRate;
    frequency.reset (newRate, frequencyGlideSeconds);
    frequency.setCurrentAndTargetValue (frequency.getTargetValue());
    // Blend gained per sample: at 48000 Hz it is 1 / 480, so a crossfade lasts 480 samples.
    modeBlendStep = (float) (1.0 / (modeCrossfadeSeconds * newRate));
    modeBlend = 1.0f;

    for (auto& f : filters)
        f.setBandPassUnitGain (true);

    reset();
    updateCoefficients();
}

void MultimodeFilter::reset() noexcept
{
    for (auto& f : filters)
        f.reset();
}

void MultimodeFilter::setMode (int type) noexcept
{
    // Without this exit, setting the same mode again would restart the blend for nothing.
    if (type == mode)
        return;

    previousMode = mode;
    mode = type;
    modeBlend = 0.0f;
}

void MultimodeFilter::setFrequency (float hz) noexcept
{
    // A multiplicative glide cannot pass through zero, so the target needs a positive lower limit.
    frequency.setTargetValue (limitFinite (10.0f, 24000.0f, hz, 1000.0f));
}

void MultimodeFilter::updateCoefficients() noexcept
{
    for (auto& f : filters)
        f.setCoefficients (sampleRate, frequency.getCurrentValue(), 0.0f);
}

void MultimodeFilter::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const int numChannels = juce::jmin (2, buffer.getNumChannels());

    for (int done = 0; done < numSamples;)
    {
        const int n = juce::jmin (coefficientIntervalSamples, numSamples - done);

        if (frequency.isSmoothing())
        {
            // Skipping first gives the chunk the coefficients for the cutoff at its end.
            frequency.skip (n);
            updateCoefficients();
        }

        // Both channels ramp from this one value; advancing modeBlend inside the channel loop
        // would put the second channel ahead of the first.
        const float blendAtStart = modeBlend;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* data = buffer.getWritePointer (ch, startSample + done);
            auto& filter = filters[(size_t) ch];

            if (blendAtStart >= 1.0f)
            {
                for (int s = 0; s < n; ++s)
                    data[s] = filter.processSample (mode, data[s]);
            }
            else
            {
                float blend = blendAtStart;

                for (int s = 0; s < n; ++s)
                {
                    blend = juce::jmin (1.0f, blend + modeBlendStep);
                    data[s] = filter.processSampleBlended (previousMode, mode, blend, data[s]);
                }
            }
        }

        if (blendAtStart < 1.0f)
            modeBlend = juce::jmin (1.0f, blendAtStart + modeBlendStep * (float) n);

        done += n;
    }

    for (auto& f : filters)
        f.snapToZero();
}

} // namespace kalvo::engine
