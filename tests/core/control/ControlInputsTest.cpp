/*
 * Plays MIDI from fake devices, computer keys and OSC messages into a ControlInputs and checks
 * what comes out at the far end: the fake output device, the two callbacks, the modulation sources
 * and the service pointers of the project. InputRig builds the project, wires one input node to
 * one output node and enables one device. What a device plays is posted, so a test has to run the
 * message loop before it looks at the result. Computer keys and OSC messages are handed over by
 * direct call and need no loop.
 */
#include "core/control/ControlInputs.h"
#include "support/FakeMidiDevices.h"
#include "support/ProjectTestHelpers.h"

#include "composition/io/MidiInputNode.h"
#include "composition/io/MidiOutputNode.h"
#include "composition/modulation/MidiSource.h"
#include "composition/modulation/OscSource.h"

#include <gtest/gtest.h>

#include <set>

namespace kalvo
{
namespace
{

/** The device threads post what they receive: run it. */
void runMessageLoop() { test::flushMessages(); }

/** A project with a MIDI input node wired to a MIDI output on a fake device. */
struct InputRig
{
    InputRig()
    {
        // createTempFile only picks an unused name, so the folder has to be made before the
        // settings can be written into it.
        folder.createDirectory();
        devices.addInput ("usb-1");
        devices.addOutput ("out-a");

        input = dynamic_cast<MidiInputNode*> (project.addNode (std::make_unique<MidiInputNode>()));
        output = dynamic_cast<MidiOutputNode*> (project.addNode (std::make_unique<MidiOutputNode>()));
        output->setDeviceIdentifier ("out-a");
        // Channel 0 leaves the channel of a message as it came: a note on channel 3 goes out as
        // "on 3 62 127".
        output->setMidiChannel (0);
        project.connectNodes (input, 0, output, 0);

        controls = std::make_unique<ControlInputs> (project, project.getIoNodeWiring(), project.getModulationMatrix(),
                                                    project, project, project, project.getSceneManager(),
                                                    folder.getChildFile ("midi_settings.xml"));
        controls->getMidiInput().enableDevice ("usb-1");
        // Writes a note as number, state and channel, such as "62 on 3"; the velocity is left out.
        controls->onNote = [this] (int note, float, bool on, int channel)
        { offered.add (juce::String (note) + (on ? " on " : " off ") + juce::String (channel)); };
        controls->onUnroutedMidi = [this] (const juce::MidiMessage& m) { unrouted.add (test::describe (m)); };
        // Drops anything the set-up itself sent, so that sent() shows only what a test causes.
        devices.clearSent();
    }

    ~InputRig()
    {
        // Must go before the folder that holds its settings file, and while the project is still
        // there to be told that its services are gone.
        controls.reset();
        folder.deleteRecursively();
    }

    juce::String sent() { return devices.describeSentTo ("out-a").joinIntoString (","); }

    // Members are destroyed in reverse order, so the fake devices outlast the project and the
    // controls that use them. The project reference is taken from p and has to stay below it.
    test::FakeMidiDevices devices;
    test::ManualClockProject p;
    KalvoProject& project = *p.project;
    juce::File folder = juce::File::createTempFile ("kalvo_controls");
    MidiInputNode* input = nullptr;
    MidiOutputNode* output = nullptr;
    std::unique_ptr<ControlInputs> controls;
    juce::StringArray offered, unrouted;
};

TEST (ControlInputs, DeviceNotesPlayThroughTheMidiInputNodes)
{
    InputRig rig;
    rig.devices.playIntoInput ("usb-1", juce::MidiMessage::noteOn (3, 62, (juce::uint8) 127));
    // The note off takes the same way as the note on, so both lists hold a pair.
    rig.devices.playIntoInput ("usb-1", juce::MidiMessage::noteOff (3, 62));
    runMessageLoop();

    EXPECT_EQ (rig.offered.joinIntoString (","), "62 on 3,62 off 3");
    EXPECT_EQ (rig.sent(), "on 3 62 127,off 3 62");
    EXPECT_TRUE (rig.unrouted.isEmpty());
}

TEST (ControlInputs, TheComputerKeyboardPlaysThroughTheSameNodes)
{
    InputRig rig;
    std::set<juce::juce_wchar> held;
    // The keys ask this function which characters are down, so the test presses and releases Z by
    // changing the set and then reporting a key change.
    QwertyNoteKeys keys (rig.controls->getMidiInput(), [&] (juce::juce_wchar c) { return held.count (c) > 0; });
    keys.setEnabled (true);

    held.insert ('Z');
    keys.keyStateChanged (false);
    held.clear();
    keys.keyStateChanged (false);

    // No message loop has run: computer keys play within keyStateChanged, on channel 1.
    EXPECT_EQ (rig.sent(), "on 1 36 101,off 1 36");
}

TEST (ControlInputs, BoundControllersStopAtTheirBindingAndOthersGoOn)
{
    InputRig rig;
    // Starts below the range of a controller, so 1.0 can only come from the callback.
    auto value = -1.0f;
    MidiCCBindingManager::Binding binding;
    binding.displayName = "Macro 1";
    binding.apply = [&] (float v) { value = v; };
    rig.controls->getCCBindings().startLearn (binding);

    // The learning binding takes controller 20 and applies 127 / 127 = 1.0 at once. Controller 21
    // has no binding and goes on to the nodes, which is why it alone is sent.
    rig.devices.playIntoInput ("usb-1", juce::MidiMessage::controllerEvent (1, 20, 127));
    rig.devices.playIntoInput ("usb-1", juce::MidiMessage::controllerEvent (1, 21, 64));
    runMessageLoop();

    EXPECT_FLOAT_EQ (value, 1.0f);
    EXPECT_EQ (rig.sent(), "cc 1 21 64");

    // Without a MIDI input node that takes it, MIDI goes to the selection.
    rig.input->midiChannel = 9;
    // Both messages come on channel 1, which the node no longer takes. Only the controller reaches
    // onUnroutedMidi; the channel pressure does not.
    rig.devices.playIntoInput ("usb-1", juce::MidiMessage::controllerEvent (1, 22, 5));
    rig.devices.playIntoInput ("usb-1", juce::MidiMessage::channelPressureChange (1, 5));
    runMessageLoop();
    EXPECT_EQ (rig.unrouted.joinIntoString (","), "cc 1 22 5");
}

TEST (ControlInputs, DeviceControllersAndOscValuesMoveTheModulationSources)
{
    InputRig rig;
    auto& matrix = rig.project.getModulationMatrix();
    auto* midi = matrix.addMidiSource ("MIDI");
    midi->startLearn();
    auto* osc = matrix.addOscSource ("OSC");
    osc->setAddress ("/fader/1");

    // A controller that a binding takes still reaches the matrix; the learning source adopts its number.
    MidiCCBindingManager::Binding binding;
    binding.displayName = "Macro 1";
    binding.apply = [] (float) {};
    rig.controls->getCCBindings().startLearn (binding);
    // One message serves two learners: the binding takes controller 74, and the MIDI source stops
    // learning with 74 as its number.
    rig.devices.playIntoInput ("usb-1", juce::MidiMessage::controllerEvent (2, 74, 10));
    runMessageLoop();
    EXPECT_FALSE (midi->isLearning());
    EXPECT_EQ (midi->ccNumber.load(), 74);

    rig.devices.playIntoInput ("usb-1", juce::MidiMessage::controllerEvent (2, 74, 127));
    runMessageLoop();
    rig.controls->getOscService().oscMessageReceived (juce::OSCMessage ("/fader/1", 0.25f));
    // Has another address than the source, which must therefore keep the 0.25 of the first
    // message.
    rig.controls->getOscService().oscMessageReceived (juce::OSCMessage ("/fader/2", 0.75f));
    // The tick comes before the values are read, since it is the step that lets the project work
    // on what has arrived.
    rig.project.onIdleTick();

    EXPECT_FLOAT_EQ (midi->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (osc->getValue(), 0.25f);
}

TEST (ControlInputs, TheProjectKnowsTheServicesWhileTheyLive)
{
    test::ManualClockProject p;
    const auto folder = juce::File::createTempFile ("kalvo_controls");

    {
        auto& project = *p.project;
        ControlInputs controls (project, project.getIoNodeWiring(), project.getModulationMatrix(), project, project,
                                project, project.getSceneManager(), folder.getChildFile ("midi_settings.xml"));
        EXPECT_EQ (p.project->getOscService(), &controls.getOscService());
        EXPECT_EQ (p.project->getMidiCCBindingManager(), &controls.getCCBindings());
        const auto& targets = controls.getOscService().getTargets();
        EXPECT_EQ (targets.transport, static_cast<Transport*> (p.project.get()));
        EXPECT_EQ (targets.sceneHost, static_cast<SceneHost*> (p.project.get()));
        EXPECT_EQ (targets.scenes, &p.project->getSceneManager());
    }

    // Destroying the controls has to clear both pointers, or the project would go on using
    // services that no longer exist.
    EXPECT_EQ (p.project->getOscService(), nullptr);
    EXPECT_EQ (p.project->getMidiCCBindingManager(), nullptr);
    folder.deleteRecursively();
}

} // namespace
} // namespace kalvo
