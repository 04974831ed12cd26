/*
 * Opens the audio device at start-up and keeps its set-up stored afterwards. Opening tries the
 * saved set-up first and then the default device, and records which of them worked. Later each
 * device change runs through changeListenerCallback(), which repairs the output mask, logs the
 * device and starts a timer for the save. The stored XML is what restoreAudioDeviceState() reads
 * on the next start.
 */
#include "core/host/KalvoEngine.h"

#include "base/Logger.h"

namespace kalvo
{

void KalvoEngine::openAudioDevice()
{
    auto& dm = getDeviceManager();

    for (auto* type : dm.deviceManager.getAvailableDeviceTypes())
        KALVO_LOG_INFO ("Available audio device type: %s", type->getTypeName().toRawUTF8());

    if (restoreAudioDeviceState() && dm.isDeviceOpen())
    {
        audioInitSource = "saved state";
        KALVO_LOG_INFO ("Using saved audio device state");
    }
    else
    {
        KALVO_LOG_WARN ("Saved audio state unavailable  -  initialising clean defaults (0 in, 2 out)");
        // The null state makes this attempt independent of the saved set-up that has just failed
        // or was never there.
        dm.initialise (nullptr, 0, 2);

        if (dm.isDeviceOpen())
        {
            audioInitSource = "default device";
            KALVO_LOG_INFO ("Using default audio device");
        }
        else
        {
            audioInitSource = "all backends failed";
            KALVO_LOG_WARN ("All audio backends failed to initialise!");
        }
    }

    // Taken from the device itself after both attempts, so it holds whichever branch ran.
    audioInitFailedFlag = ! dm.isDeviceOpen();

    if (auto* device = dm.getCurrentAudioDevice())
        KALVO_LOG_INFO ("Audio device: %s, SR=%.0f, bufSize=%d, outCh=%d", device->getName().toRawUTF8(),
                        device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples(),
                        device->getActiveOutputChannels().countNumberOfSetBits());
    else
        KALVO_LOG_WARN ("No audio device after initialization!");
}

bool KalvoEngine::restoreAudioDeviceState()
{
    auto saved = engine.getPropertyStorage().getXmlProperty (audioDeviceStateKey);

    if (saved == nullptr)
        return false;

    // A set-up that no longer opens is reported here; the caller then opens the default device.
    auto& dm = getDeviceManager();
    dm.initialise (saved.get(), 0, 2, false);

    if (! dm.isDeviceOpen())
    {
        KALVO_LOG_WARN ("Saved audio state loaded but device did not open  -  will fall through to defaults");
        return false;
    }

    return true;
}

void KalvoEngine::saveAudioDeviceState()
{
    // JUCE returns null while no set-up has been chosen explicitly; the stored one is then left as
    // it was.
    if (auto state = getDeviceManager().deviceManager.createStateXml())
    {
        auto& storage = engine.getPropertyStorage();
        storage.setXmlProperty (audioDeviceStateKey, *state);
        storage.flushSettings();
    }
}

void KalvoEngine::fillOutputChannelMaskGaps()
{
    auto& dm = getDeviceManager();
    auto* device = dm.getCurrentAudioDevice();

    if (device == nullptr || device->getTypeName() == "ASIO")
        return;

    // This is a copy, so nothing changes on the device until the set-up is handed back at the end.
    auto setup = dm.deviceManager.getAudioDeviceSetup();
    auto mask = setup.outputChannels;
    bool filled = false;

    // With only channels 2 and 3 open the highest bit is 3, so bits 0 and 1 are set and the mask
    // becomes 0 to 3. An empty mask has highest bit -1 and skips the loop.
    for (int i = 0; i < mask.getHighestBit(); ++i)
    {
        if (! mask[i])
        {
            mask.setBit (i);
            filled = true;
        }
    }

    // Applying a set-up can cause another device change, which leads back here. That second pass
    // finds no gap and stops at this point; without the return the device could be set up again
    // and again.
    if (! filled)
        return;

    KALVO_LOG_WARN (
        "Output channel mask had a gap below its highest channel - filling it to keep multi-out pairs on the right jacks");
    // While this flag is true JUCE uses its default outputs and ignores the mask set on the next
    // line.
    setup.useDefaultOutputChannels = false;
    setup.outputChannels = mask;
    dm.deviceManager.setAudioDeviceSetup (setup, true);
}

void KalvoEngine::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Filling comes before logging, so that the log describes the device after the repair.
    fillOutputChannelMaskGaps();
    logDeviceChange();

    // Changes that come while a save waits are in that save: it reads the set-up when it runs.
    if (! isTimerRunning())
        startTimer (deviceStateSaveDelayMs);
}

void KalvoEngine::timerCallback()
{
    // A JUCE timer repeats until stopped, so this makes it fire once per start.
    stopTimer();

    // A device that has gone away must not replace the stored set-up here; saveAudioDeviceState()
    // does not check this itself.
    if (getDeviceManager().isDeviceOpen())
        saveAudioDeviceState();
}

void KalvoEngine::logDeviceChange()
{
    auto& dm = getDeviceManager();
    auto* device = dm.getCurrentAudioDevice();

    if (device == nullptr)
        return;

    KALVO_LOG_INFO ("Audio device changed: %s (%s), SR=%.0f, buf=%d, activeOutBits=%d, activeInBits=%d",
                    device->getName().toRawUTF8(), device->getTypeName().toRawUTF8(), device->getCurrentSampleRate(),
                    device->getCurrentBufferSizeSamples(), device->getActiveOutputChannels().countNumberOfSetBits(),
                    device->getActiveInputChannels().countNumberOfSetBits());

    auto* defaultOut = dm.getDefaultWaveOutDevice();
    KALVO_LOG_INFO ("  TE default wave out: %s (ID: %s)",
                    defaultOut != nullptr ? defaultOut->getName().toRawUTF8() : "NONE",
                    dm.getDefaultWaveOutDeviceID().toRawUTF8());

    for (int i = 0; i < dm.getNumWaveOutDevices(); ++i)
        if (auto* out = dm.getWaveOutDevice (i))
            KALVO_LOG_INFO ("  TE WaveOut[%d]: %s (ID: %s), enabled=%d", i, out->getName().toRawUTF8(),
                            out->getDeviceID().toRawUTF8(), out->isEnabled() ? 1 : 0);
}

} // namespace kalvo
