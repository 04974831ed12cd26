/*
 * Wraps JUCE's MIDI devices in the engine's port interfaces. Each port owns its JUCE device, so
 * dropping the port closes the device. Output calls pass straight through, while incoming messages
 * go from JUCE's callback through the input port to the function given to openInput. A device that
 * fails to open gives a null port, so callers don't receive a port without a device.
 */
#include "engine/JuceMidiDeviceBackend.h"

namespace kalvo::engine
{

namespace
{
class JuceOutputPort final : public MidiOutputPort
{
public:
    // Needs a non-null device, since the methods dereference it unchecked; openOutput tests it
    // first.
    explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> d) : device (std::move (d)) {}

    juce::String getName() const override { return device->getName(); }
    juce::String getIdentifier() const override { return device->getIdentifier(); }
    void sendMessageNow (const juce::MidiMessage& m) override { device->sendMessageNow (m); }

    void sendBlockOfMessages (const juce::MidiBuffer& buffer, double startMs, double samplesPerSecond) override
    {
        device->sendBlockOfMessages (buffer, startMs, samplesPerSecond);
    }

    void clearAllPendingMessages() override { device->clearAllPendingMessages(); }
    void startBackgroundThread() override { device->startBackgroundThread(); }

private:
    std::unique_ptr<juce::MidiOutput> device;
};

class JuceInputPort final : public MidiInputPort, private juce::MidiInputCallback
{
public:
    JuceInputPort (const juce::String& identifier, Callback c) : callback (std::move (c))
    {
        // The callback is already stored when the device receives this object as its listener.
        // Messages flow only after start().
        device = juce::MidiInput::openDevice (identifier, this);
    }

    ~JuceInputPort() override
    {
        if (device != nullptr)
            device->stop();
    }

    bool isOpen() const noexcept { return device != nullptr; }

    juce::String getName() const override { return device->getName(); }
    juce::String getIdentifier() const override { return device->getIdentifier(); }
    void start() override { device->start(); }
    void stop() override { device->stop(); }

private:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        // Calling an empty std::function would throw, so a port opened without a callback ignores
        // its input.
        if (callback)
            callback (message);
    }

    Callback callback;
    // Declared after the callback, so it is destroyed first and the callback outlives it.
    std::unique_ptr<juce::MidiInput> device;
};
}

juce::Array<juce::MidiDeviceInfo> JuceMidiDeviceBackend::getAvailableOutputs()
{
    return juce::MidiOutput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo> JuceMidiDeviceBackend::getAvailableInputs()
{
    return juce::MidiInput::getAvailableDevices();
}

std::unique_ptr<MidiOutputPort> JuceMidiDeviceBackend::openOutput (const juce::String& identifier)
{
    if (auto device = juce::MidiOutput::openDevice (identifier))
        return std::make_unique<JuceOutputPort> (std::move (device));

    return nullptr;
}

std::unique_ptr<MidiInputPort> JuceMidiDeviceBackend::openInput (const juce::String& identifier,
                                                                 MidiInputPort::Callback callback)
{
    // A constructor cannot return failure, so the port is built first and asked afterwards. A
    // failed one is destroyed here, which is why its destructor checks for null.
    auto port = std::make_unique<JuceInputPort> (identifier, std::move (callback));
    return port->isOpen() ? std::move (port) : nullptr;
}

} // namespace kalvo::engine
