#pragma once

#include "base/SingleProducerFifo.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalvo::engine
{

/** A lock-free audio FIFO of a fixed number of channels: one writer thread, one reader thread. */
class AudioFifo
{
public:
    AudioFifo (int numChannels, int numSamples);

    /** Message thread, while neither side runs. */
    void setSize (int numChannels, int numSamples);
    void reset() noexcept { fifo.reset(); }

    int getNumChannels() const noexcept { return buffer.getNumChannels(); }
    int getFreeSpace() const noexcept { return fifo.getFreeSpace(); }
    int getNumReady() const noexcept { return fifo.getNumReady(); }

    /** Writes up to the free space; returns the number of samples written. */
    int write (const juce::AudioBuffer<float>& source, int startSample, int numSamples) noexcept;
    int write (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** Reads up to what is ready into dest (channels beyond the FIFO's are cleared); returns the count. */
    int read (juce::AudioBuffer<float>& dest, int startSample, int numSamples) noexcept;

    /** Drops up to numSamples ready samples. */
    void skip (int numSamples) noexcept;

private:
    SingleProducerFifo fifo;
    juce::AudioBuffer<float> buffer;
};

} // namespace kalvo::engine
