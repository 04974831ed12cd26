#pragma once

#include "core/recording/LiveNoteRecorder.h"
#include "core/control/MidiCCBindingManager.h"
#include "core/control/MidiInputManager.h"
#include "core/control/OscService.h"
#include "core/control/QwertyNoteKeys.h"

#include <functional>

namespace kalvo
{

class ControlServices;
class IoNodeWiring;
class ModulationMatrix;
class NodeGraph;
class SceneHost;
class SceneManager;
class Transport;

/** The control inputs of the main window: MIDI input devices with the
    computer keyboard, MIDI CC bindings and the OSC service, joined to the
    project. Incoming notes, pitch wheel and channel pressure go to the MIDI
    input nodes that take them; controllers go to the CC bindings first and on
    to the MIDI input nodes when no binding took them; OSC notes reach the OSC
    input nodes through the service.

    Every value reaches the project's modulation matrix (its MIDI and OSC
    sources) and is offered to the callbacks below (recording takes them there)
    before it goes on; MIDI that no MIDI input node took goes to onUnroutedMidi
    (the selected node). Message thread only.

    Of the project it takes where the services are registered, the IO wiring
    (incoming MIDI), the matrix, the graph and transport the recorder stamps
    notes with, and what OSC transport, tempo and scene messages act on; all
    outlive it.
*/
class ControlInputs : private MidiInputManager::Listener,
                      private OscService::Listener,
                      private MidiCCBindingManager::Listener
{
public:
    ControlInputs (ControlServices& services, IoNodeWiring& ioWiring, ModulationMatrix& matrix, NodeGraph& graph,
                   Transport& transport, SceneHost& sceneHost, SceneManager& scenes,
                   const juce::File& midiSettingsFile = MidiInputManager::getDefaultSettingsFile());
    ~ControlInputs() override;

    MidiInputManager& getMidiInput() noexcept { return midiInput; }
    MidiCCBindingManager& getCCBindings() noexcept { return ccBindings; }
    OscService& getOscService() noexcept { return oscService; }
    QwertyNoteKeys& getQwertyKeys() noexcept { return qwertyKeys; }
    /** Sees every note the MIDI input manager delivers, before the callbacks below. */
    LiveNoteRecorder& getNoteRecorder() noexcept { return noteRecorder; }

    std::function<void (int note, float velocity, bool isNoteOn, int channel)> onNote;
    std::function<void (int ccNumber, int value, int channel)> onController;
    std::function<void (int value, int channel)> onPitchWheel;
    std::function<void (int value, int channel)> onChannelPressure;
    std::function<void (const juce::String& address, float value)> onOscValue;
    std::function<void (const juce::MidiMessage& message)> onUnroutedMidi;

private:
    void midiNoteReceived (int note, float velocity, bool isNoteOn, int channel, const juce::String& device) override;
    void midiControllerReceived (int ccNumber, int value, int channel, const juce::String& device) override;
    void midiPitchWheelReceived (int value, int channel, const juce::String& device) override;
    void midiChannelPressureReceived (int value, int channel, const juce::String& device) override;
    void oscValueReceived (const juce::String& address, float value) override;
    void bindingsChanged() override;

    void route (const juce::MidiMessage& message, const juce::String& device, bool fallBackToSelection);

    ControlServices& services;
    IoNodeWiring& ioWiring;
    ModulationMatrix& matrix;
    NodeGraph& graph; // counts the bindings' and the OSC settings' changes: the project saves them
    LiveNoteRecorder noteRecorder; // outlives the devices that stamp notes into it
    MidiInputManager midiInput;
    MidiCCBindingManager ccBindings;
    OscService oscService;
    QwertyNoteKeys qwertyKeys { midiInput };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlInputs)
};

} // namespace kalvo
