#pragma once

#include "engine/CallbackDurations.h"
#include "engine/DeviceClock.h"
#include "engine/WaveInputDevice.h"
#include "engine/WaveOutputDevice.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>

namespace kalvo::engine
{

class Engine;
class EditPlaybackContext;

/** The engine's audio device: a juce::AudioDeviceManager whose first callback
    renders the playing edits, the device's outputs and inputs as stereo
    wave devices, and the current format and load.

    Message thread, except the audio callback.
*/
class DeviceManager : public juce::ChangeBroadcaster,
                      private juce::AudioIODeviceCallback,
                      private juce::ChangeListener,
                      private juce::Timer
{
public:
    explicit DeviceManager (Engine&);
    ~DeviceManager() override;

    /** A juce::AudioDeviceManager whose back ends come from the engine behaviour. */
    class AudioDeviceManager : public juce::AudioDeviceManager
    {
    public:
        explicit AudioDeviceManager (Engine& e) : engine (e) {}
        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>&) override;

    private:
        Engine& engine;
    };

    AudioDeviceManager deviceManager;

    /** Opens the saved device set-up, or else the default device (the first back end with
        devices: JACK while a server runs, else ALSA) with no inputs and two outputs.
        Returns the error text (empty when a device opened); without a device the engine
        keeps working offline. With selectDefaultDeviceOnFailure off, a saved set-up that
        does not open leaves no device open. */
    juce::String initialise (const juce::XmlElement* savedState = nullptr, int numInputChannels = 0,
                             int numOutputChannels = 2, bool selectDefaultDeviceOnFailure = true);

    /** Closes the device; the engine keeps working offline. */
    void closeDevices();

    juce::AudioIODevice* getCurrentAudioDevice() const { return deviceManager.getCurrentAudioDevice(); }
    bool isDeviceOpen() const { return getCurrentAudioDevice() != nullptr; }

    /** 0 when no device is open. */
    double getSampleRate() const;
    int getBlockSize() const;
    double getCpuUsage() const { return deviceManager.getCpuUsage(); }

    const juce::OwnedArray<WaveOutputDevice>& getWaveOutputDevices() const { return waveOutputs; }
    const juce::OwnedArray<WaveInputDevice>& getWaveInputDevices() const { return waveInputs; }
    int getNumWaveOutDevices() const { return waveOutputs.size(); }
    WaveOutputDevice* getWaveOutDevice (int index) const { return waveOutputs[index]; }
    WaveOutputDevice* findWaveOutputDeviceForID (const juce::String& id) const;
    WaveInputDevice* findWaveInputDeviceForID (const juce::String& id) const;

    /** The first enabled output pair (the master mix plays there). */
    WaveOutputDevice* getDefaultWaveOutDevice() const;
    juce::String getDefaultWaveOutDeviceID() const;

    /** Opens or closes a pair of output channels on the device. */
    void setOutputChannelsEnabled (int firstChannel, bool enabled);

    /** Adds a callback after the engine's own one. */
    void addAudioCallback (juce::AudioIODeviceCallback* c) { deviceManager.addAudioCallback (c); }
    void removeAudioCallback (juce::AudioIODeviceCallback* c) { deviceManager.removeAudioCallback (c); }

    /** The device's sample clock: the time line live MIDI is placed on. Any thread. */
    const DeviceClock& getDeviceClock() const noexcept { return deviceClock; }

    /** Number of engine callbacks run so far (for status and tests). */
    juce::int64 getCallbackCount() const noexcept { return callbackCount.load(); }

    /** How long the engine's callbacks took, by wall clock (for benchmarks); reset from any thread. */
    CallbackDurations& getCallbackDurations() noexcept { return callbackDurations; }

    //==============================================================================
    /** Playback contexts that render into the device (up to maxContexts). */
    bool addContext (EditPlaybackContext*);

    /** Takes a context off the device; it is deleted once the audio thread has left it. */
    void retireContext (std::unique_ptr<EditPlaybackContext>);

    /** Deletes retired contexts that the audio thread has left; true when none is left. */
    bool releaseRetiredContexts();

    static constexpr int maxContexts = 16;

private:
    Engine& engine;
    juce::OwnedArray<WaveOutputDevice> waveOutputs;
    juce::OwnedArray<WaveInputDevice> waveInputs;

    std::array<std::atomic<EditPlaybackContext*>, maxContexts> contexts {};
    std::array<std::atomic<EditPlaybackContext*>, maxContexts> contextsInUse {};
    std::vector<std::unique_ptr<EditPlaybackContext>> retiredContexts;

    std::array<int, 64> outputChannelMap {}, inputChannelMap {};
    std::atomic<int> numMappedOutputs { 0 }, numMappedInputs { 0 };
    std::atomic<juce::int64> callbackCount { 0 };
    CallbackDurations callbackDurations;
    DeviceClock deviceClock;
    std::atomic<double> callbackSampleRate { 0.0 }; // the running device's, for the audio thread

    void rebuildWaveDevices();
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceManager)
};

} // namespace kalvo::engine
