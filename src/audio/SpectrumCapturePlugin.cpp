/*
 * Passes the track's audio to a reader through a two-channel FIFO. While enabled is set,
 * applyToBuffer appends each block at the back, and read and dropReady take frames off the front.
 * Both sides can move the read position, so each such move is made under readLock.
 */
#include "audio/SpectrumCapturePlugin.h"

namespace kalvo
{

SpectrumCapturePlugin::SpectrumCapturePlugin (const engine::PluginCreationInfo& info) : engine::Plugin (info) {}

void SpectrumCapturePlugin::initialise (const engine::PluginInitialisationInfo& info)
{
    const auto n = juce::jmax (1, info.blockSizeSamples);
    // Room for two blocks, or 4096 frames if that is more: a block size of 512 keeps 4096, one of
    // 3000 gives 6000.
    capacity = juce::jmax (2 * n, defaultCapacity);
    fifo.setSize (2, capacity);
}

void SpectrumCapturePlugin::applyToBuffer (const engine::PluginRenderContext& rc) noexcept
{
    if (! enabled.load (std::memory_order_relaxed) || rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    const auto& buffer = *rc.destBuffer;
    const auto n = juce::jmin (capacity, rc.bufferNumSamples);
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    const float* source[2] {};

    for (int c = 0; c < channels; ++c)
        source[c] = buffer.getReadPointer (c, rc.bufferStartSample);

    // The newest audio fits: the oldest frames make room, unless a read is copying them now
    // (one that ended just before may have made the room already).
    if (fifo.getFreeSpace() < n)
        if (const TryLock::ScopedTry noRead (readLock); noRead.ownsLock())
            if (const auto excess = n - fifo.getFreeSpace(); excess > 0)
                fifo.skip (excess);

    fifo.write (source, channels, n);
}

int SpectrumCapturePlugin::read (juce::AudioBuffer<float>& dest, int numFrames) noexcept
{
    // Waits here instead of trying: the writer holds the lock just for one skip.
    readLock.lock();
    const auto count = fifo.read (dest, 0, juce::jmin (numFrames, dest.getNumSamples()));
    readLock.unlock();
    return count;
}

void SpectrumCapturePlugin::dropReady() noexcept
{
    readLock.lock();
    fifo.skip (fifo.getNumReady());
    readLock.unlock();
}

} // namespace kalvo
