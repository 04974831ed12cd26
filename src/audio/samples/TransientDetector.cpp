/*
 * Turns a buffer into a list of slice starts: frame energies become rises, rises above a threshold
 * that adapts to the material become candidates, and refineOnset moves each candidate to a quiet
 * point to avoid clicks.
 */
#include "audio/samples/TransientDetector.h"

#include <algorithm>
#include <cmath>

namespace kalvo
{

std::vector<std::int64_t> TransientDetector::detect (const juce::AudioBuffer<float>& buffer, double sampleRate,
                                                     float sensitivity)
{
    std::vector<std::int64_t> onsets;
    const auto numSamples = (std::int64_t) buffer.getNumSamples();

    if (numSamples == 0 || buffer.getNumChannels() == 0 || ! (sampleRate > 0.0))
        return onsets;

    const auto* data = buffer.getReadPointer (0);
    std::vector<float> energies;

    // Only whole frames count, so a tail shorter than a frame is ignored.
    for (std::int64_t s = 0; s + frameSize <= numSamples; s += hopSize)
    {
        float sum = 0.0f;

        for (int i = 0; i < frameSize; ++i)
            sum += data[s + i] * data[s + i];

        energies.push_back (std::sqrt (sum * (1.0f / (float) frameSize)));
    }

    // 2047 samples give two frames and an empty list; 2048 give three frames and, with no inner
    // peak to test, a list holding just 0.
    if (energies.size() < 3)
        return onsets;

    std::vector<float> flux (energies.size() - 1);

    for (size_t j = 1; j < energies.size(); ++j)
        flux[j - 1] = std::max (0.0f, energies[j] - energies[j - 1]);

    double mean = 0.0;

    for (auto f : flux)
        mean += f;

    mean /= (double) flux.size();
    double variance = 0.0;

    for (auto f : flux)
        variance += ((double) f - mean) * ((double) f - mean);

    const auto deviation = std::sqrt (variance / (double) flux.size());
    // Higher sensitivity lowers the bar: the factor is 3 at 0, 1.75 at 0.5 and 0.5 at 1. At 0.5, a
    // mean of 0.01 and a deviation of 0.02 give a threshold of 0.045.
    const auto factor = (float) thresholdBase - (float) sensitivityScale * sensitivity;
    const auto threshold = (float) (deviation * factor + mean);
    const auto minimumGap = (std::int64_t) (sampleRate * minimumGapSeconds);

    for (size_t k = 1; k + 1 < flux.size(); ++k)
    {
        const auto f = flux[k];

        if (! (f > threshold && f >= flux[k - 1] && f >= flux[k + 1]))
            continue;

        // flux[k] is the rise into frame k + 1, so k = 3 points at sample 2048.
        const auto candidate = (std::int64_t) hopSize * (std::int64_t) (k + 1);

        // Measured from the previous onset after refining. At 44100 Hz the gap is 2205 samples:
        // four hops (2048) are too close, five (2560) pass.
        if (! onsets.empty() && candidate - onsets.back() < minimumGap)
            continue;

        onsets.push_back (
            juce::jlimit ((std::int64_t) 0, numSamples - 1, refineOnset (buffer, candidate, refineWindow)));
    }

    // Refining moves an onset by up to a window, which at low rates can pass its
    // predecessor: keep the list ascending so that no slice has a negative length.
    std::sort (onsets.begin(), onsets.end());
    onsets.erase (std::unique (onsets.begin(), onsets.end()), onsets.end());

    if (onsets.empty() || onsets.front() != 0)
        onsets.insert (onsets.begin(), 0);

    return onsets;
}

std::int64_t TransientDetector::refineOnset (const juce::AudioBuffer<float>& buffer, std::int64_t position, int window)
{
    const auto numSamples = (std::int64_t) buffer.getNumSamples();

    if (numSamples == 0 || buffer.getNumChannels() == 0)
        return position;

    const auto from = std::max ((std::int64_t) 0, position - window);
    const auto to = std::min (position + window + 1, numSamples);

    if (to - from < 2)
        return position;

    const auto* d = buffer.getReadPointer (0);
    // One more than the window, so that a crossing at its very edge still counts.
    auto bestDistance = (std::int64_t) window + 1;
    auto best = position;

    for (auto i = from; i < to - 1; ++i)
    {
        const bool crosses = (d[i] >= 0.0f) != (d[i + 1] >= 0.0f) || std::abs (d[i]) < nearZeroLevel;
        const auto distance = std::abs (i - position);

        // The strict comparison keeps the lower crossing on a tie: from 1000, with crossings at
        // 990 and 1010, the result is 990.
        if (crosses && distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }

    return best;
}

} // namespace kalvo
