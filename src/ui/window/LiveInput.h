#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kalvo
{
namespace engine
{
class MidiOutputPort;
}

class AudioTakeRecording;
class CompositionNode;
class ComputerKeyboardStrip;
class ControlInputs;
class KalvoEngine;
class KalvoProject;
class KeyboardShortcuts;
class NodeCanvas;
class StatusSink;
class UndoController;

/** What is played live: notes recorded into a Pattern or Rhythm (with the
    count-in), audio takes recorded into a Waveform or Slicer, the computer
    keyboard with its on-screen strip, MIDI that no MIDI Input node took (it
    plays the selected node), the window's MIDI output device and the panic action.

    Message thread only; MIDI input reaches it through the control inputs'
    asynchronous calls, and a finished take is written from the message queue. */
class LiveInput
{
public:
    struct Wiring
    {
        /** The window that shows the keyboard strip, and lays itself out again when it comes or goes. */
        juce::Component& window;
        std::function<void()> layout;
        /** The count-in switch changed (it is kept in the preferences). */
        std::function<void (bool on)> countInChanged;
        /** An audio take into the node started or stopped: its editor's record switch follows. */
        std::function<void (const juce::Uuid& nodeId, bool recording)> audioRecordingShown;
        /** Loads a finished take into its Waveform or Slicer as the window loads audio
            (through the node's open editor, else with its tracks made anew); false when it could not. */
        std::function<bool (CompositionNode& node, const juce::File& take)> loadTake;
    };

    /** None is owned; all outlive this. */
    LiveInput (KalvoEngine& engine, KalvoProject& project, ControlInputs& inputs, NodeCanvas& canvas,
               KeyboardShortcuts& shortcuts, UndoController& undo, StatusSink& status, Wiring wiring);
    ~LiveInput();

    //==============================================================================
    // Note recording
    /** Pushes an undo snapshot, then records notes played live into the Pattern or Rhythm. */
    void armNoteRecord (CompositionNode* node);
    void disarmNoteRecord();
    /** The arming goes with the project it was made in: no status, no undo step. */
    void releaseNoteRecordArming();
    bool isNoteRecordArmed() const;
    void toggleCountIn();
    bool isCountInEnabled() const;
    /** Play, with a four-beat count-in when a node is armed and the count-in is on. */
    void startTransport();

    //==============================================================================
    // Audio takes
    /** Captures the audio of the first audio source connected into the Waveform or Slicer;
        a take stopped before and not yet loaded is loaded first. */
    void startAudioRecord (CompositionNode* node);
    /** Stops the take and posts finishAudioRecord (which writes and loads it). */
    void stopAudioRecord();
    /** Writes the stopped take, unless written already, and loads it into its node, or
        keeps it in the sample store when the node is gone (the status says where). */
    void finishAudioRecord();
    bool isAudioRecording() const;
    /** Before something takes the take's tracks away (its node or its source going, an
        undo or redo, another project): a running take stops, and what it captured is
        written at once; it reaches its node, or the sample store, from the message queue. */
    void writeTakeNow();
    /** Before the node goes: disarms it when it is armed for notes ("Record disarmed",
        an undo step) and, when the node is the take's target or source, writes the take now. */
    void stopRecordingInto (const CompositionNode& node);
    /** The node a take was recorded into was replaced: the take goes into the new node
        when that is a Waveform or Slicer, else into the sample store (the status says where). */
    void recordingNodeReplaced (const juce::Uuid& oldId, CompositionNode& replacement);
    /** The last take written, for the status and tests. */
    juce::File getLastAudioTake() const;

    //==============================================================================
    // The computer keyboard, MIDI and panic
    void toggleQwertyKeyboard();
    bool isQwertyInputOn() const noexcept { return qwertyInputOn; }
    /** The on-screen keyboard strip, or null before the computer keyboard was first switched on. */
    ComputerKeyboardStrip* getKeyboardStrip() const noexcept { return keyboardStrip.get(); }
    bool isKeyboardStripShown() const;
    /** After no command took a key: true for a note key while the computer keyboard plays. */
    bool consumesQwertyNoteKey (const juce::KeyPress& key) const;
    /** Keys that went up end their notes, also while the input is off or Ctrl is held. */
    bool keyStateChanged();
    /** Stops the transport, silences every instrument and MIDI output, and the MIDI output device. */
    void panic();

    //==============================================================================
    // The MIDI output device
    /** Lists the outputs of the current MIDI device back end, opens the default one
        (chooseDefaultMidiOutput), hands it to the project and says so in the status. */
    void openDefaultMidiOutput();
    /** Hands the open device to the project again, after a load or a new project. */
    void projectReplaced();
    /** The open device, owned here, or null. */
    engine::MidiOutputPort* getMidiOutput() const noexcept { return midiOutput.get(); }
    /** The index of the device to open among these names, or -1: names containing
        "control" are passed over, the first containing "midi" wins (either case),
        else the first other. */
    static int chooseDefaultMidiOutput (const juce::StringArray& names);
    /** A live note for the node of the canvas's primary selection. */
    void playNoteOnSelectedNode (int pitch, float velocity, bool isNoteOn);

private:
    /** The capture stopped and not yet written goes into a take file (or the status says why not). */
    void writeTake();
    void deliverTake();

    KalvoEngine& engine;
    KalvoProject& project;
    ControlInputs& inputs;
    NodeCanvas& canvas;
    KeyboardShortcuts& shortcuts;
    UndoController& undo;
    StatusSink& status;
    Wiring wiring;

    std::unique_ptr<AudioTakeRecording> audioTakes;
    std::unique_ptr<ComputerKeyboardStrip> keyboardStrip; // created when first shown
    std::unique_ptr<engine::MidiOutputPort> midiOutput; // the project holds it too, not owned
    bool qwertyInputOn = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LiveInput)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveInput)
};

} // namespace kalvo
