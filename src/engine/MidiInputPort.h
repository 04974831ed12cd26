#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace kalvo::engine
{

/** One open MIDI input device: the real back end wraps a juce::MidiInput,
    tests use a fake. Messages arrive on the device's own thread through the
    callback given when it was opened. */
class MidiInputPort
{
public:
    /** Called on the device's input thread for every message, between start and stop. */
    using Callback = std::function<void (const juce::MidiMessage&)>;

    virtual ~MidiInputPort() = default;

    virtual juce::String getName() const = 0;
    virtual juce::String getIdentifier() const = 0;

    virtual void start() = 0;
    /** After stop returns, the callback is no longer called. */
    virtual void stop() = 0;
};

} // namespace kalvo::engine
