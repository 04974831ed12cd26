/*
 * Runs each channel through its own circular line, feeds the delayed signal back into it and
 * blends it with the input in place. The setters give targets that process glides towards sample
 * by sample, and one write position serves all the lines. prepare sizes the lines and has to come
 * first: without them process leaves the buffer as it is.
 */
#include "engine/dsp/FeedbackDelay.h"

#include "base/FiniteRange.h"
namespace kalvo::engine
{

namespace
{
constexpr double timeGlideSeconds = 0.2;
constexpr double gainGlideSeconds = 0.02;
}

void FeedbackDelay::prepare (double newRate, int numChannels)
{
    sampleRate = newRate;
    lines.setSize (juce::jmax (1, numChannels), (int) (maxDelaySeconds * newRate) + 4);
    feedback.reset (newRate, gainGlideSeconds);
    mix.reset (newRate, gainGlideSeconds);
    delayMs.reset (newRate, timeGlideSeconds);
    delayMs.setCurrentAndTargetValue (delayMs.getTargetValue());
    feedback.setCurrentAndTargetValue (feedback.getTargetValue());
    mix.setCurrentAndTargetValue (mix.getTargetValue());
    reset();
}

void FeedbackDelay::reset() noexcept
{
    lines.clear();
    writePosition = 0;
}

void FeedbackDelay::setDelayMs (float ms) noexcept
{
    ms = limitFinite (0.1f, (float) (maxDelaySeconds * 1000.0) - 1.0f, ms, 0.1f);

    // Delays set here are above zero, so a target that is not predates the first call. That first
    // delay applies at once; later ones glide, which bends the pitch on the way.
    if (delayMs.getTargetValue() <= 0.0f)
        delayMs.setCurrentAndTargetValue (ms);
    else
        delayMs.setTargetValue (ms);
}

// Below 1 so that the repeats die away: at 0.5 each is half the one before.
void FeedbackDelay::setFeedbackGain (float g) noexcept { feedback.setTargetValue (limitFinite (0.0f, 0.99f, g, 0.0f)); }
void FeedbackDelay::setMix (float m) noexcept { mix.setTargetValue (limitFinite (0.0f, 1.0f, m, 0.0f)); }

void FeedbackDelay::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const int numChannels = juce::jmin (buffer.getNumChannels(), lines.getNumChannels());
    const int lineLength = lines.getNumSamples();

    if (numChannels == 0 || lineLength < 4)
        return;

    int position = writePosition;
    const float samplesPerMs = (float) (sampleRate * 0.001);

    for (int s = 0; s < numSamples; ++s)
    {
        // At least one sample, because the line at the write position still holds its oldest
        // sample until this step overwrites it.
        const float d = juce::jmax (1.0f, delayMs.getNextValue() * samplesPerMs);
        // Taken once per sample, outside the channel loop: per channel, a stereo glide would run
        // twice as fast and differ between the sides.
        const float fb = feedback.getNextValue();
        const float wet = mix.getNextValue();

        // Linear interpolation between the two samples around the read point.
        float readPoint = (float) position - d;

        if (readPoint < 0.0f)
            readPoint += (float) lineLength;

        // A write position of 500 and a delay of 100.5 give 399.5, halfway between samples 399 and
        // 400. The last sample's neighbour is the first.
        const int i0 = (int) readPoint;
        const int i1 = i0 + 1 < lineLength ? i0 + 1 : 0;
        const float frac = readPoint - (float) i0;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* line = lines.getWritePointer (ch);
            auto* io = buffer.getWritePointer (ch, startSample);
            const float in = io[s];
            const float delayed = line[i0] + frac * (line[i1] - line[i0]);
            float written = in + fb * delayed;

            // Denormals, and anything not finite, would stay in the loop for good.
            if (! (std::abs (written) >= 1.0e-20f && std::abs (written) < 1.0e30f))
                written = 0.0f;

            // The line takes the input plus feedback, not the blended output, so the mix never
            // alters the repeats.
            line[position] = written;
            io[s] = in * (1.0f - wet) + delayed * wet;
        }

        if (++position >= lineLength)
            position = 0;
    }

    writePosition = position;
}

} // namespace kalvo::engine
