/*
 * Drives an audio callback from a thread paced by the clock. Opening trims the channel masks and
 * sizes the buffers, starting installs the callback and launches the thread, and each block then
 * updates the peaks and the block count. The thread reads the masks and buffers without a lock, so
 * open() stops it before changing them.
 */
#include "support/FakeAudioDevice.h"

namespace kalvo::test
{

FakeAudioIODevice::FakeAudioIODevice (const FakeDeviceSettings& s)
    : juce::AudioIODevice (s.deviceName, s.typeName), juce::Thread ("Fake audio device"), settings (s)
{
}

FakeAudioIODevice::~FakeAudioIODevice() { close(); }

static juce::StringArray channelNames (const char* prefix, int count)
{
    juce::StringArray names;

    for (int i = 0; i < count; ++i)
        names.add (juce::String (prefix) + " " + juce::String (i + 1));

    return names;
}

juce::StringArray FakeAudioIODevice::getOutputChannelNames() { return channelNames ("Out", settings.numOutputs); }
juce::StringArray FakeAudioIODevice::getInputChannelNames()
{
    return settings.inputNames.isEmpty() ? channelNames ("In", settings.numInputs) : settings.inputNames;
}

juce::String FakeAudioIODevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                      double, int)
{
    close();

    if (! settings.opens)
        return "The device is gone";

    activeOutputs = outputChannels;
    // Clears the 256 bits above the device's last channel: a request for channels 0 to 7 on 4
    // outputs leaves 0 to 3 active.
    activeOutputs.setRange (settings.numOutputs, 256, false);
    activeInputs = inputChannels;
    activeInputs.setRange (settings.numInputs, 256, false);
    outputBuffer.setSize (juce::jmax (1, activeOutputs.countNumberOfSetBits()), settings.blockSize);
    inputBuffer.setSize (juce::jmax (1, activeInputs.countNumberOfSetBits()), settings.blockSize);
    opened = true;
    return {};
}

void FakeAudioIODevice::close()
{
    stop();
    opened = false;
}

void FakeAudioIODevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! opened || newCallback == nullptr || callback != nullptr)
        return;

    // The callback prepares before it is stored and the thread launched, so no block reaches it
    // unprepared.
    newCallback->audioDeviceAboutToStart (this);
    callback = newCallback;

    if (settings.runsCallbacks)
        startThread (juce::Thread::Priority::high);
}

void FakeAudioIODevice::stop()
{
    // The thread ends first, so that no block follows the stop notice below.
    stopThread (2000);

    // Swapping in null means that repeated stops, as from close() after stop(), notify the
    // callback once.
    if (auto* old = callback.exchange (nullptr))
        old->audioDeviceStopped();
}

void FakeAudioIODevice::run()
{
    // 256 samples at 48000 Hz last about 5.33 ms, or 0.53 ms at speed 10. The floor of 0.01
    // prevents a division by zero.
    const double blockMs = 1000.0 * settings.blockSize / settings.sampleRate / juce::jmax (0.01, settings.speed);
    auto next = juce::Time::getMillisecondCounterHiRes();

    while (! threadShouldExit())
    {
        if (auto* cb = callback.load())
        {
            outputBuffer.clear();
            cb->audioDeviceIOCallbackWithContext (
                inputBuffer.getArrayOfReadPointers(), activeInputs.countNumberOfSetBits(),
                outputBuffer.getArrayOfWritePointers(), activeOutputs.countNumberOfSetBits(), settings.blockSize, {});

            // The buffer holds the active channels in the device's order.
            for (int channel = 0, index = 0; channel < maxMeasuredOutputs; ++channel)
                if (activeOutputs[channel])
                {
                    // The index moves on active channels only: with outputs 0 and 2 active, buffer
                    // channel 1 gives the peak of device channel 2.
                    const auto peak = outputBuffer.getMagnitude (index++, 0, settings.blockSize);
                    auto& kept = outputPeaks[(size_t) channel];
                    auto seen = kept.load();
                    while (peak > seen && ! kept.compare_exchange_weak (seen, peak))
                    {
                    }
                }

            ++blocksPlayed;
        }

        // Deadlines advance by a fixed step, not from the present time, so sleeps cut to whole
        // milliseconds and late blocks don't add up to drift.
        next += blockMs;
        auto wait = next - juce::Time::getMillisecondCounterHiRes();

        if (wait > 1.0)
            juce::Thread::sleep ((int) wait);
    }
}

float FakeAudioIODevice::takeOutputPeak (int channel) noexcept
{
    return channel >= 0 && channel < maxMeasuredOutputs ? outputPeaks[(size_t) channel].exchange (0.0f) : 0.0f;
}

juce::AudioIODevice* FakeAudioIODeviceType::createDevice (const juce::String& outputName, const juce::String& inputName)
{
    if (! settings.listed)
        return nullptr;

    if (outputName == settings.deviceName || (outputName.isEmpty() && inputName == settings.deviceName))
        return new FakeAudioIODevice (settings);

    return nullptr;
}

} // namespace kalvo::test
