/*
 * Queues sources with their gains and sums them into the destination in batches, with one
 * ScaledSum call per channel. begin must run before add, and flush before the destination is read.
 */
#include "engine/graph/BatchedMix.h"

#include "engine/dsp/ScaledSum.h"

namespace kalvo::engine
{

void BatchedMix::begin (juce::AudioBuffer<float>& destination, int samples) noexcept
{
    dest = &destination;
    // The destination's own length caps the count, so a longer block cannot write past it.
    numSamples = juce::jmin (samples, destination.getNumSamples());
    count = 0;
}

void BatchedMix::add (const juce::AudioBuffer<float>& source, const PendingGain* gain, float second) noexcept
{
    jassert (dest != nullptr && (gain == nullptr || gain->isSteady()));

    // AudioBuffer::addFrom adds nothing from a cleared source or with no gain.
    if (source.hasBeenCleared() || second == 0.0f || numSamples <= 0)
        return;

    // A ninth source first sums the eight that wait, which keeps the order of adding.
    if (count == capacity)
        flush();

    entries[(size_t) count++] = { &source, gain, second };
}

void BatchedMix::flush() noexcept
{
    if (count == 0)
        return;

    for (int c = 0; c < dest->getNumChannels(); ++c)
    {
        std::array<ScaledSum::Term, capacity> terms;
        int numTerms = 0;

        for (int e = 0; e < count; ++e)
        {
            const auto& entry = entries[(size_t) e];

            if (c >= entry.source->getNumChannels())
                continue;

            // Gains exist for two sides, so a third channel would use side 1.
            const auto first = entry.gain != nullptr ? entry.gain->gainFor (juce::jmin (c, 1)) : 1.0f;

            if (first != 0.0f)
                terms[(size_t) numTerms++] = { entry.source->getReadPointer (c), first, entry.second };
        }

        if (numTerms > 0)
            ScaledSum::addInto (dest->getWritePointer (c), terms.data(), numTerms, numSamples);
    }

    count = 0;
}

} // namespace kalvo::engine
