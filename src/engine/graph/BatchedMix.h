#pragma once

#include "engine/graph/PendingGain.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace kalvo::engine
{

/** Buffers added into one destination, summed a few at a time in one pass over it
    rather than one pass each, with the samples of adding them one by one in the
    order they came.

    A source waits until flush() (or until the batch is full), so it must not change
    meanwhile, except that its pending gain may be applied in place: the gain is read
    when the source is summed, and counts as 1 once applied. Audio thread.
*/
class BatchedMix
{
public:
    static constexpr int capacity = 8;

    /** Starts a block: nothing waits, and sources go into dest's first numSamples. */
    void begin (juce::AudioBuffer<float>& dest, int numSamples) noexcept;

    /** Adds source (scaled by its pending gain, if any, and then by second), now or later.
        The gain must be steady on both sides. */
    void add (const juce::AudioBuffer<float>& source, const PendingGain* gain, float second = 1.0f) noexcept;

    /** Sums every source that waits. */
    void flush() noexcept;

private:
    struct Entry
    {
        const juce::AudioBuffer<float>* source;
        const PendingGain* gain;
        float second;
    };

    juce::AudioBuffer<float>* dest = nullptr;
    int numSamples = 0, count = 0;
    std::array<Entry, capacity> entries;
};

} // namespace kalvo::engine
