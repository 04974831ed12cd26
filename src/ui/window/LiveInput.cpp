/*
 * Connects live playing and recording to the project: incoming notes sound on the selected node,
 * note recording goes through the control inputs' recorder, and audio takes pass through start,
 * stop, write and deliver. Stopping a take only posts its finish to the message queue, so a take
 * can be pending for a while; starting another or writing at once deals with it earlier. This
 * class owns the MIDI output and the keyboard strip, while the project gets a bare pointer to the
 * output, which has to be replaced before the port closes.
 */
#include "ui/window/LiveInput.h"

#include "audio/AudioTakeWriter.h"
#include "base/Logger.h"
#include "composition/plugins/PluginNode.h"
#include "core/recording/AudioTakeRecording.h"
#include "core/control/ControlInputs.h"
#include "core/host/KalvoEngine.h"
#include "core/project/KalvoProject.h"
#include "core/project/ProjectPanic.h"
#include "core/project/SelectedNodePlayer.h"
#include "engine/MidiDeviceBackend.h"
#include "ui/canvas/NodeCanvas.h"
#include "ui/commands/KeyboardShortcuts.h"
#include "ui/keys/ComputerKeyboardStrip.h"
#include "ui/window/StatusSink.h"
#include "ui/window/UndoController.h"

namespace kalvo
{

LiveInput::LiveInput (KalvoEngine& e, KalvoProject& p, ControlInputs& i, NodeCanvas& c, KeyboardShortcuts& k,
                      UndoController& u, StatusSink& s, Wiring w)
    : engine (e), project (p), inputs (i), canvas (c), shortcuts (k), undo (u), status (s), wiring (std::move (w))
{
    audioTakes = std::make_unique<AudioTakeRecording> (project, project.getNodeTrackPlugins(), project);

    // MIDI that no MIDI Input node took plays the selected node.
    inputs.onUnroutedMidi = [this] (const juce::MidiMessage& message)
    {
        // A note-on with velocity 0 counts as a note-off: 0x90 60 0 arrives as pitch 60 with
        // isNoteOn false, while velocity 64 gives 64/127, about 0.5. Other messages, such as
        // controllers or pitch bend, go on unchanged, but only to a plugin node.
        if (message.isNoteOnOrOff())
        {
            playNoteOnSelectedNode (message.getNoteNumber(), message.getFloatVelocity(), message.isNoteOn());
            return;
        }

        if (auto* selected = canvas.getPrimarySelection())
            if (auto* node = selected->getNode(); node != nullptr && node->asPluginNode() != nullptr)
                node->asPluginNode()->sendMidiMessage (message);
    };
}

LiveInput::~LiveInput()
{
    // The strip plays on the control inputs' keyboard state; it goes first.
    if (keyboardStrip != nullptr)
        wiring.window.removeChildComponent (keyboardStrip.get());

    keyboardStrip.reset();
    // The project holds a bare pointer to the port, so it is cleared before the port is destroyed.
    project.setMidiOutputDevice (nullptr);
    midiOutput.reset();
    // The callback captures this, and the control inputs live on after this object.
    inputs.onUnroutedMidi = nullptr;
    inputs.getQwertyKeys().setEnabled (false);
    audioTakes.reset();
}

bool LiveInput::isKeyboardStripShown() const { return keyboardStrip != nullptr && keyboardStrip->isVisible(); }

//==============================================================================
void LiveInput::armNoteRecord (CompositionNode* node)
{
    // The snapshot comes before arming, so undo can return to the state before anything was
    // recorded; disarming pushes the one that holds the result.
    undo.pushUndoSnapshot();
    auto& recorder = inputs.getNoteRecorder();
    recorder.arm (node);

    if (recorder.isArmed() && node != nullptr)
        status.setStatus ("Record armed: " + node->name);
}

void LiveInput::disarmNoteRecord()
{
    // A step is pushed only if disarm() reports true; the status is set either way.
    if (inputs.getNoteRecorder().disarm())
        undo.pushUndoSnapshot();

    status.setStatus ("Record disarmed");
}

// Unlike disarmNoteRecord(), this ignores the result: no undo step and no status message.
void LiveInput::releaseNoteRecordArming() { inputs.getNoteRecorder().disarm(); }

bool LiveInput::isNoteRecordArmed() const { return inputs.getNoteRecorder().isArmed(); }

// The setting lives in the recorder and is read back from it, so the callback and the message
// report what the recorder holds.
void LiveInput::toggleCountIn()
{
    auto& recorder = inputs.getNoteRecorder();
    recorder.setCountInEnabled (! recorder.isCountInEnabled());
    if (wiring.countInChanged)
        wiring.countInChanged (recorder.isCountInEnabled());
    status.setStatus (recorder.isCountInEnabled() ? "Count-in: on (4-beat pre-roll before recording)"
                                                  : "Count-in: off (recording starts immediately)");
}

bool LiveInput::isCountInEnabled() const { return inputs.getNoteRecorder().isCountInEnabled(); }

void LiveInput::startTransport() { inputs.getNoteRecorder().startTransport(); }

//==============================================================================
void LiveInput::startAudioRecord (CompositionNode* node)
{
    // A take that was stopped but is not in its node yet goes there before the next starts.
    if (! isAudioRecording() && audioTakes->hasPendingTake())
        finishAudioRecord();

    const auto sampleRate = engine.getEngine().getDeviceManager().getSampleRate();
    const auto outcome = audioTakes->start (node, sampleRate);

    // node is read only after start() has reported success.
    if (outcome.ok && wiring.audioRecordingShown)
        wiring.audioRecordingShown (node->getId(), true);

    if (outcome.status.isNotEmpty())
        status.setStatus (outcome.status);
}

void LiveInput::stopAudioRecord()
{
    // The id is taken before stop() can change the take's target. Without a target the callback
    // gets the null id, and it is called even when no take is left to write.
    const auto* target = audioTakes->getTarget();
    const auto targetId = target != nullptr ? target->getId() : juce::Uuid::null();
    const auto left = audioTakes->stop();

    if (wiring.audioRecordingShown)
        wiring.audioRecordingShown (targetId, false);

    if (! left)
        return;

    // The take is written from the message queue, after the capture has stopped.
    juce::MessageManager::callAsync (
        [safe = juce::WeakReference<LiveInput> (this)]
        {
            // The weak reference turns the posted call into nothing if this object has been
            // destroyed meanwhile.
            if (safe != nullptr)
                safe->finishAudioRecord();
        });
}

// Writing must come first, as delivery handles only a written take. Each half checks for its own
// work, so a take that writeTakeNow() has already put on disk is just delivered here.
void LiveInput::finishAudioRecord()
{
    writeTake();
    deliverTake();
}

void LiveInput::writeTake()
{
    // Makes a second call harmless once the take has been written.
    if (! audioTakes->hasUnwrittenTake())
        return;

    const auto written = audioTakes->finish (AudioTakeWriter::getDefaultFolder());

    if (! written.ok && written.status.isNotEmpty())
        status.setStatus (written.status);
}

void LiveInput::deliverTake()
{
    if (! audioTakes->hasWrittenTake())
        return;

    // Its node went meanwhile, and nothing that takes audio came in its place.
    if (audioTakes->getTarget() == nullptr)
    {
        status.setStatus (audioTakes->keepTakeWithoutNode().status);
        return;
    }

    // One undo returns to the state before the take was loaded.
    undo.pushUndoSnapshot();
    const auto loaded = audioTakes->loadTakeIntoTarget (wiring.loadTake);
    // The second snapshot holds the state after loading; together the two enclose the change.
    undo.pushUndoSnapshot();

    canvas.repaint();

    if (loaded.status.isNotEmpty())
        status.setStatus (loaded.status);
}

bool LiveInput::isAudioRecording() const { return audioTakes != nullptr && audioTakes->isRecording(); }

// For when the file cannot wait for the message queue: the take is written before this returns,
// and loading it into the node is left to the posted finishAudioRecord().
void LiveInput::writeTakeNow()
{
    if (isAudioRecording())
        stopAudioRecord(); // posts the take's way into its node

    writeTake();
}

void LiveInput::stopRecordingInto (const CompositionNode& node)
{
    // Both checks run, since a node may be armed for notes and also be the target of a take. Note
    // arming is compared by address, the take by id.
    if (isNoteRecordArmed() && inputs.getNoteRecorder().getArmedNode() == &node)
        disarmNoteRecord();

    if (audioTakes->involves (node.getId()))
        writeTakeNow();
}

void LiveInput::recordingNodeReplaced (const juce::Uuid& oldId, CompositionNode& replacement)
{
    // A take in progress is pointed at the new node, so that delivery looks for that one.
    audioTakes->targetReplaced (oldId, &replacement);
}

juce::File LiveInput::getLastAudioTake() const
{
    return audioTakes != nullptr ? audioTakes->getLastTakeFile() : juce::File();
}

//==============================================================================
void LiveInput::toggleQwertyKeyboard()
{
    qwertyInputOn = ! qwertyInputOn;
    inputs.getQwertyKeys().setEnabled (qwertyInputOn); // off: every held note ends
    shortcuts.setQwertyMode (qwertyInputOn);

    // The strip is made the first time the input is switched on and only hidden afterwards. It is
    // added invisible and shown below, the same path as on later toggles.
    if (qwertyInputOn && keyboardStrip == nullptr)
    {
        keyboardStrip = std::make_unique<ComputerKeyboardStrip> (inputs.getMidiInput());
        wiring.window.addChildComponent (*keyboardStrip);
    }

    if (keyboardStrip != nullptr)
    {
        keyboardStrip->setVisible (qwertyInputOn);
        keyboardStrip->updateOctaveDisplay();
    }

    // Last, so the layout sees whether the strip is now shown.
    if (wiring.layout)
        wiring.layout();
}

bool LiveInput::consumesQwertyNoteKey (const juce::KeyPress& key) const
{
    // While the input is off no key is claimed, so the letters stay free for shortcuts.
    return qwertyInputOn && inputs.getQwertyKeys().consumesKey (key.getKeyCode(), key.getModifiers().isCtrlDown());
}

bool LiveInput::keyStateChanged()
{
    // Keys that went up end their notes also while the input is off or Ctrl is held.
    return inputs.getQwertyKeys().keyStateChanged (juce::ModifierKeys::getCurrentModifiers().isCtrlDown());
}

//==============================================================================
void LiveInput::panic()
{
    ProjectPanic::silence (project, project, project.getMidiOutputDevice());
    status.setStatus ("Panic  -  transport stopped, all notes off");
}

//==============================================================================
int LiveInput::chooseDefaultMidiOutput (const juce::StringArray& names)
{
    // The first name with "midi" wins, else the first usable name; names with "control" are
    // skipped even if they also contain "midi". "Control MIDI", "Synth", "USB MIDI" gives 2: index
    // 0 is skipped, 1 becomes the fallback, 2 matches. Without the last name the result is 1. An
    // empty list, or one with only "control" names, gives -1.
    int fallback = -1;

    for (int i = 0; i < names.size(); ++i)
    {
        const auto name = names[i].toLowerCase();

        if (name.contains ("control"))
            continue;

        if (name.contains ("midi"))
            return i;

        if (fallback < 0)
            fallback = i;
    }

    return fallback;
}

void LiveInput::openDefaultMidiOutput()
{
    auto& backend = engine::MidiDeviceBackend::getCurrent();
    const auto devices = backend.getAvailableOutputs();
    juce::StringArray names;

    KALVO_LOG_INFO ("Found %d MIDI outputs:", devices.size());
    // Names are added in device order, so the chosen index fits both lists.
    for (const auto& device : devices)
    {
        KALVO_LOG_INFO ("  - %s", device.name.toRawUTF8());
        names.add (device.name);
    }

    std::unique_ptr<engine::MidiOutputPort> opened;
    // With -1 nothing is opened, and opened stays null as it does when opening fails; the project
    // is then given null too.
    if (const auto chosen = chooseDefaultMidiOutput (names); chosen >= 0)
        opened = backend.openOutput (devices.getReference (chosen).identifier);

    // The project lets go of the old device before it closes.
    project.setMidiOutputDevice (opened.get());
    // The previous port, if there was one, closes here.
    midiOutput = std::move (opened);

    if (midiOutput == nullptr)
    {
        KALVO_LOG_WARN ("No MIDI output available - notes will not play");
        status.setStatus ("No MIDI output");
        return;
    }

    KALVO_LOG_INFO ("Opened MIDI output: %s", midiOutput->getName().toRawUTF8());
    status.setStatus ("MIDI: " + midiOutput->getName());
}

// Hands over the port that is already open, or null, without opening it again.
void LiveInput::projectReplaced() { project.setMidiOutputDevice (midiOutput.get()); }

void LiveInput::playNoteOnSelectedNode (int pitch, float velocity, bool isNoteOn)
{
    auto* selected = canvas.getPrimarySelection();

    // With nothing selected the note is dropped. The player is built for each note, so it takes
    // the routing and note router the project has at that moment.
    if (auto* node = selected != nullptr ? selected->getNode() : nullptr)
        SelectedNodePlayer { project, project, project.getOutputRouting(), project.getNoteRouter() }.play (
            *node, pitch, velocity, isNoteOn);
}

} // namespace kalvo
