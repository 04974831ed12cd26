#pragma once

#include "engine/MidiInputPort.h"
#include "engine/MidiOutputPort.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace kalvo::engine
{

/** Where the MIDI code finds and opens MIDI devices.

    The default back end is the system's (ALSA through JUCE on Linux). Tests
    install a fake with setCurrent, so that device lists, failures to open and
    devices that come and go can be played out on a machine without MIDI
    hardware. Message thread: listing and opening.
*/
class MidiDeviceBackend
{
public:
    virtual ~MidiDeviceBackend() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableInputs() = 0;

    /** The open device, or null when it cannot be opened. */
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;
    virtual std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                                      MidiInputPort::Callback callback) = 0;

    /** The back end in use: the system's unless another was installed. */
    static MidiDeviceBackend& getCurrent();

    /** Installs a back end (null: the system's again). Only while no device that
        the old one opened is still open. */
    static void setCurrent (std::unique_ptr<MidiDeviceBackend> backend);
};

} // namespace kalvo::engine
