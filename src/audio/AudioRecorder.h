#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

namespace kalvo
{

/** Records the audio device's input channels into a buffer sized beforehand
    and keeps the peak level; a device callback, not a plug-in, that never adds
    sound (it clears the outputs it is given).

    The owner registers it with the device manager for its own lifetime, arms
    it (message thread: sizes the buffer for at most maxTakeSeconds and starts)
    and reads the take once it has finished or been stopped. The callbacks run
    on the audio thread; flags, position and peak are atomics. Missing inputs
    are recorded as silence.
*/
class AudioRecorder : public juce::AudioIODeviceCallback
{
public:
    static constexpr double maxTakeSeconds = 30.0;

    AudioRecorder();
    ~AudioRecorder() override;

    /** Message thread: stops any take, sizes the buffer for numChannels and up to
        maxTakeSeconds (at the device rate last seen), resets position and peak,
        and starts recording. */
    void arm (int numChannels, double seconds = maxTakeSeconds);
    /** Any thread. */
    void stop() noexcept { recording.store (false); }

    bool isRecording() const noexcept { return recording.load(); }
    /** Set when a take filled the buffer or reached its length. */
    bool hasFinished() const noexcept { return finished.load(); }
    int getNumRecorded() const noexcept { return writePosition.load(); }
    double getSampleRate() const noexcept { return sampleRate.load(); }
    /** Largest absolute input sample of the take so far; only rises until the next arm. */
    float getPeak() const noexcept { return peak.load(); }
    int getNumInputChannelsSeen() const noexcept { return inputChannels.load(); }
    /** The take is its first getNumRecorded() frames; read it while not recording. */
    const juce::AudioBuffer<float>& getRecording() const noexcept { return recordBuffer; }

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numFrames,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;

private:
    juce::AudioBuffer<float> recordBuffer;
    std::atomic<bool> recording { false }, finished { false };
    std::atomic<bool> inCallback { false };
    std::atomic<int> writePosition { 0 }, inputChannels { 0 };
    int lengthLimit = 0; // frames; written only while not recording
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<float> peak { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioRecorder)
};

} // namespace kalvo
