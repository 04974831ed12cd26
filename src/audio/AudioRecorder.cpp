/*
 * Captures device input into a preallocated buffer, with the message thread arming a take and the
 * audio thread filling it. Two flags keep them apart: one lets the callback write, the other shows
 * that a callback is under way. Arming switches the first off and waits for the second before it
 * touches the buffer. A take ends when its length is reached, when it is stopped, or when the
 * device stops.
 */
#include "audio/AudioRecorder.h"

#include <thread>

namespace kalvo
{

AudioRecorder::AudioRecorder() = default;
AudioRecorder::~AudioRecorder() { stop(); }

void AudioRecorder::arm (int numChannels, double seconds)
{
    stop();

    // A callback that saw the old flag may still be writing: the buffer changes only after it.
    while (inCallback.load())
        std::this_thread::yield();

    // At 44100 Hz the full 30 seconds come to 1323000 frames. A later change of device rate does
    // not resize a take already armed.
    const auto frames = (int) std::llround (juce::jlimit (0.0, maxTakeSeconds, seconds) * sampleRate.load());
    recordBuffer.setSize (juce::jmax (0, numChannels), juce::jmax (0, frames));
    recordBuffer.clear();
    lengthLimit = recordBuffer.getNumSamples();
    writePosition.store (0);
    peak.store (0.0f);
    finished.store (false);
    // Set last, because from here on the callback may use the buffer, limit and position prepared
    // above.
    recording.store (true);
}

void AudioRecorder::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                      int numOutputs, int numFrames,
                                                      const juce::AudioIODeviceCallbackContext&)
{
    // Done before any early return, so the outputs are silent while idle too.
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], numFrames);

    // Must be raised before the recording flag is read: either arm sees this callback and waits,
    // or this callback sees recording off and leaves the buffer alone.
    inCallback.store (true);
    const juce::ScopeGuard leave { [this] { inCallback.store (false); } };

    if (! recording.load())
        return;

    const auto position = writePosition.load();
    const auto limit = juce::jmin (recordBuffer.getNumSamples(), lengthLimit);
    // The last block is cut to fit: at position 900 of 1000, a block of 256 stores 100 frames.
    const auto n = juce::jmin (numFrames, limit - position);

    if (n <= 0)
        return;

    inputChannels.store (numInputs);
    auto highest = peak.load();

    for (int c = 0; c < recordBuffer.getNumChannels(); ++c)
    {
        if (c < numInputs && inputs[c] != nullptr)
        {
            recordBuffer.copyFrom (c, position, inputs[c], n);
            const auto range = juce::FloatVectorOperations::findMinAndMax (inputs[c], n);
            // Both ends of the range count, since the loudest sample may be negative.
            highest = juce::jmax (highest, std::abs (range.getStart()), std::abs (range.getEnd()));
        }
        else if (! recordBuffer.hasBeenCleared())
        {
            recordBuffer.clear (c, position, n);
        }
    }

    peak.store (highest);
    // Moved on only after the samples are in place, so the published count never covers frames
    // still being written.
    writePosition.store (position + n);

    if (position + n >= limit)
    {
        recording.store (false);
        finished.store (true);
    }
}

void AudioRecorder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr && device->getCurrentSampleRate() > 0.0)
        sampleRate.store (device->getCurrentSampleRate());
}

// Ends the take without marking it finished; the frames recorded so far stay readable.
void AudioRecorder::audioDeviceStopped() { recording.store (false); }

} // namespace kalvo
