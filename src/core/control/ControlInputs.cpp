#include "core/control/ControlInputs.h"

#include "core/project/KalvoProject.h"

namespace kalvo
{

ControlInputs::ControlInputs (KalvoProject& p, const juce::File& midiSettingsFile)
    : project (p), noteRecorder (p, p), midiInput (midiSettingsFile)
{
    midiInput.setNoteTap (&noteRecorder);
    midiInput.addListener (this);
    oscService.addListener (this);
    oscService.setProject (&project);
    project.setOscService (&oscService);
    project.setMidiCCBindingManager (&ccBindings);
}

ControlInputs::~ControlInputs()
{
    project.setMidiCCBindingManager (nullptr);
    project.setOscService (nullptr);
    oscService.setProject (nullptr);
    oscService.removeListener (this);
    midiInput.removeListener (this);
    midiInput.setNoteTap (nullptr);
}

void ControlInputs::route (const juce::MidiMessage& message, const juce::String& device, bool fallBackToSelection)
{
    if (! project.getIoNodeWiring().routeIncomingMidi (message, device) && fallBackToSelection && onUnroutedMidi)
        onUnroutedMidi (message);
}

void ControlInputs::midiNoteReceived (int note, float velocity, bool isNoteOn, int channel, const juce::String& device)
{
    project.getModulationMatrix().handleNoteOn (note, velocity, isNoteOn);
    noteRecorder.processArrivedNotes();

    if (onNote)
        onNote (note, velocity, isNoteOn, channel);

    route (isNoteOn ? juce::MidiMessage::noteOn (channel, note, velocity) : juce::MidiMessage::noteOff (channel, note),
           device, true);
}

void ControlInputs::midiControllerReceived (int ccNumber, int value, int channel, const juce::String& device)
{
    project.getModulationMatrix().handleController (ccNumber, value, juce::jmax (1, channel));

    if (onController)
        onController (ccNumber, value, channel);

    if (ccBindings.handleControllerMessage (ccNumber, value, channel))
        return;

    route (juce::MidiMessage::controllerEvent (juce::jmax (1, channel), ccNumber, value), device, true);
}

void ControlInputs::midiPitchWheelReceived (int value, int channel, const juce::String& device)
{
    project.getModulationMatrix().handlePitchWheel (value, juce::jmax (1, channel));

    if (onPitchWheel)
        onPitchWheel (value, channel);

    route (juce::MidiMessage::pitchWheel (juce::jmax (1, channel), value), device, true);
}

void ControlInputs::midiChannelPressureReceived (int value, int channel, const juce::String& device)
{
    project.getModulationMatrix().handleChannelPressure (value, juce::jmax (1, channel));

    if (onChannelPressure)
        onChannelPressure (value, channel);

    route (juce::MidiMessage::channelPressureChange (juce::jmax (1, channel), value), device, false);
}

void ControlInputs::oscValueReceived (const juce::String& address, float value)
{
    project.getModulationMatrix().handleOscMessage (address, value);

    if (onOscValue)
        onOscValue (address, value);
}

} // namespace kalvo
