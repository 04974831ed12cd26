#include "audio/RecordingCapturePlugin.h"

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kalvo
{
namespace
{
/** Copies past the cache: the capture is read long after, by another thread, and
    its lines would only push the rest of the render out. */
void copyPastCache (float* dest, const float* source, int n) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    for (; i < n && (reinterpret_cast<std::uintptr_t> (dest + i) & 15) != 0; ++i)
        dest[i] = source[i];

    for (; i + 4 <= n; i += 4)
        _mm_stream_ps (dest + i, _mm_loadu_ps (source + i));
#endif
    for (; i < n; ++i)
        dest[i] = source[i];
}
} // namespace

RecordingCapturePlugin::RecordingCapturePlugin (const engine::PluginCreationInfo& info) : engine::Plugin (info) {}

void RecordingCapturePlugin::prepareCapture (double sampleRate, int numFrames, int numChannels)
{
    jassert (! isCapturing());
    captureRate = sampleRate;
    numFrames = juce::jmax (0, numFrames);
    numChannels = juce::jmax (0, numChannels);

    if (numChannels != captureBuffer.getNumChannels() || numFrames != captureBuffer.getNumSamples())
        captureBuffer.setSize (numChannels, numFrames);

    // Writes every sample now (clear() may skip a buffer it thinks is clear), so
    // the audio thread never meets a page of the buffer for the first time.
    for (int c = 0; c < captureBuffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::clear (captureBuffer.getWritePointer (c), captureBuffer.getNumSamples());

    written.store (0);
}

void RecordingCapturePlugin::startCapture() noexcept
{
    written.store (0);
    capturing.store (true);
}

void RecordingCapturePlugin::applyToBuffer (const engine::PluginRenderContext& rc) noexcept
{
    if (! capturing.load (std::memory_order_acquire) || rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    const auto done = written.load (std::memory_order_relaxed);
    const auto n = juce::jmin (captureBuffer.getNumSamples() - done, rc.bufferNumSamples);

    if (n <= 0)
    {
        capturing.store (false);
        return;
    }

    const auto& block = *rc.destBuffer;

    for (int c = 0; c < juce::jmin (block.getNumChannels(), captureBuffer.getNumChannels()); ++c)
    {
        if (block.hasBeenCleared())
            captureBuffer.clear (c, done, n);
        else
            copyPastCache (captureBuffer.getWritePointer (c, done), block.getReadPointer (c, rc.bufferStartSample), n);
    }

#if defined(__SSE2__)
    _mm_sfence(); // the streamed stores land before the count that publishes them
#endif
    written.store (done + n, std::memory_order_release);
}

} // namespace kalvo
