/*
 * Holds the name, first channel, enabled flag and monitor mode of one input pair; the setters only
 * store their value, so switching a pair on here opens no channel on the device.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace kalvo::engine
{

/** A stereo pair of the audio device's inputs (channels 2n and 2n + 1), id "wavein_n". */
class WaveInputDevice
{
public:
    enum class MonitorMode
    {
        off,
        on,
        automatic
    };

    WaveInputDevice (const juce::String& deviceName, int first) : name (deviceName), firstChannel (first) {}

    juce::String getName() const { return name; }
    // The integer division turns the first channel into the pair's index: 4 gives "wavein_2", and
    // so would 5.
    juce::String getDeviceID() const { return "wavein_" + juce::String (firstChannel / 2); }
    juce::Array<int> getChannels() const { return { firstChannel, firstChannel + 1 }; }
    int getNumChannels() const noexcept { return 2; }

    bool isEnabled() const noexcept { return enabled; }
    void setEnabled (bool shouldBeEnabled) { enabled = shouldBeEnabled; }

    MonitorMode getMonitorMode() const noexcept { return monitorMode; }
    void setMonitorMode (MonitorMode mode) { monitorMode = mode; }

private:
    juce::String name;
    int firstChannel;
    bool enabled = false;
    MonitorMode monitorMode = MonitorMode::automatic;
};

} // namespace kalvo::engine
