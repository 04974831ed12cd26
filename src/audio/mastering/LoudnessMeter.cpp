/*
 * Measures frame by frame and reports at each 100 ms hop. The K-weighted power of a frame enters
 * two running sums, over 400 ms and 3 s, that share one ring; hopStep turns them into loudness
 * values and files these in two histograms, from which the gated results are recomputed without a
 * list of past blocks. Peaks take a separate path, on the unweighted samples. process and flush do
 * nothing until prepare has run.
 */
#include "audio/mastering/LoudnessMeter.h"

#include <cmath>
#include <numbers>

namespace kalvo::mastering
{

namespace
{
constexpr double loudnessOffset = -0.691;
constexpr double silentPower = 1.0e-20;
constexpr double silentMagnitude = 1.0e-10;
constexpr double absoluteGateLufs = -70.0;

// BS.1770-4 Annex 2: the four 12-tap phases of the 48-tap interpolation filter,
// stored tap by tap so that the four phases of one tap sit side by side.
constexpr double annex2Taps[12][4] = {
    { 0.0017089843750, -0.0291748046875, -0.0189208984375, -0.0083007812500 },
    { 0.0109863281250, 0.0292968750000, 0.0330810546875, 0.0148925781250 },
    { -0.0196533203125, -0.0517578125000, -0.0582275390625, -0.0266113281250 },
    { 0.0332031250000, 0.0891113281250, 0.1015625000000, 0.0476074218750 },
    { -0.0594482421875, -0.1665039062500, -0.2003173828125, -0.1022949218750 },
    { 0.1373291015625, 0.4650878906250, 0.7797851562500, 0.9721679687500 },
    { 0.9721679687500, 0.7797851562500, 0.4650878906250, 0.1373291015625 },
    { -0.1022949218750, -0.2003173828125, -0.1665039062500, -0.0594482421875 },
    { 0.0476074218750, 0.1015625000000, 0.0891113281250, 0.0332031250000 },
    { -0.0266113281250, -0.0582275390625, -0.0517578125000, -0.0196533203125 },
    { 0.0148925781250, 0.0330810546875, 0.0292968750000, 0.0109863281250 },
    { -0.0083007812500, -0.0189208984375, -0.0291748046875, 0.0017089843750 },
};

float powerToLufs (double power) noexcept
{
    return power <= silentPower ? -100.0f : (float) (10.0 * std::log10 (power) + loudnessOffset);
}

float magnitudeToDb (double m) noexcept { return m <= silentMagnitude ? -100.0f : (float) (20.0 * std::log10 (m)); }

// Bins are 0.1 LU wide and start at -100 LUFS, so -70 falls in bin 300 and -23 in bin 770. Lower
// values count in bin 0 and values from +99.9 up in bin 1999, which keeps the index inside the
// arrays.
int binFor (double lufs) noexcept
{
    const auto b = std::floor ((lufs + 100.0) * 10.0);
    return (int) std::max (0.0, std::min (1999.0, b));
}

// Derives both filters for the actual rate with the bilinear transform; tan prewarps the corner
// frequency, so that it stays in place at 44.1 or 96 kHz instead of moving with fs.
void designKWeighting (BiquadCoefficients& shelf, BiquadCoefficients& highPass, double fs) noexcept
{
    {
        const double f0 = 1681.974450955533, G = 3.999843853973347, Q = 0.7071752369554196;
        const auto K = std::tan (std::numbers::pi * f0 / fs);
        const auto Vh = std::pow (10.0, G / 20.0);
        const auto Vb = std::pow (Vh, 0.4996667741545416);
        const auto a0 = 1.0 + K / Q + K * K;
        shelf.b0 = (Vh + Vb * K / Q + K * K) / a0;
        shelf.b1 = 2.0 * (K * K - Vh) / a0;
        shelf.b2 = (Vh - Vb * K / Q + K * K) / a0;
        shelf.a1 = 2.0 * (K * K - 1.0) / a0;
        shelf.a2 = (1.0 - K / Q + K * K) / a0;
    }
    {
        const double f0 = 38.13547087602444, Q = 0.5003270373238773;
        const auto K = std::tan (std::numbers::pi * f0 / fs);
        const auto a0 = 1.0 + K / Q + K * K;
        // The numerator is not divided by a0, as in the standard's 48 kHz table; scaling it would
        // shift every loudness reading.
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (K * K - 1.0) / a0;
        highPass.a2 = (1.0 - K / Q + K * K) / a0;
    }
}
} // namespace

//==============================================================================
void LoudnessMeter::Histogram::clear() noexcept
{
    count.fill (0);
    energy.fill (0.0);
}

// Keeps the summed power beside the count, so that a gated mean comes from the exact powers and
// not from bin centres.
void LoudnessMeter::Histogram::add (float lufs, double power) noexcept
{
    const auto b = (size_t) binFor (lufs);
    count[b] += 1;
    energy[b] += power;
}

// Mean power of the entries above threshold, 0 when there are none. The scan starts in the bin
// that holds the threshold: for -33.05 that is bin 669 (-33.1 to -33.0), which counts only if its
// own mean lies above -33.05.
double LoudnessMeter::Histogram::gatedMeanPower (double threshold) const noexcept
{
    double energySum = 0.0;
    std::uint64_t countSum = 0;

    // A bin is accepted or rejected as a whole, by its own mean loudness.
    for (auto b = (size_t) binFor (threshold); b < (size_t) numBins; ++b)
    {
        if (count[b] == 0)
            continue;

        if ((double) powerToLufs (energy[b] / (double) count[b]) > threshold)
        {
            energySum += energy[b];
            countSum += count[b];
        }
    }

    return countSum > 0 ? energySum / (double) countSum : 0.0;
}

//==============================================================================
LoudnessMeter::LoudnessMeter() = default;

void LoudnessMeter::prepare (double rate, int numChannels)
{
    sampleRate = std::isfinite (rate) ? juce::jlimit (8000.0, 384000.0, rate) : 48000.0;
    channels = juce::jlimit (1, 2, numChannels);
    n400 = (int) std::lround (0.4 * sampleRate);
    n3 = (int) std::lround (3.0 * sampleRate);
    hop = std::max (1, (int) std::lround (0.1 * sampleRate));
    ring.assign ((size_t) n3, 0.0);

    for (size_t c = 0; c < 2; ++c)
        designKWeighting (shelf[c].k, highPass[c].k, sampleRate);

    prepared = true;
    reset();
}

void LoudnessMeter::reset() noexcept
{
    for (size_t c = 0; c < 2; ++c)
    {
        shelf[c].reset();
        highPass[c].reset();
        truePeakRing[c].fill (0.0);
    }

    std::fill (ring.begin(), ring.end(), 0.0);
    ringWrite = 0;
    sum400 = sum3 = 0.0;
    truePeakPhase = 0;
    blocks.clear();
    shortTermWindows.clear();
    windowsCount = 0;
    windowsEnergy = 0.0;
    sumLL = sumRR = sumLR = 0.0;
    frames = largest400Frame = 0;
    hopCounter = 0;
    largest400 = largestSample = largestInterpolated = 0.0;
    result = {};
}

void LoudnessMeter::process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const auto length = buffer.getNumSamples();

    if (startSample < 0 || startSample >= length)
        return;

    if (numSamples < 0 || numSamples > length - startSample)
        numSamples = length - startSample;

    const auto n = std::min (2, buffer.getNumChannels());
    const float* pointers[2] = {};

    for (int c = 0; c < n; ++c)
        pointers[c] = buffer.getReadPointer (c, startSample);

    process (pointers, n, numSamples);
}

void LoudnessMeter::process (const float* const* in, int numChannels, int numSamples) noexcept
{
    if (! prepared || in == nullptr || numChannels < 1 || numSamples < 1)
        return;

    juce::ScopedNoDenormals noDenormals;
    // A null second pointer tells measureFrame to work in mono, whether one channel was given or
    // only one was prepared.
    const float* used[2] = { in[0], numChannels >= 2 && channels == 2 ? in[1] : nullptr };
    const auto largestBefore = largest400;

    for (int i = 0; i < numSamples; ++i)
        measureFrame (used, i);

    result.measuredSeconds = (double) frames / sampleRate;

    // measureFrame only records the largest sum and its frame; the logarithm is taken here, once
    // per call. The time is the start of the window: a maximum at frame 67200 at 48 kHz gives
    // (67200 - 19200) / 48000 = 1 s.
    if (largest400 > largestBefore)
    {
        result.maxMomentaryLufs = powerToLufs (largest400 / n400);
        result.maxMomentarySeconds = ((double) largest400Frame - n400) / sampleRate;
    }
}

void LoudnessMeter::measureFrame (const float* const* in, int frame) noexcept
{
    const auto numUsed = in[1] != nullptr ? 2 : 1;
    double power = 0.0;
    double sample[2] = {};

    for (int c = 0; c < numUsed; ++c)
    {
        auto x = (double) in[c][frame];

        // A NaN or infinity would stay in the recursive filters and the running sums, so it is
        // counted and measured as silence.
        if (! std::isfinite (x))
        {
            x = 0.0;
            ++result.nonFiniteSamples;
        }

        sample[c] = x;
        const auto y = highPass[(size_t) c].process (shelf[(size_t) c].process (x));
        power += y * y;

        if (std::abs (x) > largestSample)
        {
            largestSample = std::abs (x);
            result.samplePeakDb = magnitudeToDb (largestSample);
        }

        pushTruePeak (c, x);
    }

    result.inputPeakDb = result.samplePeakDb;
    const auto L = sample[0], R = numUsed == 2 ? sample[1] : sample[0];
    sumLL += L * L;
    sumRR += R * R;
    sumLR += L * R;

    // The outgoing powers must be read before the new one overwrites the oldest slot. With
    // ringWrite 0 at 48 kHz, the frame leaving the 400 ms window sits at 144000 - 19200 = 124800;
    // adding n3 keeps the index from going negative. Until a window has filled, it subtracts the
    // zeros left by reset.
    sum400 += power - ring[(size_t) ((n3 + ringWrite - n400) % n3)];
    sum3 += power - ring[(size_t) ringWrite];
    ring[(size_t) ringWrite] = power;

    if (++ringWrite == n3)
        ringWrite = 0;

    // The channels share this phase, so it moves once per frame, after each of them has been
    // pushed.
    truePeakPhase = (truePeakPhase + 1) % truePeakTaps;
    ++frames;

    if (frames >= (std::uint64_t) n400 && sum400 > largest400)
    {
        largest400 = sum400;
        largest400Frame = frames;
    }

    if (++hopCounter >= hop)
    {
        hopCounter = 0;
        hopStep();
    }
}

void LoudnessMeter::pushTruePeak (int channel, double x) noexcept
{
    // The ring holds its 12 samples twice in a row, so the newest 12 are contiguous.
    auto& history = truePeakRing[(size_t) channel];
    history[(size_t) truePeakPhase] = history[(size_t) (truePeakPhase + truePeakTaps)] = x;
    // With phase 0 the sample goes to slots 0 and 12, and the taps read slots 12 down to 1 without
    // a wrap.
    const auto* newest = history.data() + truePeakPhase + truePeakTaps;

    double y[4] = {};

#pragma GCC unroll 12
    for (int k = 0; k < truePeakTaps; ++k)
    {
        const auto v = newest[-k];

        for (int p = 0; p < 4; ++p)
            y[p] += annex2Taps[k][p] * v;
    }

    // None of the four phases reproduces the input exactly, so starting from the sample itself
    // keeps the true peak from falling below the sample peak.
    auto m = std::abs (x);

    for (auto v : y)
        m = std::max (m, std::abs (v));

    if (m > largestInterpolated)
    {
        largestInterpolated = m;
        result.truePeakDb = magnitudeToDb (m);
    }
}

// Twelve zeros carry the last real sample through all the taps and bring the phase back to where
// it was. Loudness and frame count stay as they are.
void LoudnessMeter::flush() noexcept
{
    if (! prepared)
        return;

    for (int i = 0; i < truePeakTaps; ++i)
    {
        for (int c = 0; c < channels; ++c)
            pushTruePeak (c, 0.0);

        truePeakPhase = (truePeakPhase + 1) % truePeakTaps;
    }
}

void LoudnessMeter::hopStep() noexcept
{
    if (frames >= (std::uint64_t) n400)
    {
        // Repeated adding and subtracting leaves rounding residue, so the sum can end slightly
        // below zero after loud audio; the clamp keeps the power valid.
        const auto P = std::max (sum400, 0.0) / n400;
        result.momentaryLufs = powerToLufs (P);

        // Integrated loudness changes only when a block joins the histogram.
        if (result.momentaryLufs > absoluteGateLufs)
        {
            blocks.add (result.momentaryLufs, P);
            // The first pass averages the blocks above -70, and the second uses a threshold 10 LU
            // below that average. An average of -23 gives -33; one of -65 would give -75 and is
            // held at -70.
            const auto A = blocks.gatedMeanPower (absoluteGateLufs);
            const auto threshold = std::max ((double) powerToLufs (A) - 10.0, absoluteGateLufs);
            result.integratedLufs = powerToLufs (blocks.gatedMeanPower (threshold));
        }
    }

    if (frames >= (std::uint64_t) n3)
    {
        const auto P3 = std::max (sum3, 0.0) / n3;
        result.shortTermLufs = powerToLufs (P3);

        if (result.shortTermLufs > absoluteGateLufs)
        {
            shortTermWindows.add (result.shortTermLufs, P3);
            windowsCount += 1;
            windowsEnergy += P3;

            const auto gate =
                std::max ((double) powerToLufs (windowsEnergy / (double) windowsCount) - 20.0, absoluteGateLufs);
            const auto start = binFor (gate) + 1;
            std::uint64_t n = 0;

            for (int b = start; b < numBins; ++b)
                n += shortTermWindows.count[(size_t) b];

            if (n > 0)
            {
                int low = -1, high = -1;
                std::uint64_t sum = 0;

                // Climbs the cumulative count to the 10th and 95th percentiles. With 20 windows in
                // 20 successive bins, low is the 2nd bin and high the 19th, 17 bins apart, so the
                // range is 1.7 LU.
                for (int b = start; b < numBins && high < 0; ++b)
                {
                    sum += shortTermWindows.count[(size_t) b];

                    if (low < 0 && (double) sum >= 0.1 * (double) n)
                        low = b;

                    if ((double) sum >= 0.95 * (double) n)
                        high = b;
                }

                result.loudnessRange = (float) std::max (high - low, 0) * 0.1f;
            }
        }
    }

    // Covers only the frames since the previous hop, as the sums restart below. Silence in either
    // channel would leave nothing to divide by, so it reads as 1.
    const auto d = std::sqrt (sumLL * sumRR);
    result.correlation = d > silentPower ? (float) juce::jlimit (-1.0, 1.0, sumLR / d) : 1.0f;
    sumLL = sumRR = sumLR = 0.0;
}

} // namespace kalvo::mastering
