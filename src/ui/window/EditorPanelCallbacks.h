#pragma once

#include "ui/editors/EditorPanelActions.h"

#include <functional>

namespace kalvo
{

class CanvasGraph;
class CompositionNode;
class KalvoProject;
class LiveInput;
class PresetActions;
class SampleNodes;
class StatusSink;
class UndoController;

/** What the main window does for its editor panels: redraws a node's card
    and cables, arms note recording and starts or stops audio takes, makes
    Waveform and Slicer nodes from another node's audio, puts rendered audio
    into a sample node, saves and browses presets, follows an Audio Input's
    new device, and rebuilds a plug-in node's card when its ports changed.
    Each call finds its node by id and does nothing when it is gone.

    Message thread only; the card rebuild is posted to the message queue,
    holding a weak reference to this and the node's id. */
class EditorPanelCallbacks : public EditorPanelActions
{
public:
    /** None is owned; all outlive this. */
    EditorPanelCallbacks (CanvasGraph& graph, LiveInput& live, SampleNodes& samples, PresetActions& presets,
                          UndoController& undo, StatusSink& status);

    /** The preset browser, opened at the node's kind. */
    std::function<void (const juce::Uuid& nodeId)> onBrowsePresets;
    /** Before a node's tracks go, and after they were made again or a node's ports changed
        (the mixer's strips are dropped and rebuilt). */
    std::function<void()> onReleaseTracks, onTracksRebuilt;

    void nodeOutputsChanged (const juce::Uuid& nodeId) override;
    void setNoteRecordArmed (const juce::Uuid& nodeId, bool armed) override;
    void setAudioRecording (const juce::Uuid& nodeId, bool recording) override;
    void releaseNodeTracks (const juce::Uuid& nodeId) override;
    void nodeTracksRebuilt (const juce::Uuid& nodeId) override;
    void rewireWaveform (const juce::Uuid& nodeId) override;
    void convertToSlicer (const juce::File& audioFile) override;
    void convertToWaveform (const juce::File& audioFile) override;
    void bounceToNewNode (const juce::File& audioFile, const juce::String& kind) override;
    void bounceToNode (const juce::File& audioFile, const juce::Uuid& nodeId) override;
    void savePreset (const juce::Uuid& nodeId) override;
    void browsePresets (const juce::Uuid& nodeId) override;
    void audioInputDeviceChanged (const juce::Uuid& nodeId) override;
    void rebuildNodeComponent (const juce::Uuid& nodeId) override;

private:
    void redrawCard (CompositionNode& node);
    void releaseTracks();
    void tracksRebuilt();

    CanvasGraph& graph;
    KalvoProject& project;
    LiveInput& live;
    SampleNodes& samples;
    PresetActions& presets;
    UndoController& undo;
    StatusSink& status;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditorPanelCallbacks)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorPanelCallbacks)
};

} // namespace kalvo
