#pragma once

#include <juce_core/juce_core.h>

namespace kalvo::engine
{

/** A stereo pair of the audio device's outputs (channels 2n and 2n + 1), id "waveout_n". */
class WaveOutputDevice
{
public:
    WaveOutputDevice (const juce::String& name, int firstChannel, bool enabled);

    juce::String getName() const { return name; }
    juce::String getDeviceID() const { return "waveout_" + juce::String (firstChannel / 2); }
    int getLeftChannel() const noexcept { return firstChannel; }
    int getRightChannel() const noexcept { return firstChannel + 1; }
    juce::Array<int> getChannels() const { return { firstChannel, firstChannel + 1 }; }
    int getNumChannels() const noexcept { return 2; }

    /** Both channels are open on the device. */
    bool isEnabled() const noexcept { return enabled; }
    void setEnabled (bool shouldBeEnabled);

private:
    friend class DeviceManager;
    class DeviceManager* owner = nullptr;
    juce::String name;
    int firstChannel;
    bool enabled;
};

} // namespace kalvo::engine
