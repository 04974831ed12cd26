/*
 * Switches an output pair on or off, through its owner when it has one.
 */
#include "engine/WaveOutputDevice.h"

#include "engine/DeviceManager.h"

namespace kalvo::engine
{

WaveOutputDevice::WaveOutputDevice (const juce::String& deviceName, int first, bool isOn)
    : name (deviceName), firstChannel (first), enabled (isOn)
{
}

void WaveOutputDevice::setEnabled (bool shouldBeEnabled)
{
    if (enabled == shouldBeEnabled)
        return;

    // With an owner, the flag is not written here; without one, it is simply stored.
    if (owner != nullptr)
        owner->setOutputChannelsEnabled (firstChannel, shouldBeEnabled);
    else
        enabled = shouldBeEnabled;
}

} // namespace kalvo::engine
