#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace kalvo
{

/** A device callback that keeps flush-to-zero and denormals-are-zero switched
    on for the thread that runs the device callbacks. It runs after the engine's
    own callback and writes silence into the channels it is handed. */
class DenormalGuard : public juce::AudioIODeviceCallback
{
public:
    DenormalGuard() = default;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) noexcept override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override {}
    void audioDeviceError (const juce::String&) override {}

    /** Switches flush-to-zero and denormals-are-zero on for the calling thread. */
    static void disableDenormalsOnThisThread() noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DenormalGuard)
};

} // namespace kalvo
