#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** What an editor panel asks of the window it is shown in, beyond the base
    panel's three callbacks: things only the window can do because they reach
    the canvas, the recorders, the presets or other nodes. Every call names its
    node by id; the window looks it up and does nothing when it is gone.
    Message thread only. */
class EditorPanelActions
{
public:
    virtual ~EditorPanelActions() = default;

    /** The node's outputs changed (its routing): its card and the cable highlights are redrawn. */
    virtual void nodeOutputsChanged (const juce::Uuid& nodeId) = 0;
    /** The record switch of a Pattern or Rhythm: armed records live notes into the node. */
    virtual void setNoteRecordArmed (const juce::Uuid& nodeId, bool armed) = 0;
    /** The record switch of a Waveform or Slicer: on starts a take, off stops it. */
    virtual void setAudioRecording (const juce::Uuid& nodeId, bool recording) = 0;
    /** The node's tracks are about to be removed (a reload): views holding them let go. */
    virtual void releaseNodeTracks (const juce::Uuid& nodeId) = 0;
    /** The node's tracks were made again: those views are rebuilt and its card redrawn. */
    virtual void nodeTracksRebuilt (const juce::Uuid& nodeId) = 0;
    /** A Waveform's tracks are made again after a layer or stretch change. */
    virtual void rewireWaveform (const juce::Uuid& nodeId) = 0;
    /** A new, unconnected Slicer (with its transient slices) from a Waveform's audio file. */
    virtual void convertToSlicer (const juce::File& audioFile) = 0;
    /** A new, unconnected Waveform (its length snapped to the tempo) from a Slicer's audio file. */
    virtual void convertToWaveform (const juce::File& audioFile) = 0;
    /** A rendered file as a new node: kind "waveform" or "slicer" (exactly); other kinds do nothing. */
    virtual void bounceToNewNode (const juce::File& audioFile, const juce::String& kind) = 0;
    /** A rendered file replaces the audio of a Waveform, Slicer or Granular node. */
    virtual void bounceToNode (const juce::File& audioFile, const juce::Uuid& nodeId) = 0;
    /** Stores the node as a node preset named after it. */
    virtual void savePreset (const juce::Uuid& nodeId) = 0;
    /** The presets of the node's kind. */
    virtual void browsePresets (const juce::Uuid& nodeId) = 0;
    /** An Audio Input node's device or mono switch changed: it is wired to the new input. */
    virtual void audioInputDeviceChanged (const juce::Uuid& nodeId) = 0;
    /** A plug-in node's ports changed (used as a MIDI effect or not): its card is made
        again once the calling panel has returned. */
    virtual void rebuildNodeComponent (const juce::Uuid& nodeId) = 0;
};

} // namespace kalvo
