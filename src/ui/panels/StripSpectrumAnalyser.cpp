/*
 * Turns one block of samples into per-band levels and peaks. process windows a copy of the block,
 * transforms it in place, averages the bins binsOfBand gives for each band, and eases the result
 * into level and peak, which carry over between calls until reset clears them.
 */
#include "ui/panels/StripSpectrumAnalyser.h"

#include <cmath>

namespace kalvo
{

namespace
{
constexpr float fallKeep = 0.7f, fallNew = 0.3f, peakFall = 0.98f;
constexpr float magnitudeScale = 1.0f / (float) StripSpectrumAnalyser::numBins;
} // namespace

StripSpectrumAnalyser::StripSpectrumAnalyser() = default;

double StripSpectrumAnalyser::bandEdgeHz (int b) noexcept
{
    return lowestHz * std::pow (highestHz / lowestHz, (double) b / (double) numBands);
}

juce::Range<int> StripSpectrumAnalyser::binsOfBand (int b, double sampleRate) noexcept
{
    const auto binWidth = sampleRate / (double) fftSize;
    const auto lo = juce::jlimit (0, numBins - 1, (int) (bandEdgeHz (b) / binWidth));
    const auto hi = juce::jlimit (0, numBins - 1, (int) (bandEdgeHz (b + 1) / binWidth));
    // Low bands can be narrower than a bin. At 48 kHz a bin is 46.875 Hz, so band 0 (40 to about
    // 42.6 Hz) gives lo = hi = 0 and becomes [0, 1), which keeps the average's divisor above zero.
    return { lo, hi > lo ? hi : lo + 1 };
}

float StripSpectrumAnalyser::levelForDecibels (float dB) noexcept
{
    return (juce::jlimit (floorDb, 0.0f, dB) - floorDb) / -floorDb;
}

void StripSpectrumAnalyser::process (const float* samples, double sampleRate) noexcept
{
    std::copy (samples, samples + fftSize, fftData.begin());
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);
    window.multiplyWithWindowingTable (fftData.data(), (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (fftData.data());

    for (int b = 0; b < numBands; ++b)
    {
        const auto bins = binsOfBand (b, sampleRate);
        auto sum = 0.0f;

        for (int i = bins.getStart(); i < bins.getEnd(); ++i)
            sum += fftData[(size_t) i];

        const auto value = sum / (float) bins.getLength() * magnitudeScale;
        // A silent band skips the logarithm, which has no finite value at zero.
        const auto r = levelForDecibels (value > 0.0f ? 20.0f * std::log10 (value) : floorDb);
        auto& l = level[(size_t) b];
        auto& p = peak[(size_t) b];
        l = r > l ? r : fallNew * r + fallKeep * l;
        p = r > p ? r : p * peakFall;
    }
}

void StripSpectrumAnalyser::reset() noexcept
{
    level.fill (0.0f);
    peak.fill (0.0f);
    fftData.fill (0.0f);
}

} // namespace kalvo
