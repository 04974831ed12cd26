/*
 * Connects the audio device to the edits that are playing. Each device callback clears the
 * outputs, sorts the packed buffers by device channel number and lets the context in each slot
 * render with the same block start time. Contexts enter and leave through atomic slots without a
 * lock; a retired one is kept until the audio callback no longer marks it as in use. Device
 * changes rebuild the lists of stereo inputs and outputs, then tell the listeners.
 */
#include "engine/DeviceManager.h"

#include "engine/EditPlaybackContext.h"
#include "engine/Engine.h"
#include "engine/TransportControl.h"
#include "base/Logger.h"

namespace kalvo::engine
{

static constexpr int retiredContextPollMs = 50;
// Bounds the channel arrays of the callback; device channels numbered 64 and above are not mapped.
static constexpr int maxChannels = 64;

void DeviceManager::AudioDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    engine.getEngineBehaviour().createAudioDeviceTypes (types);
}

DeviceManager::DeviceManager (Engine& e) : deviceManager (e), engine (e)
{
    deviceManager.addAudioCallback (this);
    deviceManager.addChangeListener (this);
}

DeviceManager::~DeviceManager()
{
    // The change listener goes first, so closing the device causes no rebuild here. Once the audio
    // callback is removed no block can be rendering, which is why the retired contexts below are
    // freed without checking contextsInUse.
    deviceManager.removeChangeListener (this);
    deviceManager.removeAudioCallback (this);
    deviceManager.closeAudioDevice();

    for (auto& slot : contexts)
        slot.store (nullptr);

    retiredContexts.clear();
}

juce::String DeviceManager::initialise (const juce::XmlElement* savedState, int numInputChannels, int numOutputChannels,
                                        bool selectDefaultDeviceOnFailure)
{
    auto error =
        deviceManager.initialise (numInputChannels, numOutputChannels, savedState, selectDefaultDeviceOnFailure);
    rebuildWaveDevices();
    // An error counts only when no device is open: if a fallback device opened after a failure,
    // the result is an empty string.
    return isDeviceOpen() ? juce::String()
                          : (error.isNotEmpty() ? error : juce::String ("No audio device could be opened"));
}

void DeviceManager::closeDevices()
{
    deviceManager.closeAudioDevice();
    rebuildWaveDevices();
}

double DeviceManager::getSampleRate() const
{
    if (auto* device = getCurrentAudioDevice())
        return device->getCurrentSampleRate();

    return 0.0;
}

int DeviceManager::getBlockSize() const
{
    if (auto* device = getCurrentAudioDevice())
        return device->getCurrentBufferSizeSamples();

    return 0;
}

WaveOutputDevice* DeviceManager::findWaveOutputDeviceForID (const juce::String& id) const
{
    for (auto* d : waveOutputs)
        if (d->getDeviceID() == id)
            return d;

    return nullptr;
}

WaveInputDevice* DeviceManager::findWaveInputDeviceForID (const juce::String& id) const
{
    for (auto* d : waveInputs)
        if (d->getDeviceID() == id)
            return d;

    return nullptr;
}

WaveOutputDevice* DeviceManager::getDefaultWaveOutDevice() const
{
    // The lowest enabled pair is the default, so it can change when channels are switched.
    for (auto* d : waveOutputs)
        if (d->isEnabled())
            return d;

    return nullptr;
}

juce::String DeviceManager::getDefaultWaveOutDeviceID() const
{
    if (auto* d = getDefaultWaveOutDevice())
        return d->getDeviceID();

    return {};
}

void DeviceManager::setOutputChannelsEnabled (int firstChannel, bool enabled)
{
    auto setup = deviceManager.getAudioDeviceSetup();
    // While this flag is set, JUCE picks the channels itself and ignores outputChannels.
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.setBit (firstChannel, enabled);
    setup.outputChannels.setBit (firstChannel + 1, enabled);
    auto error = deviceManager.setAudioDeviceSetup (setup, true);

    if (error.isNotEmpty())
        KALVO_LOG_WARN ("Could not change output channels: %s", error.toRawUTF8());

    rebuildWaveDevices();
}

void DeviceManager::rebuildWaveDevices()
{
    // The device objects are made anew each time, so callers should keep a device's ID rather than
    // its pointer. Without an open device both lists stay empty.
    waveOutputs.clear();
    waveInputs.clear();

    auto* device = getCurrentAudioDevice();

    if (device == nullptr)
        return;

    auto outNames = device->getOutputChannelNames();
    auto active = device->getActiveOutputChannels();

    // Channels are paired as 0 + 1, 2 + 3 and so on; the last of an odd number is left out. A pair
    // counts as enabled only when both its channels are active.
    for (int first = 0; first + 1 < outNames.size(); first += 2)
    {
        auto* d = waveOutputs.add (new WaveOutputDevice (outNames[first] + " + " + outNames[first + 1], first,
                                                         active[first] && active[first + 1]));
        d->owner = this;
    }

    auto inNames = device->getInputChannelNames();
    auto activeIn = device->getActiveInputChannels();

    for (int first = 0; first + 1 < inNames.size(); first += 2)
    {
        auto* d = waveInputs.add (new WaveInputDevice (inNames[first] + " + " + inNames[first + 1], first));
        d->setEnabled (activeIn[first] && activeIn[first + 1]);
    }
}

void DeviceManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Rebuilt before the message goes out, so listeners find the new lists.
    rebuildWaveDevices();
    sendChangeMessage();
}

//==============================================================================
bool DeviceManager::addContext (EditPlaybackContext* context)
{
    for (auto& slot : contexts)
    {
        // Set again for each slot, because a failed exchange overwrites it with the pointer it
        // found.
        EditPlaybackContext* expected = nullptr;

        if (slot.compare_exchange_strong (expected, context))
            return true;
    }

    KALVO_LOG_WARN ("Too many edits playing at once - this one stays silent");
    return false;
}

void DeviceManager::retireContext (std::unique_ptr<EditPlaybackContext> context)
{
    if (context == nullptr)
        return;

    // The slot must be emptied before contextsInUse is checked: from then on the callback cannot
    // pick this context up again, so a check that finds it unused stays true.
    for (auto& slot : contexts)
    {
        auto* expected = context.get();
        slot.compare_exchange_strong (expected, nullptr);
    }

    retiredContexts.push_back (std::move (context));
    releaseRetiredContexts();
}

bool DeviceManager::releaseRetiredContexts()
{
    for (auto it = retiredContexts.begin(); it != retiredContexts.end();)
    {
        bool used = false;

        // Pairs with the loop in the device callback, which marks a context and then reads its
        // slot again. Both sides use the default sequentially consistent order, so either the
        // callback sees the emptied slot or this check sees the mark.
        for (auto& hazard : contextsInUse)
            if (hazard.load() == it->get())
                used = true;

        if (! used)
            it = retiredContexts.erase (it);
        else
            ++it;
    }

    // The timer runs only while something waits, so contexts still in use are tried again every 50
    // ms and deleted here, not on the audio thread.
    if (retiredContexts.empty())
        stopTimer();
    else if (! isTimerRunning())
        startTimer (retiredContextPollMs);

    return retiredContexts.empty();
}

void DeviceManager::timerCallback() { releaseRetiredContexts(); }

//==============================================================================
void DeviceManager::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    auto outs = device->getActiveOutputChannels();
    auto ins = device->getActiveInputChannels();
    int numOut = 0, numIn = 0;

    // Lists the active device channels in order: with only outputs 2 and 3 active, the map starts
    // with 2, 3 and numOut is 2.
    for (int c = 0; c < maxChannels; ++c)
    {
        if (outs[c])
            outputChannelMap[(size_t) numOut++] = c;
        if (ins[c])
            inputChannelMap[(size_t) numIn++] = c;
    }

    numMappedOutputs.store (numOut);
    numMappedInputs.store (numIn);

    auto rate = device->getCurrentSampleRate();
    auto block = device->getCurrentBufferSizeSamples();
    callbackSampleRate.store (rate);

    // Rate and block size are copied, since the update may run later on the message thread, when
    // the device may have changed.
    auto update = [this, rate, block]
    {
        for (auto& slot : contexts)
            if (auto* context = slot.load())
                context->transport.deviceFormatChanged (rate, block);
    };

    // The callbacks are stopped here, so graphs can be rebuilt at the new format at once.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstance()->isThisTheMessageThread())
        update();
    else
        juce::MessageManager::callAsync ([update] { update(); });
}

void DeviceManager::audioDeviceStopped() { deviceClock.deviceStopped (juce::Time::getMillisecondCounterHiRes()); }

void DeviceManager::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                      float* const* outputChannelData, int numOutputChannels,
                                                      int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    const auto startTicks = juce::Time::getHighResolutionTicks();

    // Cleared first, so the device gets silence when no context renders.
    for (int c = 0; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[c], numSamples);

    // Packed device buffers, spread out by device channel number.
    float* outputs[maxChannels] {};
    const float* inputs[maxChannels] {};
    int numDeviceOutputs = 0, numDeviceInputs = 0;
    // The smaller count keeps the loops within both the buffers passed in and the map.
    auto mappedOut = juce::jmin (numOutputChannels, numMappedOutputs.load (std::memory_order_relaxed));
    auto mappedIn = juce::jmin (numInputChannels, numMappedInputs.load (std::memory_order_relaxed));

    for (int i = 0; i < mappedOut; ++i)
    {
        auto channel = outputChannelMap[(size_t) i];
        // With outputs 2 and 3 active, buffers 0 and 1 go to entries 2 and 3 and the count becomes
        // 4. Entries 0 and 1 stay null, so renderBlock has to expect null channels.
        outputs[channel] = outputChannelData[i];
        numDeviceOutputs = juce::jmax (numDeviceOutputs, channel + 1);
    }

    for (int i = 0; i < mappedIn; ++i)
    {
        auto channel = inputChannelMap[(size_t) i];
        inputs[channel] = inputChannelData[i];
        numDeviceInputs = juce::jmax (numDeviceInputs, channel + 1);
    }

    const auto rate = callbackSampleRate.load (std::memory_order_relaxed);
    // The clock moves on once per callback, not per context, because beginBlock counts the
    // samples. Without a valid rate it is left alone, as it divides by the rate, and contexts get
    // -1.
    const auto blockStart =
        rate > 0.0 ? deviceClock.beginBlock (juce::Time::getMillisecondCounterHiRes(), numSamples, rate) : -1.0;

    for (size_t i = 0; i < contexts.size(); ++i)
    {
        EditPlaybackContext* context = nullptr;

        // Marks the context as in use, then checks that the slot still holds it. If it was retired
        // in between, the mark may have come too late to be seen, so the loop starts over with the
        // slot's new content.
        for (;;)
        {
            context = contexts[i].load();
            contextsInUse[i].store (context);

            if (contexts[i].load() == context)
                break;
        }

        if (context != nullptr)
            context->renderBlock (outputs, numDeviceOutputs, inputs, numDeviceInputs, numSamples, blockStart);

        // Only after rendering, since from here a retired context may be deleted.
        contextsInUse[i].store (nullptr);
    }

    callbackCount.fetch_add (1, std::memory_order_relaxed);
    // Covers the whole callback in microseconds: 0.002345 s becomes 2345, which is counted in step
    // 234.
    callbackDurations.add (
        1.0e6 * juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks));
}

} // namespace kalvo::engine
