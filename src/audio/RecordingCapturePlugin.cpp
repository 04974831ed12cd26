#include "audio/RecordingCapturePlugin.h"

namespace kalvo
{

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
    if (! capturing.load() || rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    const auto done = written.load();
    const auto n = juce::jmin (captureBuffer.getNumSamples() - done, rc.bufferNumSamples);

    if (n <= 0)
    {
        capturing.store (false);
        return;
    }

    const auto& block = *rc.destBuffer;

    // copyFrom writes zeros for a block marked clear.
    for (int c = 0; c < juce::jmin (block.getNumChannels(), captureBuffer.getNumChannels()); ++c)
        captureBuffer.copyFrom (c, done, block, c, rc.bufferStartSample, n);

    written.store (done + n);
}

} // namespace kalvo
