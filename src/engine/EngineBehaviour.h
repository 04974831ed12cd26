#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace kalvo::engine
{

/** Switches with which a host changes what the engine does at start-up. */
class EngineBehaviour
{
public:
    virtual ~EngineBehaviour() = default;

    /** False for an engine that never opens an audio device (a scanner-only engine). */
    virtual bool autoInitialiseDeviceManager() { return true; }

    /** The audio back ends the device manager offers, in order of preference: the first
        that has devices is opened by default. On Linux: JACK (which lists devices only
        while a server runs), then ALSA. Tests put their own device types here. */
    virtual void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>&);
};

} // namespace kalvo::engine
