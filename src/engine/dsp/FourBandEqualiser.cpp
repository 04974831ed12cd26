/*
 * Filters a buffer in place through four biquads in series on each of up to two channels. setBand
 * only stores limited targets and aims the smoothers at them; process works in runs of at most 16
 * samples, and before each run retune moves the smoothers on and turns their values into
 * coefficients. prepare has to come first, since it gives the smoothers their ramp length and the
 * filters their first coefficients.
 */
#include "engine/dsp/FourBandEqualiser.h"

#include "base/FiniteRange.h"
namespace kalvo::engine
{

namespace
{
constexpr double glideSeconds = 0.03;
}

void FourBandEqualiser::prepare (double newRate) noexcept
{
    sampleRate = newRate;

    for (int b = 0; b < numBands; ++b)
    {
        frequency[(size_t) b].reset (newRate, glideSeconds);
        gain[(size_t) b].reset (newRate, glideSeconds);
        q[(size_t) b].reset (newRate, glideSeconds);
        frequency[(size_t) b].setCurrentAndTargetValue (targets[(size_t) b].frequencyHz);
        gain[(size_t) b].setCurrentAndTargetValue (targets[(size_t) b].gainDb);
        q[(size_t) b].setCurrentAndTargetValue (targets[(size_t) b].q);
    }

    reset();
    // Without the smoothing test, each band gets coefficients even though its smoothers are at
    // rest.
    retune (false, 0);
}

void FourBandEqualiser::reset() noexcept
{
    for (auto& channel : filters)
        for (auto& f : channel)
            f.reset();
}

void FourBandEqualiser::setBand (int band, Band target) noexcept
{
    if (! juce::isPositiveAndBelow (band, numBands))
        return;

    // The lower limit stays above zero because a multiplicative smoother cannot glide to or from
    // zero.
    target.frequencyHz = limitFinite (10.0f, 24000.0f, target.frequencyHz, 1000.0f);
    target.q = limitFinite (0.05f, 20.0f, target.q, 0.5f);
    target.gainDb = limitFinite (-48.0f, 48.0f, target.gainDb, 0.0f);
    targets[(size_t) band] = target;
    frequency[(size_t) band].setTargetValue (target.frequencyHz);
    gain[(size_t) band].setTargetValue (target.gainDb);
    q[(size_t) band].setTargetValue (target.q);
}

void FourBandEqualiser::retune (bool smoothing, int samplesToSkip) noexcept
{
    for (int b = 0; b < numBands; ++b)
    {
        auto& f = frequency[(size_t) b];
        auto& g = gain[(size_t) b];
        auto& bq = q[(size_t) b];

        // A band at rest keeps its coefficients, so a steady equaliser costs only this test per
        // run.
        if (smoothing && ! (f.isSmoothing() || g.isSmoothing() || bq.isSmoothing()))
            continue;

        // The smoothers move before they are read, so a run is filtered with the values reached at
        // its end.
        f.skip (samplesToSkip);
        g.skip (samplesToSkip);
        bq.skip (samplesToSkip);

        const double hz = f.getCurrentValue(), gainDb = g.getCurrentValue(), quality = bq.getCurrentValue();

        for (auto& channel : filters)
        {
            auto& filter = channel[(size_t) b];

            if (b == 0)
                filter.setLowShelf (sampleRate, hz, quality, gainDb);
            else if (b == numBands - 1)
                filter.setHighShelf (sampleRate, hz, quality, gainDb);
            else
                filter.setPeak (sampleRate, hz, quality, gainDb);
        }
    }
}

void FourBandEqualiser::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const int numChannels = juce::jmin (buffer.getNumChannels(), maxChannels);

    for (int done = 0; done < numSamples;)
    {
        // The last run may be shorter: 40 samples are taken as 16, 16 and 8.
        const int n = juce::jmin (retuneIntervalSamples, numSamples - done);
        retune (true, n);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* data = buffer.getWritePointer (ch, startSample + done);

            for (int b = 0; b < numBands; ++b)
            {
                auto& filter = filters[(size_t) ch][(size_t) b];

                for (int s = 0; s < n; ++s)
                    data[s] = filter.processSample (data[s]);
            }
        }

        done += n;
    }

    for (auto& channel : filters)
        for (auto& f : channel)
            f.snapToZero();
}

} // namespace kalvo::engine
