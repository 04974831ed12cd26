#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

class CanvasGraph;
class CompositionNode;
class ConnectionActions;
class KalvoProject;
class NodeCanvas;
class StatusSink;
class UndoController;

/** Nodes made from files: the canvas's drops (a MIDI file becomes a Pattern,
    audio a Waveform, a REX loop a Slicer, each joined to the Mixer; audio
    dropped on a Waveform or Slicer replaces its audio), new unconnected
    Waveform and Slicer nodes from another node's audio, and audio rendered
    into an existing sample node. While a node's tracks are made again the
    transport is paused. Each is one undo step with a status text; a file
    that cannot be read says so and changes nothing.

    Message thread only. */
class SampleNodes
{
public:
    /** None is owned; all outlive this. Takes over the canvas's file-drop callbacks. */
    SampleNodes (CanvasGraph& graph, ConnectionActions& connections, UndoController& undo, StatusSink& status);
    ~SampleNodes();

    /** Before a node's tracks go, and after tracks were made again or a node came (the
        mixer's strips are dropped and rebuilt). */
    std::function<void()> onReleaseTracks, onTracksRebuilt;

    /** A Pattern from a MIDI file at a canvas position; an unreadable file gets a message box. */
    void importMidiFileAt (const juce::File& file, juce::Point<float> position);
    /** A Waveform playing the file, wired to the first free Mixer channel. */
    void createWaveformFromFile (const juce::File& file, juce::Point<float> position);
    /** A Slicer with the file's audio (or REX loop) and its slices, wired to the Mixer. */
    void createSlicerFromFile (const juce::File& file, juce::Point<float> position);
    /** The node plays the file instead; a file without usable audio changes nothing and is reported. */
    void reloadWaveformAudio (const juce::File& file, CompositionNode* waveform);
    /** The same for a Slicer: new audio sliced at its transients, a REX loop with its own slices. */
    void reloadSlicerAudio (const juce::File& file, CompositionNode* slicer);

    /** A new, unconnected Waveform (its loop snapped to the tempo) or Slicer (with
        its transient slices) at the next free place, then statusText. */
    void addUnconnectedWaveform (const juce::File& file, const juce::String& statusText);
    void addUnconnectedSlicer (const juce::File& file, const juce::String& statusText);
    /** New audio for a Waveform, Slicer or Granular node, which keeps its name; for
        other kinds only the transport pauses. One undo step either way; true when the
        node took the file. */
    bool replaceNodeAudio (CompositionNode& node, const juce::File& file);

private:
    void addDroppedNode (CompositionNode* node);
    /** Playback as it was, the status line, the log and the import warning box. */
    void reportFailedReload (const juce::File& file, bool wasPlaying, const juce::String& reason = {});
    void addUnconnected (std::unique_ptr<CompositionNode> node, const juce::String& statusText);
    void releaseTracks();
    void tracksRebuilt();

    CanvasGraph& graph;
    KalvoProject& project;
    NodeCanvas& canvas;
    ConnectionActions& connections;
    UndoController& undo;
    StatusSink& status;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleNodes)
};

} // namespace kalvo
