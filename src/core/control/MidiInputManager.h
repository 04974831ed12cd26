#pragma once

#include "engine/MidiInputPort.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <vector>

namespace kalvo
{

/** The one owner of the MIDI input devices: opens the devices the user enabled,
    remembers them in "midi_settings.xml" from one run to the next, notices
    devices that go away, and delivers every note, controller, pitch-wheel and
    channel-pressure message to its listeners on the message thread, with its
    channel and the identifier of the device it came from. It also owns the
    keyboard state through which the computer keyboard and the on-screen
    keyboard play (channel 1, no device identifier), with the base octave and
    velocity of computer-keyboard play.

    Devices are reached through engine::MidiDeviceBackend. A device listed in
    the settings that cannot be opened, or that is unplugged, stays listed, so
    that it opens again at the next start once it is back.

    Threads: device messages arrive on the devices' input threads, which only
    update the keyboard state and post to the message thread (a shared alive
    flag drops posts that outlive the manager). Everything else, the listener
    callbacks included, runs on the message thread.
*/
class MidiInputManager : private juce::MidiKeyboardState::Listener, private juce::Timer
{
public:
    static constexpr int defaultBaseOctave = 3, minBaseOctave = 0, maxBaseOctave = 8;
    static constexpr float defaultQwertyVelocity = 0.8f;
    static constexpr int devicePollIntervalMs = 2000;
    static constexpr const char* settingsFileName = "midi_settings.xml";

    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** note 0..127, velocity 0..1, channel 1..16; an empty identifier for the computer keyboard. */
        virtual void midiNoteReceived (int note, float velocity, bool isNoteOn, int channel,
                                       const juce::String& deviceIdentifier) = 0;
        virtual void midiControllerReceived (int ccNumber, int value, int channel,
                                             const juce::String& deviceIdentifier) = 0;
        /** 0..16383, centre 8192. */
        virtual void midiPitchWheelReceived (int value, int channel, const juce::String& deviceIdentifier) = 0;
        virtual void midiChannelPressureReceived (int value, int channel, const juce::String& deviceIdentifier) = 0;
    };

    /** Sees every note as it arrives, before the listeners do: on a device's
        input thread for device notes, on the caller's thread for the keyboard
        state. It must not block or allocate. */
    class NoteTap
    {
    public:
        virtual ~NoteTap() = default;
        virtual void noteArrived (int note, float velocity, bool isNoteOn) noexcept = 0;
    };

    /** The settings file in the user's application-data folder. */
    static juce::File getDefaultSettingsFile();

    /** Loads the settings (opening the devices they list) and starts polling. */
    explicit MidiInputManager (const juce::File& settingsFile = getDefaultSettingsFile());
    /** Closes every device; the settings are not written. */
    ~MidiInputManager() override;

    /** Not owned; it must outlive every open device (or be cleared first). Null for none. */
    void setNoteTap (NoteTap* tap) noexcept { noteTap.store (tap); }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() const;
    /** Whether the device is open now. */
    bool isDeviceEnabled (const juce::String& identifier) const;
    /** Whether the settings list the device (open, or waiting for it to return). */
    bool isDeviceRemembered (const juce::String& identifier) const;
    /** Opens and starts the device and writes the settings; logs when it cannot. */
    void enableDevice (const juce::String& identifier);
    /** Closes the device (or forgets one that is waiting) and writes the settings. */
    void disableDevice (const juce::String& identifier);

    /** Clamped to 0..8; writes the settings. */
    void setBaseOctave (int octave);
    int getBaseOctave() const noexcept { return baseOctave; }
    /** Clamped to 0..1; writes the settings. */
    void setQwertyVelocity (float velocity);
    float getQwertyVelocity() const noexcept { return qwertyVelocity; }

    /** Notes held on the computer keyboard, the on-screen keyboard and the devices. */
    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }

    void saveSettings();
    void loadSettings();

    /** The timer's work: devices that went away are closed (and stay listed). */
    void pollDevices();

    /** A device's input thread: classifies the message and posts it to the listeners. */
    void handleIncomingMidiMessage (const juce::String& deviceIdentifier, const juce::MidiMessage& message);

private:
    struct OpenInput
    {
        juce::String identifier;
        std::unique_ptr<engine::MidiInputPort> port;
    };

    enum class Kind
    {
        note,
        controller,
        pitchWheel,
        channelPressure
    };

    bool openDevice (const juce::String& identifier);
    void deliver (Kind kind, int first, int second, bool isNoteOn, int channel, const juce::String& identifier);
    juce::StringArray readAvailableIdentifiers() const;

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void timerCallback() override { pollDevices(); }

    juce::File settingsFile;
    juce::MidiKeyboardState keyboardState;
    int baseOctave = defaultBaseOctave;
    float qwertyVelocity = defaultQwertyVelocity;
    std::vector<OpenInput> openInputs; // in the order they were opened
    juce::StringArray wantedDevices; // the devices the settings list, in order
    juce::Array<Listener*> listeners;
    std::atomic<NoteTap*> noteTap { nullptr };
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    juce::StringArray knownDeviceIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputManager)
};

} // namespace kalvo
