/*
 * Declares the back end that MidiDeviceBackend installs by default; it keeps no state, so each
 * listing asks JUCE afresh.
 */
#pragma once

#include "engine/MidiDeviceBackend.h"

namespace kalvo::engine
{

/** The system's MIDI devices through juce::MidiInput and juce::MidiOutput. */
class JuceMidiDeviceBackend final : public MidiDeviceBackend
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override;
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override;
    // The caller owns the returned port, and destroying it closes the device.
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                              MidiInputPort::Callback callback) override;
};

} // namespace kalvo::engine
