/*
 * Limits two channels in two passes, each turning peaks into target gains that a look-ahead stage
 * smooths and applies to delayed audio. process divides the driven signal by the ceiling, limits
 * it oversampled, brings it down, band-limits it, limits it again by its interpolated peaks and
 * multiplies the ceiling back in. The result is then blended with a dry copy delayed by the full
 * latency. prepare must run before process, because it creates the oversampler and sizes the
 * delays and scratch buffers.
 */
#include "audio/mastering/Maximizer.h"

#include "audio/mastering/MasteringOversampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kalvo::mastering
{

namespace
{
constexpr float oversampledLimit = 0.9885531067848206f; // -0.1 dB
// Extra room below the ceiling for the second stage; prepare adds the loss between interpolator
// phases to it.
constexpr double interSampleMarginDb = 0.15;
constexpr int interpolatorPhases = 16;

// The band the base-rate stage keeps, as fractions of the sample rate: flat to
// bandLimitPass, 70 dB down from bandLimitStop.
constexpr double bandLimitPass = 0.44, bandLimitStop = 0.465, bandLimitRejectionDb = 70.0;
constexpr float defaultReleaseMs = 150.0f;
constexpr float slowestStageBReleaseMs = 50.0f;

// Raised to the number of samples in ms, this coefficient gives 1/e. For 150 ms at 48 kHz that is
// 7200 samples and a coefficient of about 0.99986.
float releaseCoefficient (double samplesPerMs, float ms) noexcept
{
    return (float) std::exp (-1.0 / (samplesPerMs * (double) ms));
}

/** A Kaiser-windowed lowpass of even order, so that it delays by whole samples. */
juce::dsp::FIR::Coefficients<float>::Ptr designBandLimit (double rate)
{
    constexpr auto width = bandLimitStop - bandLimitPass;
    const auto beta = 0.1102 * (bandLimitRejectionDb - 8.7);
    // Kaiser's estimate of the length needed for this rejection and width. Here it gives 173, made
    // even as 174, so the filter has 175 taps and delays by 87 samples at any sample rate.
    auto order =
        (size_t) std::ceil ((bandLimitRejectionDb - 7.95) / (2.285 * width * juce::MathConstants<double>::twoPi));
    order += order % 2;
    auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassWindowMethod (
        (float) (0.5 * (bandLimitPass + bandLimitStop) * rate), rate, order,
        juce::dsp::WindowingFunction<float>::kaiser, (float) beta);

    // A DC gain of exactly 1, so that what the band keeps passes unchanged.
    auto* h = coefficients->getRawCoefficients();
    const auto sum = std::accumulate (h, h + order + 1, 0.0);
    std::for_each (h, h + order + 1, [sum] (float& v) { v = (float) (v / sum); });
    return coefficients;
}
} // namespace

// Sets both stages to the default release, so another release time has to be set again afterwards
// through setReleaseMs.
void Maximizer::prepare (double rate, int oversamplingFactor, int maximumBlockSize)
{
    sampleRate = rate;
    factor = oversamplingFactor;
    oversampler = makeMasteringOversampler (factor, maximumBlockSize);

    lookahead = (int) std::ceil (0.003 * rate);
    shortWindow = (int) std::ceil (0.001 * rate);
    const auto taps = factor == 8 ? 96 : 64;
    // Stage B's window plus the interpolator's own delay of taps / 2 - 1, so that the audio meets
    // the gains computed from its peaks. At 48 kHz and factor 4 this is 48 + 31 = 79.
    const auto alignment = shortWindow + taps / 2 - 1;
    const auto bandLimitCoefficients = designBandLimit (rate);
    const auto bandLimitDelay = (int) bandLimitCoefficients->getFilterOrder() / 2;
    // Each delay in the wet path has to be counted here, because the dry copy is delayed by this
    // sum. At 48 kHz and factor 4 it is 144 + 87 + 79 = 310 samples plus the oversampler's
    // latency.
    latency = (int) std::lround (oversampler->getLatencyInSamples()) + lookahead + bandLimitDelay + alignment;

    // Between two phases a peak can hide by up to 1 / cos(pi f / P) at the highest
    // frequency f the band keeps.
    const auto gridDb =
        -20.0 * std::log10 (std::cos (juce::MathConstants<double>::pi * bandLimitStop / interpolatorPhases));
    // The grid loss is about 0.036 dB, so the limit lies near -0.186 dB, or 0.979.
    interSampleLimit = (float) juce::Decibels::decibelsToGain (-interSampleMarginDb - gridDb);

    // Stage A counts in oversampled samples, stage B in base-rate samples. At 48 kHz and factor 4,
    // windowA is 576 with an average over 192, and stage B has 48 with an average over 24.
    const auto windowA = factor * lookahead;
    const auto averageA = std::min (windowA + 1, std::max (1, factor * (int) std::floor (0.001 * rate)));
    const auto averageB = std::min (shortWindow + 1, std::max (1, shortWindow / 2));

    for (size_t c = 0; c < 2; ++c)
    {
        dryDelay[c].setLength (latency);
        lookaheadDelay[c].setLength (windowA);
        alignmentDelay[c].setLength (alignment);
        interpolator[c].design (taps, interpolatorPhases);
        bandLimit[c].prepare (bandLimitCoefficients->getRawCoefficients(),
                              (int) bandLimitCoefficients->getFilterOrder() + 1, maximumBlockSize);
        stageA[c].prepare (windowA, averageA, releaseCoefficient (factor * rate * 0.001, defaultReleaseMs));
        stageB[c].prepare (shortWindow, averageB, releaseCoefficient (rate * 0.001, defaultReleaseMs));
    }

    // These sizes bound numSamples in process, which does not check it.
    dry.setSize (2, maximumBlockSize);
    bandLimited.setSize (2, maximumBlockSize);
    interSamplePeaks.setSize (2, maximumBlockSize);
    ceilingPerSample.assign ((size_t) maximumBlockSize, 1.0f);
    linkPerSample.assign ((size_t) maximumBlockSize, 0.0f);
    stageATargets.setSize (2, factor * maximumBlockSize);
}

void Maximizer::setReleaseMs (float ms) noexcept
{
    for (size_t c = 0; c < 2; ++c)
    {
        // Stage A runs factor times as often, so its coefficient needs the higher rate for the
        // same time in ms. Stage B does not release faster than 50 ms: a setting of 10 ms reaches
        // stage A alone.
        stageA[c].setReleaseCoefficient (releaseCoefficient (factor * sampleRate * 0.001, ms));
        stageB[c].setReleaseCoefficient (
            releaseCoefficient (sampleRate * 0.001, std::max (ms, slowestStageBReleaseMs)));
    }
}

void Maximizer::process (float* const* wet, int numSamples, Controls c, float& gainDb) noexcept
{
    // While off, the audio still passes through the dry delay, which keeps the latency constant,
    // and the other smoothers keep moving. gainDb stays as it came in.
    if (c.enable.isOff())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            wet[0][i] = dryDelay[0].push (wet[0][i]);
            wet[1][i] = dryDelay[1].push (wet[1][i]);
            c.drive.step();
            c.ceiling.step();
            c.link.step();
        }

        return;
    }

    // Drive, then normalise to the ceiling: the stages limit to just under 1.
    for (int i = 0; i < numSamples; ++i)
    {
        // Each smoother steps once per sample, and its value is stored because later loops need it
        // again. With a ceiling of 0.891 and a drive of 1, a sample of 0.95 becomes about 1.066.
        const auto ceiling = c.ceiling.step();
        ceilingPerSample[(size_t) i] = ceiling;
        linkPerSample[(size_t) i] = c.link.step();
        const auto gain = c.drive.step() / ceiling;

        for (int ch = 0; ch < 2; ++ch)
        {
            // The dry copy has to be taken before the gain overwrites the sample.
            dry.setSample (ch, i, dryDelay[(size_t) ch].push (wet[ch][i]));
            wet[ch][i] *= gain;
        }
    }

    juce::dsp::AudioBlock<float> block (wet, 2, 0, (size_t) numSamples);
    auto up = oversampler->processSamplesUp (block);
    float* upL = up.getChannelPointer (0);
    float* upR = up.getChannelPointer (1);
    auto* targetL = stageATargets.getWritePointer (0);
    auto* targetR = stageATargets.getWritePointer (1);

    for (int j = 0; j < numSamples; ++j)
    {
        const auto link = linkPerSample[(size_t) j];

        for (int o = j * factor; o < (j + 1) * factor; ++o)
        {
            // The floor of 1.0e-12 avoids a division by zero in silence, where the gain comes out
            // as 1.
            const auto gL = std::min (1.0f, oversampledLimit / std::max (std::abs (upL[o]), 1.0e-12f));
            const auto gR = std::min (1.0f, oversampledLimit / std::max (std::abs (upR[o]), 1.0e-12f));
            const auto gm = std::min (gL, gR);
            // A link of 0 keeps each channel's own gain and 1 gives both the smaller one. Gains of
            // 1 and 0.5 at a link of 0.5 become 0.75 and 0.5, so linking does not raise a gain
            // above what its channel needs.
            targetL[o] = gL + (gm - gL) * link;
            targetR[o] = gR + (gm - gR) * link;
        }
    }

    // Each stage over the block in turn, its gains over its targets.
    const auto oversampled = numSamples * factor;
    stageA[0].process (targetL, targetL, oversampled);
    stageA[1].process (targetR, targetR, oversampled);
    auto smallest = 1.0f;

    for (int o = 0; o < oversampled; ++o)
    {
        // The gain meets audio from windowA samples earlier, so it can fall before the peak
        // arrives.
        upL[o] = targetL[o] * lookaheadDelay[0].push (upL[o]);
        upR[o] = targetR[o] * lookaheadDelay[1].push (upR[o]);
        smallest = std::min (smallest, std::min (targetL[o], targetR[o]));
    }

    oversampler->processSamplesDown (block);

    for (int ch = 0; ch < 2; ++ch)
    {
        auto* limited = bandLimited.getWritePointer (ch);
        bandLimit[(size_t) ch].process (wet[ch], limited, numSamples);

        interpolator[(size_t) ch].process (limited, interSamplePeaks.getWritePointer (ch), numSamples);
    }

    // The stage B target over the left peaks, then each channel's gains over
    // its own peaks.
    auto* peakL = interSamplePeaks.getWritePointer (0);
    auto* peakR = interSamplePeaks.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
        peakL[i] = std::min (1.0f, interSampleLimit / std::max ({ peakL[i], peakR[i], 1.0e-12f }));

    // The right channel has to go first, because the left one overwrites the shared targets in
    // peakL.
    stageB[1].process (peakL, peakR, numSamples);
    stageB[0].process (peakL, peakL, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto xL = bandLimited.getSample (0, i), xR = bandLimited.getSample (1, i);
        const auto bL = peakL[i], bR = peakR[i];
        const auto ceiling = ceilingPerSample[(size_t) i];
        // The ceiling is that of the current output sample, so the limit follows a moving ceiling
        // without the latency.
        wet[0][i] = alignmentDelay[0].push (xL) * bL * ceiling;
        wet[1][i] = alignmentDelay[1].push (xR) * bR * ceiling;
        // The left gain is enough here: both B stages have the same settings and targets.
        smallest = std::min (smallest, bL);
    }

    // Starting from the current value keeps e defined for an empty block.
    auto e = c.enable.current;

    for (int i = 0; i < numSamples; ++i)
    {
        e = c.enable.step();

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto d = dry.getSample (ch, i);
            wet[ch][i] = d + (wet[ch][i] - d) * e;
        }
    }

    // Reports the lowest gain of either stage, not their product, scaled by the block's last
    // enable value. A smallest gain of 0.5 reads about -6 dB, or -3 dB at half enable; the floor
    // of 1.0e-8 stops it at -160 dB.
    gainDb = std::min (gainDb, 20.0f * std::log10 (std::max (1.0e-8f, smallest)) * e);
}

void Maximizer::reset() noexcept
{
    // The oversampler is null until the first prepare, so reset may be called before it.
    if (oversampler != nullptr)
        oversampler->reset();

    for (size_t c = 0; c < 2; ++c)
    {
        dryDelay[c].clear();
        lookaheadDelay[c].clear();
        alignmentDelay[c].clear();
        stageA[c].reset();
        stageB[c].reset();
        interpolator[c].reset();
        bandLimit[c].reset();
    }
}

} // namespace kalvo::mastering
