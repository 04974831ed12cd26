#pragma once

#include "engine/EngineBehaviour.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <vector>

namespace kalvo::test
{

/** What a fake device type offers. */
struct FakeDeviceSettings
{
    juce::String typeName = "Fake";
    juce::String deviceName = "Fake Device";
    int numOutputs = 4;
    int numInputs = 0;
    /** The inputs' names; empty: "In 1", "In 2", ... numInputs is their number either way. */
    juce::StringArray inputNames;
    double sampleRate = 48000.0;
    int blockSize = 256;
    /** Blocks run this many times faster than real time on the device's own thread. */
    double speed = 1.0;
    /** False: the device opens but never calls back (for set-up tests). */
    bool runsCallbacks = true;
    /** False: the type lists the device but opening it fails (a device that is gone). */
    bool opens = true;
    /** False: the type lists no device (a JACK back end without a server). */
    bool listed = true;
};

/** An audio device without hardware: a thread that calls the device callback
    at the block rate, like a sound card would. */
class FakeAudioIODevice : public juce::AudioIODevice, private juce::Thread
{
public:
    FakeAudioIODevice (const FakeDeviceSettings&);
    ~FakeAudioIODevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override { return { settings.sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { settings.blockSize }; }
    int getDefaultBufferSize() override { return settings.blockSize; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                       int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback*) override;
    void stop() override;
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }

    int getCurrentBufferSizeSamples() override { return settings.blockSize; }
    double getCurrentSampleRate() override { return settings.sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    static constexpr int maxMeasuredOutputs = 16;
    /** The loudest sample given to the output channel (device numbering) since the last call. */
    float takeOutputPeak (int channel) noexcept;
    /** How many blocks the callback has played since the device started. */
    juce::int64 getBlocksPlayed() const noexcept { return blocksPlayed.load(); }

private:
    FakeDeviceSettings settings;
    std::array<std::atomic<float>, maxMeasuredOutputs> outputPeaks {};
    std::atomic<juce::int64> blocksPlayed { 0 };
    juce::BigInteger activeOutputs, activeInputs;
    bool opened = false;
    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    juce::AudioBuffer<float> outputBuffer, inputBuffer;

    void run() override;
};

/** A device type listing one fake device. */
class FakeAudioIODeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeAudioIODeviceType (FakeDeviceSettings s)
        : juce::AudioIODeviceType (s.typeName), settings (std::move (s))
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override
    {
        return settings.listed ? juce::StringArray (settings.deviceName) : juce::StringArray();
    }
    int getDefaultDeviceIndex (bool) const override { return settings.listed ? 0 : -1; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override
    {
        return d != nullptr && d->getName() == settings.deviceName ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override;

private:
    FakeDeviceSettings settings;
};

/** An engine behaviour whose only audio back ends are fake device types (none: no back end at all). */
struct FakeDeviceBehaviour : public engine::EngineBehaviour
{
    FakeDeviceBehaviour() = default;
    explicit FakeDeviceBehaviour (std::vector<FakeDeviceSettings> t) : types (std::move (t)) {}

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& list) override
    {
        for (auto& settings : types)
            list.add (new FakeAudioIODeviceType (settings));
    }

    std::vector<FakeDeviceSettings> types;
};

} // namespace kalvo::test
