#include "engine/AudioFifo.h"

namespace kalvo::engine
{

AudioFifo::AudioFifo (int numChannels, int numSamples) : fifo (numSamples + 1), buffer (numChannels, numSamples + 1)
{
    buffer.clear();
}

void AudioFifo::setSize (int numChannels, int numSamples)
{
    fifo.setTotalSize (numSamples + 1);
    buffer.setSize (numChannels, numSamples + 1);
    buffer.clear();
}

int AudioFifo::write (const juce::AudioBuffer<float>& source, int startSample, int numSamples) noexcept
{
    const float* channels[32] {};
    auto numChannels = juce::jmin (32, source.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
        channels[c] = source.getReadPointer (c, startSample);

    return write (channels, numChannels, numSamples);
}

int AudioFifo::write (const float* const* channels, int numChannels, int numSamples) noexcept
{
    auto scope = fifo.write (juce::jmin (numSamples, fifo.getFreeSpace()));
    auto written = scope.blockSize1 + scope.blockSize2;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* src = c < numChannels ? channels[c] : nullptr;

        if (src == nullptr)
        {
            if (scope.blockSize1 > 0)
                buffer.clear (c, scope.startIndex1, scope.blockSize1);
            if (scope.blockSize2 > 0)
                buffer.clear (c, scope.startIndex2, scope.blockSize2);
            continue;
        }

        if (scope.blockSize1 > 0)
            buffer.copyFrom (c, scope.startIndex1, src, scope.blockSize1);
        if (scope.blockSize2 > 0)
            buffer.copyFrom (c, scope.startIndex2, src + scope.blockSize1, scope.blockSize2);
    }

    return written;
}

int AudioFifo::read (juce::AudioBuffer<float>& dest, int startSample, int numSamples) noexcept
{
    auto scope = fifo.read (juce::jmin (numSamples, fifo.getNumReady()));
    auto count = scope.blockSize1 + scope.blockSize2;

    for (int c = 0; c < dest.getNumChannels(); ++c)
    {
        if (c >= buffer.getNumChannels())
        {
            dest.clear (c, startSample, count);
            continue;
        }

        if (scope.blockSize1 > 0)
            dest.copyFrom (c, startSample, buffer, c, scope.startIndex1, scope.blockSize1);
        if (scope.blockSize2 > 0)
            dest.copyFrom (c, startSample + scope.blockSize1, buffer, c, scope.startIndex2, scope.blockSize2);
    }

    return count;
}

void AudioFifo::skip (int numSamples) noexcept
{
    auto scope = fifo.read (juce::jmin (numSamples, fifo.getNumReady()));
    juce::ignoreUnused (scope);
}

} // namespace kalvo::engine
