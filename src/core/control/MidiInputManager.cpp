/*
 * Brings notes from two sources, the device ports and the shared keyboard state, to one set of
 * listeners. A device message enters at handleIncomingMidiMessage on an input thread, updates the
 * keyboard state, is sorted by its status byte and is posted by deliver to the message thread.
 * Notes played straight into the keyboard state come back through handleNoteOn and handleNoteOff
 * and reach the listeners without a post. Two lists track devices: openInputs holds the running
 * ports, wantedDevices holds what is saved, and only disableDevice takes a device off the second.
 */
#include "core/control/MidiInputManager.h"

#include "base/AppDataDirectory.h"
#include "base/AtomicFileWrite.h"
#include "base/Logger.h"
#include "engine/MidiDeviceBackend.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>

namespace kalvo
{

namespace
{
namespace ids
{
// These names are the format of the settings file; renaming one loses that setting from files
// already written.
static const juce::Identifier root ("MidiSettings");
static const juce::Identifier baseOctave ("baseOctave");
static const juce::Identifier qwertyVelocity ("qwertyVelocity");
static const juce::Identifier enabledDevices ("EnabledDevices");
static const juce::Identifier device ("Device");
static const juce::Identifier identifier ("identifier");
}

constexpr int keyboardChannel = 1;

/** Set while a device message passes through the keyboard state on its input
    thread, so that the keyboard-state callbacks it causes forward nothing. */
thread_local bool showingDeviceMessage = false;
}

juce::File MidiInputManager::getDefaultSettingsFile() { return getAppDataDirectory().getChildFile (settingsFileName); }

MidiInputManager::MidiInputManager (const juce::File& file) : settingsFile (file)
{
    // Comes before loadSettings, which may open devices whose messages start to arrive at once.
    keyboardState.addListener (this);
    loadSettings();
    startTimer (devicePollIntervalMs);
    knownDeviceIds = readAvailableIdentifiers();
}

MidiInputManager::~MidiInputManager()
{
    // Posts already queued run later on this same message thread, find the flag false and return
    // without touching the manager.
    alive->store (false);
    stopTimer();
    keyboardState.removeListener (this);

    for (auto& input : openInputs)
        input.port->stop();

    // Must happen here and not in the implicit member destruction: noteTap and alive are declared
    // after openInputs, so they would be destroyed while the ports, whose callbacks use both,
    // still existed.
    openInputs.clear();
}

void MidiInputManager::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void MidiInputManager::removeListener (Listener* listener) { listeners.removeAllInstancesOf (listener); }

juce::Array<juce::MidiDeviceInfo> MidiInputManager::getAvailableDevices() const
{
    return engine::MidiDeviceBackend::getCurrent().getAvailableInputs();
}

juce::StringArray MidiInputManager::readAvailableIdentifiers() const
{
    juce::StringArray ids;

    for (const auto& info : getAvailableDevices())
        ids.add (info.identifier);

    return ids;
}

bool MidiInputManager::isDeviceEnabled (const juce::String& identifier) const
{
    for (const auto& input : openInputs)
        if (input.identifier == identifier)
            return true;

    return false;
}

bool MidiInputManager::isDeviceRemembered (const juce::String& identifier) const
{
    return wantedDevices.contains (identifier);
}

//==============================================================================
bool MidiInputManager::openDevice (const juce::String& identifier)
{
    // The callback keeps its own copy of the identifier, because it outlives this call, and a
    // plain pointer to the manager, so the port must be gone before the manager is.
    auto port = engine::MidiDeviceBackend::getCurrent().openInput (
        identifier, [this, identifier] (const juce::MidiMessage& m) { handleIncomingMidiMessage (identifier, m); });

    if (port == nullptr)
    {
        KALVO_LOG_WARN ("Failed to open MIDI input: %s", identifier.toRawUTF8());
        return false;
    }

    // Messages may arrive before the port is in openInputs; that does no harm, as the message path
    // never reads that list.
    port->start();
    KALVO_LOG_INFO ("MIDI input enabled: %s", port->getName().toRawUTF8());
    openInputs.push_back ({ identifier, std::move (port) });
    return true;
}

void MidiInputManager::enableDevice (const juce::String& identifier)
{
    // A device that fails to open is not added to the saved list, and one already open causes no
    // write.
    if (isDeviceEnabled (identifier) || ! openDevice (identifier))
        return;

    wantedDevices.addIfNotAlreadyThere (identifier);
    saveSettings();
}

void MidiInputManager::disableDevice (const juce::String& identifier)
{
    auto it = std::find_if (openInputs.begin(), openInputs.end(),
                            [&] (const OpenInput& input) { return input.identifier == identifier; });

    if (it == openInputs.end())
    {
        // A device that waits for its return is forgotten.
        if (wantedDevices.contains (identifier))
        {
            wantedDevices.removeString (identifier);
            saveSettings();
        }

        return;
    }

    KALVO_LOG_INFO ("MIDI input disabled: %s", it->port->getName().toRawUTF8());
    // The port is stopped before erase destroys it, and its name is logged before that, while the
    // iterator is still valid.
    it->port->stop();
    openInputs.erase (it);
    wantedDevices.removeString (identifier);
    saveSettings();
}

void MidiInputManager::setBaseOctave (int octave)
{
    baseOctave = juce::jlimit (minBaseOctave, maxBaseOctave, octave);
    saveSettings();
}

void MidiInputManager::setQwertyVelocity (float velocity)
{
    // Checked before clamping because NaN fails every comparison and would pass through jlimit
    // unchanged.
    qwertyVelocity = std::isfinite (velocity) ? juce::jlimit (0.0f, 1.0f, velocity) : defaultQwertyVelocity;
    saveSettings();
}

//==============================================================================
void MidiInputManager::pollDevices()
{
    const auto available = readAvailableIdentifiers();

    // The comparison includes order, so a mere reordering goes on to the loop below, which then
    // closes nothing.
    if (available == knownDeviceIds)
        return;

    knownDeviceIds = available;

    for (auto it = openInputs.begin(); it != openInputs.end();)
    {
        if (available.contains (it->identifier))
        {
            ++it;
            continue;
        }

        KALVO_LOG_INFO ("MIDI device disconnected: %s", it->identifier.toRawUTF8());
        it->port->stop();
        // Only the open port goes; wantedDevices is left alone. A device that comes back is not
        // opened here, but enableDevice can open it.
        it = openInputs.erase (it);
    }
}

void MidiInputManager::handleIncomingMidiMessage (const juce::String& deviceIdentifier,
                                                  const juce::MidiMessage& message)
{
    {
        // The keyboard state calls handleNoteOn and handleNoteOff synchronously on this thread.
        // Without the flag each device note would reach the listeners twice, once from here on the
        // wrong thread. Being thread-local, it does not silence notes played on the message thread
        // meanwhile.
        const juce::ScopedValueSetter<bool> showing (showingDeviceMessage, true);
        keyboardState.processNextMidiEvent (message);
    }

    const auto* data = message.getRawData();
    const auto channel = message.getChannel();

    // Drops one-byte messages such as MIDI clock, and system messages, for which getChannel()
    // returns 0. They have still passed through the keyboard state.
    if (message.getRawDataSize() < 2 || channel < 1)
        return;

    // The low four bits hold the channel: 0x93 is a note-on for channel 4 and becomes 0x90.
    const auto status = data[0] & 0xf0;

    if (status == 0x90 || status == 0x80)
    {
        if (message.getRawDataSize() >= 3)
        {
            // A note-on with velocity 0 counts as a note-off, as MIDI defines it.
            const auto isNoteOn = status == 0x90 && data[2] != 0;

            // Called here and not in the post, so the tap does not wait for the message thread. It
            // gets velocity 0 for a note-off, while the listeners get the release velocity the
            // device sent.
            if (auto* tap = noteTap.load())
                tap->noteArrived (data[1], isNoteOn ? (float) data[2] / 127.0f : 0.0f, isNoteOn);

            deliver (Kind::note, data[1], data[2], isNoteOn, channel, deviceIdentifier);
        }
    }
    else if (status == 0xb0)
    {
        if (message.getRawDataSize() >= 3)
            deliver (Kind::controller, data[1], data[2], false, channel, deviceIdentifier);
    }
    else if (status == 0xe0)
    {
        // Two 7-bit halves, low one first: the bytes 0 and 64 give 0 + 128 * 64 = 8192, the
        // centre.
        if (message.getRawDataSize() >= 3)
            deliver (Kind::pitchWheel, data[1] + 128 * data[2], 0, false, channel, deviceIdentifier);
    }
    else if (status == 0xd0)
    {
        deliver (Kind::channelPressure, data[1], 0, false, channel, deviceIdentifier);
    }
}

void MidiInputManager::deliver (Kind kind, int first, int second, bool isNoteOn, int channel,
                                const juce::String& identifier)
{
    // The lambda holds its own share of the flag, so the flag can be read even after the manager
    // is destroyed. It is cleared on the thread that runs this lambda, so the manager cannot go
    // away between the check and the loop.
    juce::MessageManager::callAsync (
        [this, flag = alive, kind, first, second, isNoteOn, channel, identifier]
        {
            if (! flag->load())
                return;

            for (auto* l : listeners)
            {
                switch (kind)
                {
                    case Kind::note:
                        l->midiNoteReceived (first, (float) second / 127.0f, isNoteOn, channel, identifier);
                        break;
                    case Kind::controller: l->midiControllerReceived (first, second, channel, identifier); break;
                    case Kind::pitchWheel: l->midiPitchWheelReceived (first, channel, identifier); break;
                    case Kind::channelPressure: l->midiChannelPressureReceived (first, channel, identifier); break;
                }
            }
        });
}

void MidiInputManager::handleNoteOn (juce::MidiKeyboardState*, int, int note, float velocity)
{
    // A device note is already on its way through deliver, with its real channel and identifier.
    if (showingDeviceMessage)
        return;

    if (auto* tap = noteTap.load())
        tap->noteArrived (note, velocity, true);

    // Called directly, on the thread that played the note. The keyboard state's own channel is
    // ignored and channel 1 reported.
    for (auto* l : listeners)
        l->midiNoteReceived (note, velocity, true, keyboardChannel, {});
}

void MidiInputManager::handleNoteOff (juce::MidiKeyboardState*, int, int note, float)
{
    if (showingDeviceMessage)
        return;

    if (auto* tap = noteTap.load())
        tap->noteArrived (note, 0.0f, false);

    for (auto* l : listeners)
        l->midiNoteReceived (note, 0.0f, false, keyboardChannel, {});
}

//==============================================================================
void MidiInputManager::saveSettings()
{
    juce::ValueTree tree (ids::root);
    tree.setProperty (ids::baseOctave, baseOctave, nullptr);
    tree.setProperty (ids::qwertyVelocity, (double) qwertyVelocity, nullptr);

    juce::ValueTree devices (ids::enabledDevices);

    // Written from the remembered devices and not the open ones, so an unplugged device survives a
    // save.
    for (const auto& id : wantedDevices)
        devices.appendChild (juce::ValueTree (ids::device, { { ids::identifier, id } }), nullptr);

    tree.appendChild (devices, nullptr);

    const auto text = tree.toXmlString();

    if (text.isEmpty() || ! writeFileAtomically (settingsFile, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        KALVO_LOG_WARN ("Failed to save MIDI settings to %s", settingsFile.getFullPathName().toRawUTF8());
}

void MidiInputManager::loadSettings()
{
    if (! settingsFile.existsAsFile())
        return;

    const auto xml = juce::parseXML (settingsFile);

    // An unreadable file leaves the defaults in place and is not overwritten here.
    if (xml == nullptr)
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);
    // Read as double so that a non-finite or huge value can be caught before the cast to int; 3.7
    // becomes octave 3, 1e12 becomes 8.
    const auto octave = (double) tree.getProperty (ids::baseOctave, defaultBaseOctave);
    const auto velocity = (double) tree.getProperty (ids::qwertyVelocity, defaultQwertyVelocity);

    // A damaged or hand-edited file must not play notes above 127 or velocities above 1.
    baseOctave = std::isfinite (octave) ? (int) juce::jlimit ((double) minBaseOctave, (double) maxBaseOctave, octave)
                                        : defaultBaseOctave;
    qwertyVelocity = std::isfinite (velocity) ? (float) juce::jlimit (0.0, 1.0, velocity) : defaultQwertyVelocity;

    // Every listed device stays listed, also one that cannot be opened now: it
    // opens again at the start at which it is back.
    for (const auto& child : tree.getChildWithName (ids::enabledDevices))
        if (const auto id = child.getProperty (ids::identifier).toString(); id.isNotEmpty())
            wantedDevices.addIfNotAlreadyThere (id);

    // Devices already open are skipped, so a repeated load opens no second port. One that fails is
    // logged by openDevice and stays listed.
    for (const auto& id : wantedDevices)
        if (! isDeviceEnabled (id) && openDevice (id))
            saveSettings();
}

} // namespace kalvo
