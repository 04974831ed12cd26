/*
 * Tracks the highest absolute level of a signal, both in its own samples and after 16x
 * oversampling. process splits a block into workflow-sized pieces, cleans them into `input`,
 * converts them into `output` and raises the shared peak from both. flush does the same for the
 * converter's remaining output, so the peak is complete only after it. A failed conversion is
 * remembered while sample peaks go on being counted.
 */
#include "mastering/TruePeakEstimator.h"

#include "mastering/CancelFlag.h"

#include <cmath>

namespace kalvo::mastering
{

// `channels` is declared before the converter and the buffers, so its clamped value is ready for
// them. The 4096 spare output frames exceed the 1024 the converter asks for beyond the converted
// block.
TruePeakEstimator::TruePeakEstimator (double sampleRate, int numChannels)
    : channels (juce::jlimit (1, 2, numChannels)), converter (sampleRate, sampleRate * oversampling, channels),
      input (channels, workflowBlockFrames), output (channels, workflowBlockFrames * oversampling + 4096)
{
}

void TruePeakEstimator::process (const juce::AudioBuffer<float>& block, int numFrames)
{
    numFrames = juce::jmin (numFrames, block.getNumSamples());

    for (int start = 0; start < numFrames; start += workflowBlockFrames)
    {
        const int n = juce::jmin (workflowBlockFrames, numFrames - start);

        for (int c = 0; c < channels; ++c)
        {
            // A block with fewer channels than the estimator has its last channel read again, so
            // mono feeds both sides.
            const auto* src = block.getReadPointer (juce::jmin (c, block.getNumChannels() - 1), start);
            auto* dst = input.getWritePointer (c);

            for (int i = 0; i < n; ++i)
            {
                // An infinite or NaN sample would otherwise enter the filter and spoil the output
                // around it.
                const float x = std::isfinite (src[i]) ? src[i] : 0.0f;
                dst[i] = x;
                peak = std::max (peak, (double) std::abs (x));
            }
        }

        // Restarts at 0 for each piece, so `output` is overwritten instead of growing with the
        // signal.
        int produced = 0;
        if (const auto e = oversample (input.getArrayOfReadPointers(), n, output, produced); e.isEmpty())
            raiseFromOutput (produced);
        else if (conversionError.isEmpty())
            conversionError = e;
    }
}

void TruePeakEstimator::flush()
{
    int produced = 0;
    if (const auto e = oversampleRemainder (output, produced); e.isEmpty())
        raiseFromOutput (produced);
    else if (conversionError.isEmpty())
        conversionError = e;
}

// A converter that could not be made takes precedence over the conversion errors that follow from
// it.
juce::String TruePeakEstimator::getError() const
{
    return converter.getError().isNotEmpty() ? converter.getError() : conversionError;
}

juce::String TruePeakEstimator::oversample (const float* const* in, int numFrames, juce::AudioBuffer<float>& out,
                                            int& produced)
{
    return converter.process (in, numFrames, out, produced);
}

juce::String TruePeakEstimator::oversampleRemainder (juce::AudioBuffer<float>& out, int& produced)
{
    return converter.flush (out, produced);
}

void TruePeakEstimator::raiseFromOutput (int frames) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (output.getReadPointer (c), frames);
        // Both ends count, as the largest swing may be negative: a range of -0.9 to 0.7 gives 0.9.
        peak = std::max ({ peak, (double) std::abs (range.getStart()), (double) std::abs (range.getEnd()) });
    }
}

} // namespace kalvo::mastering
