/*
 * Queues multichannel audio in a ring: fifo hands out positions as up to two ranges, the second
 * for the part that wraps round, and buffer holds the samples there. Each transfer prepares the
 * ranges, copies, then reports the count as finished.
 */
#include "engine/AudioFifo.h"

namespace kalvo::engine
{

// Sized from the fifo's storage rather than numSamples, so fifo has to be initialised before
// buffer.
AudioFifo::AudioFifo (int numChannels, int numSamples) : fifo (numSamples), buffer (numChannels, fifo.getStorageSize())
{
    buffer.clear();
}

void AudioFifo::setSize (int numChannels, int numSamples)
{
    // The capacity is set first because the buffer takes its size from it. Queued audio is
    // cleared.
    fifo.setCapacity (numSamples);
    buffer.setSize (numChannels, fifo.getStorageSize());
    buffer.clear();
}

int AudioFifo::write (const juce::AudioBuffer<float>& source, int startSample, int numSamples) noexcept
{
    // Source channels past the 32nd are not passed on; matching buffer channels get silence.
    const float* channels[32] {};
    auto numChannels = juce::jmin (32, source.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
        channels[c] = source.getReadPointer (c, startSample);

    return write (channels, numChannels, numSamples);
}

int AudioFifo::write (const float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto scope = fifo.prepareToWrite (numSamples);
    const auto written = scope.total();

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* src = c < numChannels ? channels[c] : nullptr;

        // Missing or null channels are written as silence, or stale samples from an earlier lap
        // would be read.
        if (src == nullptr)
        {
            if (scope.size1 > 0)
                buffer.clear (c, scope.start1, scope.size1);
            if (scope.size2 > 0)
                buffer.clear (c, scope.start2, scope.size2);
            continue;
        }

        if (scope.size1 > 0)
            buffer.copyFrom (c, scope.start1, src, scope.size1);
        // With ranges of 3 and 5 samples, the second copy starts at src + 3.
        if (scope.size2 > 0)
            buffer.copyFrom (c, scope.start2, src + scope.size1, scope.size2);
    }

    // Finished only after copying, so a reader isn't offered samples that are not there yet.
    fifo.finishedWrite (written);
    return written;
}

int AudioFifo::read (juce::AudioBuffer<float>& dest, int startSample, int numSamples) noexcept
{
    const auto scope = fifo.prepareToRead (numSamples);
    const auto count = scope.total();

    for (int c = 0; c < dest.getNumChannels(); ++c)
    {
        if (c >= buffer.getNumChannels())
        {
            // Only count samples are cleared; the rest of dest stays as it was.
            dest.clear (c, startSample, count);
            continue;
        }

        if (scope.size1 > 0)
            dest.copyFrom (c, startSample, buffer, c, scope.start1, scope.size1);
        if (scope.size2 > 0)
            dest.copyFrom (c, startSample + scope.size1, buffer, c, scope.start2, scope.size2);
    }

    fifo.finishedRead (count);
    return count;
}

void AudioFifo::skip (int numSamples) noexcept { fifo.finishedRead (fifo.prepareToRead (numSamples).total()); }

} // namespace kalvo::engine
