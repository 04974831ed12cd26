/*
 * Joins MIDI, CC bindings and OSC to the project by listening to each of them. An incoming MIDI
 * value passes first to the modulation matrix, then to the matching callback, and last to the MIDI
 * input nodes through route(). Controllers can end earlier, at a CC binding, and OSC values stop
 * after their callback. Changed bindings or OSC settings mark the graph as changed.
 */
#include "core/control/ControlInputs.h"

#include "composition/modulation/ModulationMatrix.h"
#include "composition/nodes/NodeGraph.h"
#include "core/control/ControlServices.h"
#include "core/routing/IoNodeWiring.h"

namespace kalvo
{

ControlInputs::ControlInputs (ControlServices& s, IoNodeWiring& io, ModulationMatrix& m, NodeGraph& g,
                              Transport& transport, SceneHost& sceneHost, SceneManager& scenes,
                              const juce::File& midiSettingsFile)
    : services (s), ioWiring (io), matrix (m), graph (g), noteRecorder (g, transport), midiInput (midiSettingsFile)
{
    midiInput.setNoteTap (&noteRecorder);
    midiInput.addListener (this);
    ccBindings.addListener (this);
    oscService.addListener (this);
    oscService.onSettingsChanged = [this] { graph.markChanged(); };
    oscService.setTargets ({ &transport, &sceneHost, &scenes });
    // Registered last, when the listeners, targets and settings callback are already in place.
    services.setOscService (&oscService);
    services.setMidiCCBindingManager (&ccBindings);
}

ControlInputs::~ControlInputs()
{
    // Undoes the constructor in reverse: the services forget these objects first, and only then
    // are their listeners and targets taken away.
    services.setMidiCCBindingManager (nullptr);
    services.setOscService (nullptr);
    oscService.setTargets ({});
    oscService.onSettingsChanged = nullptr;
    oscService.removeListener (this);
    ccBindings.removeListener (this);
    midiInput.removeListener (this);
    midiInput.setNoteTap (nullptr);
}

void ControlInputs::bindingsChanged() { graph.markChanged(); }

void ControlInputs::route (const juce::MidiMessage& message, const juce::String& device, bool fallBackToSelection)
{
    // The nodes are always tried first. The message reaches onUnroutedMidi only if none took it,
    // the caller allows the fallback and a callback is set.
    if (! ioWiring.routeIncomingMidi (message, device) && fallBackToSelection && onUnroutedMidi)
        onUnroutedMidi (message);
}

void ControlInputs::midiNoteReceived (int note, float velocity, bool isNoteOn, int channel, const juce::String& device)
{
    matrix.handleNoteOn (note, velocity, isNoteOn);
    // Runs before onNote, so the recorder has handled the arrived notes by the time the callback
    // is called.
    noteRecorder.processArrivedNotes();

    if (onNote)
        onNote (note, velocity, isNoteOn, channel);

    route (isNoteOn ? juce::MidiMessage::noteOn (channel, note, velocity) : juce::MidiMessage::noteOff (channel, note),
           device, true);
}

void ControlInputs::midiControllerReceived (int ccNumber, int value, int channel, const juce::String& device)
{
    // JUCE numbers MIDI channels from 1, so a channel of 0 is raised to 1 here and in the message
    // below; the callback and the bindings get it unchanged.
    matrix.handleController (ccNumber, value, juce::jmax (1, channel));

    if (onController)
        onController (ccNumber, value, channel);

    // A controller taken by a binding goes no further, though the matrix and onController have
    // already seen it.
    if (ccBindings.handleControllerMessage (ccNumber, value, channel))
        return;

    route (juce::MidiMessage::controllerEvent (juce::jmax (1, channel), ccNumber, value), device, true);
}

void ControlInputs::midiPitchWheelReceived (int value, int channel, const juce::String& device)
{
    matrix.handlePitchWheel (value, juce::jmax (1, channel));

    if (onPitchWheel)
        onPitchWheel (value, channel);

    route (juce::MidiMessage::pitchWheel (juce::jmax (1, channel), value), device, true);
}

void ControlInputs::midiChannelPressureReceived (int value, int channel, const juce::String& device)
{
    matrix.handleChannelPressure (value, juce::jmax (1, channel));

    if (onChannelPressure)
        onChannelPressure (value, channel);

    // False means no fallback: pressure that no MIDI input node takes is dropped instead of going
    // to onUnroutedMidi.
    route (juce::MidiMessage::channelPressureChange (juce::jmax (1, channel), value), device, false);
}

void ControlInputs::oscValueReceived (const juce::String& address, float value)
{
    matrix.handleOscMessage (address, value);

    if (onOscValue)
        onOscValue (address, value);
}

} // namespace kalvo
