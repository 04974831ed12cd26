/*
 * Connects live playing and recording to the main window, and wires plug-ins that are added from
 * the selector. setupLiveInputs() creates the audio take recorder, so it has to run before an
 * audio take is started; releaseLiveInputs() takes the connections down again. Notes that no other
 * node took reach the selected node through playNoteOnSelectedNode(). An audio take goes through
 * start and stop, and is written and loaded in a later message. For the selector, a node id is
 * remembered while the new item is added, and wireToSelectorTarget() chooses the connections from
 * the types of both nodes.
 */
#include "ui/MainComponent.h"

#include "audio/AudioTakeWriter.h"
#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"
#include "core/recording/AudioTakeRecording.h"
#include "core/control/ControlInputs.h"
#include "core/host/KalvoEngine.h"
#include "core/project/KalvoProject.h"
#include "core/project/ProjectPanic.h"
#include "core/project/SelectedNodePlayer.h"
#include "ui/keys/ComputerKeyboardStrip.h"

namespace kalvo
{

void MainComponent::setupLiveInputs()
{
    audioTakes = std::make_unique<AudioTakeRecording> (*project);

    // MIDI that no MIDI Input node took plays the selected node.
    controlInputs->onUnroutedMidi = [this] (const juce::MidiMessage& message)
    {
        // A note-on with velocity 0 also comes this way and is passed on as a note-off, because
        // JUCE's isNoteOn() returns false for it.
        if (message.isNoteOnOrOff())
        {
            playNoteOnSelectedNode (message.getNoteNumber(), message.getFloatVelocity(), message.isNoteOn());
            return;
        }

        // Other messages, such as controllers and pitch bend, go to the selected node only if it
        // is a plug-in. Otherwise they are dropped.
        if (auto* selected = canvas != nullptr ? canvas->getPrimarySelection() : nullptr)
            if (auto* node = selected->getNode(); node != nullptr && node->asPluginNode() != nullptr)
                node->asPluginNode()->sendMidiMessage (message);
    };
}

// Takes down what setupLiveInputs() and toggleQwertyKeyboard() set up. The null checks let it run
// when the strip or the control inputs do not exist.
void MainComponent::releaseLiveInputs()
{
    // The strip plays on the control inputs' keyboard state; it goes first.
    if (keyboardStrip != nullptr)
        removeChildComponent (keyboardStrip.get());

    keyboardStrip.reset();

    if (controlInputs != nullptr)
    {
        // The callback holds a plain pointer to this component, so it must be gone before the
        // component is.
        controlInputs->onUnroutedMidi = nullptr;
        controlInputs->getQwertyKeys().setEnabled (false);
    }

    audioTakes.reset();
}

//==============================================================================
void MainComponent::armNoteRecord (CompositionNode* node)
{
    // This snapshot precedes the recording and disarmNoteRecord() pushes another one after it, so
    // that undo can return to the state before the notes.
    pushUndoSnapshot();
    auto& recorder = controlInputs->getNoteRecorder();
    recorder.arm (node);

    // The recorder is asked again after arm(), so the status does not claim a recording that was
    // not armed.
    if (recorder.isArmed() && node != nullptr)
        setStatus ("Record armed: " + node->name);
}

void MainComponent::disarmNoteRecord()
{
    // The recorder's answer decides whether a closing snapshot is pushed; the status message
    // appears in both cases.
    if (controlInputs->getNoteRecorder().disarm())
        pushUndoSnapshot();

    setStatus ("Record disarmed");
}

bool MainComponent::isNoteRecordArmed() const { return controlInputs->getNoteRecorder().isArmed(); }

// The recorder holds the live switch. It is flipped first, and the preference is then set from
// what the recorder reports, so the two agree.
void MainComponent::toggleCountIn()
{
    auto& recorder = controlInputs->getNoteRecorder();
    recorder.setCountInEnabled (! recorder.isCountInEnabled());
    changePreferences ([on = recorder.isCountInEnabled()] (UserPreferences& p) { p.countInEnabled = on; });
    setStatus (recorder.isCountInEnabled() ? "Count-in: on (4-beat pre-roll before recording)"
                                           : "Count-in: off (recording starts immediately)");
}

bool MainComponent::isCountInEnabled() const { return controlInputs->getNoteRecorder().isCountInEnabled(); }

void MainComponent::startTransport() { controlInputs->getNoteRecorder().startTransport(); }

//==============================================================================
void MainComponent::startAudioRecord (CompositionNode* node)
{
    // The rate is read anew for every take, since the audio device or its settings can change
    // between takes.
    const auto sampleRate = engineHost->getEngine().getDeviceManager().getSampleRate();
    const auto outcome = audioTakes->start (node, sampleRate);

    if (outcome.status.isNotEmpty())
        setStatus (outcome.status);
}

void MainComponent::stopAudioRecord()
{
    // When there was nothing to stop, no finishing message is posted either.
    if (! audioTakes->stop())
        return;

    // The take is written from the message queue, after the capture has stopped.
    juce::MessageManager::callAsync (
        [safe = juce::WeakReference<MainComponent> (this)]
        {
            // The component can be deleted between posting and delivery; the weak reference is
            // null then and the message does nothing.
            if (safe != nullptr)
                safe->finishAudioRecord();
        });
}

void MainComponent::finishAudioRecord()
{
    const auto written = audioTakes->finish (AudioTakeWriter::getDefaultFolder());

    // A failed write returns before the first snapshot, so it leaves no undo step behind.
    if (! written.ok)
    {
        if (written.status.isNotEmpty())
            setStatus (written.status);
        return;
    }

    // One undo returns to the state before the take was loaded.
    pushUndoSnapshot();
    const auto loaded = audioTakes->loadTakeIntoTarget();
    pushUndoSnapshot();

    if (canvas != nullptr)
        canvas->repaint();

    if (loaded.status.isNotEmpty())
        setStatus (loaded.status);
}

// The recorder exists only between setupLiveInputs() and releaseLiveInputs(). Outside that span
// the answer is false, and getLastAudioTake() returns an empty file.
bool MainComponent::isAudioRecording() const { return audioTakes != nullptr && audioTakes->isRecording(); }

juce::File MainComponent::getLastAudioTake() const
{
    return audioTakes != nullptr ? audioTakes->getLastTakeFile() : juce::File();
}

//==============================================================================
void MainComponent::toggleQwertyKeyboard()
{
    // The flag, the key input, the shortcut map and the strip have to change together, or a key
    // could both play a note and run a command.
    qwertyInputOn = ! qwertyInputOn;
    controlInputs->getQwertyKeys().setEnabled (qwertyInputOn); // off: every held note ends
    shortcuts.setQwertyMode (qwertyInputOn);

    // The strip is made the first time the input is switched on. After that it is kept and only
    // shown or hidden.
    if (qwertyInputOn && keyboardStrip == nullptr)
    {
        keyboardStrip = std::make_unique<ComputerKeyboardStrip> (controlInputs->getMidiInput());
        addChildComponent (*keyboardStrip);
    }

    if (keyboardStrip != nullptr)
        keyboardStrip->setVisible (qwertyInputOn);

    updateOctaveDisplay();
    // Showing or hiding a child does not lay out its parent, so the canvas is resized here to give
    // up or regain the strip's room.
    resized();
}

void MainComponent::updateOctaveDisplay()
{
    if (keyboardStrip != nullptr)
        keyboardStrip->updateOctaveDisplay();
}

juce::String MainComponent::commandForKeyPress (const juce::KeyPress& key) const
{
    return getCommandForKeyPress (key); // the map leaves the note keys alone while they play
}

// Lets the caller ask whether a key belongs to the note input. With the input off the answer is
// false for every key.
bool MainComponent::consumesQwertyNoteKey (const juce::KeyPress& key) const
{
    return qwertyInputOn
           && controlInputs->getQwertyKeys().consumesKey (key.getKeyCode(), key.getModifiers().isCtrlDown());
}

// JUCE calls this form on key listeners and the other one on the component itself; both end in the
// same handling.
bool MainComponent::keyStateChanged (bool isKeyDown, juce::Component*) { return keyStateChanged (isKeyDown); }

bool MainComponent::keyStateChanged (bool)
{
    // Keys that went up end their notes also while the input is off or Ctrl is held.
    return controlInputs->getQwertyKeys().keyStateChanged (juce::ModifierKeys::getCurrentModifiers().isCtrlDown());
}

//==============================================================================
void MainComponent::panic()
{
    ProjectPanic::silence (*project, project->getMidiOutputDevice());
    setStatus ("Panic  -  transport stopped, all notes off");
}

// Without a selection, or with a selected component that has no node, the note is dropped
// silently.
void MainComponent::playNoteOnSelectedNode (int pitch, float velocity, bool isNoteOn)
{
    auto* selected = canvas != nullptr ? canvas->getPrimarySelection() : nullptr;

    if (auto* node = selected != nullptr ? selected->getNode() : nullptr)
        SelectedNodePlayer::play (*project, *node, pitch, velocity, isNoteOn);
}

} // namespace kalvo

namespace kalvo
{

// The target id is set just for the duration of addCatalogueItem(). Items added in other ways find
// a null id and are not wired to an old selection.
void MainComponent::addFromSelector (int id, const CataloguePluginLists& lists, const juce::Uuid& selectedWhenOpened)
{
    selectorTargetId = selectedWhenOpened;
    addCatalogueItem (id, getNewNodePosition(), lists);
    selectorTargetId = juce::Uuid::null();
}

void MainComponent::wireToSelectorTarget (CompositionNode* added)
{
    // The target is looked up by id, because the node that was selected when the selector opened
    // may have been deleted since.
    auto* target = selectorTargetId.isNull() ? nullptr : project->findNode (selectorTargetId);
    auto* plugin = added != nullptr ? added->asPluginNode() : nullptr;

    if (target == nullptr || plugin == nullptr || target == added)
        return;

    const auto type = target->getType();
    const auto isNoteSource = type == NodeType::pattern || type == NodeType::generator || type == NodeType::rhythm
                              || type == NodeType::liveCode;

    // A MIDI effect takes its input from a note source or from another plug-in. Other targets
    // leave it unconnected.
    if (plugin->midiEffect)
    {
        if (isNoteSource || type == NodeType::plugin)
            connectNodes (target, added);
        return;
    }

    // An instrument is connected to note sources only; an audio effect after an instrument is
    // handled further down.
    if (! plugin->isEffect())
    {
        if (isNoteSource)
            connectNodes (target, added);
        return;
    }

    const auto feedsMixer =
        std::any_of (target->outputConnections.begin(), target->outputConnections.end(),
                     [this] (const Connection& c) { return isMixer (project->findNode (c.targetId)); });

    // The chain Target > Mixer becomes Target > Effect > Mixer. The old connection is removed from
    // the canvas and from the project, since otherwise the target would be heard beside the effect
    // as well as through it.
    if (feedsMixer && mixerNode != nullptr)
    {
        // Inserted before the Mixer: the target's own channel goes to the effect.
        canvas->removeConnectionsBetween (canvas->findNodeComponent (target), canvas->findNodeComponent (mixerNode));
        project->unwireConnection (target, mixerNode, -1, -1);
        connectNodes (target, added);
        connectToMixer (added);
        return;
    }

    // The target does not feed the Mixer here, so the effect is appended and the target's existing
    // connections stay.
    connectNodes (target, added);
}

} // namespace kalvo
