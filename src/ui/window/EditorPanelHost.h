#pragma once

#include "ui/canvas/NodeCanvas.h"
#include "ui/editors/NodeEditorPanel.h"
#include "ui/editors/ProjectSongAutomation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kalvo
{

class EditorPanelActions;
class KalvoProject;
class SampleSourceEditorPanel;
class StatusSink;

/** The bottom panel area of the main window: one editor panel at a time, for
    the node selected on the canvas, in a viewport that scrolls vertically.

    It follows the selection (a new node gets a new panel, the same node keeps
    its panel, no selection or a multiple one closes it) and the project: after
    a deletion, an undo or a load, followProject() rebinds the panel to the node
    that now has its id, or closes it when there is none. The panel keeps the
    node's id only, so nothing dangles in between.

    Message thread only. */
class EditorPanelHost : public NodeCanvas::Listener
{
public:
    /** roomAboveViewport: the pixels of the area the canvas above keeps while a panel wants more. */
    static constexpr int minimumViewportHeight = 56, roomAboveViewport = 180, minimumPanelWidth = 240;

    struct Wiring
    {
        /** Records a panel's edit: true pushes an undo step at once, false asks for one at the next tick. */
        std::function<void (bool commit)> recordEdit;
        /** Lays the window out again. */
        std::function<void()> layout;
        /** Whether the bottom area now shows the editor panel (the workspace's side-panel mode). */
        std::function<void (bool shown)> editorShown;
        /** A finished edit of a Waveform, Slicer or Granular node, whose tracks it may have made again. */
        std::function<void()> sampleNodeEdited;
        /** The Mixer was selected (true: its panel shows in the area) or the selection cleared (false). */
        std::function<void (bool mixerSelected)> mixerSelection;
        /** Whether the preset browser holds the area: a cleared selection then changes nothing. */
        std::function<bool()> presetBrowserShown;
    };

    /** All not owned; they outlive the host. actions may be null. */
    EditorPanelHost (KalvoProject& project, NodeCanvas& canvas, StatusSink& status, EditorPanelActions* actions,
                     Wiring wiring);
    ~EditorPanelHost() override;

    /** Shows the node's panel (keeping it when it is bound to that node already), status
        "Editing: " + the name; kinds without a panel close it. The Mixer hides it (it
        comes back when its node is selected again) for the mixer panel. */
    void showNodeEditor (CompositionNode* node);
    void closePanel();
    /** While set, a selection opens no editor (the Mixer or the preset browser keeps the
        area); another node's panel closes. */
    void setKeepsArea (bool keeps) noexcept { keepArea = keeps; }
    /** After the project's nodes changed: rebinds the panel to the node under its id, or closes it. */
    void followProject();

    /** An audio take into the node started (its Waveform or Slicer panel's record switch
        lights) or stopped (the open panel's switch goes off). */
    void showAudioRecording (const juce::Uuid& nodeId, bool recording);
    /** The open Waveform, Slicer or Granular panel when it edits that node, else null. */
    SampleSourceEditorPanel* findSamplePanelFor (const juce::Uuid& nodeId) const;

    /** Gives the panel the project, its callbacks and the window's actions. */
    void setupEditorPanelCallback (NodeEditorPanel& panel);

    NodeEditorPanel* getPanel() const noexcept { return panel.get(); }
    /** Added to the window by its owner; shown only while a panel is open. */
    juce::Viewport& getViewport() noexcept { return viewport; }

    /** Takes the viewport's height from the bottom of the area and lays the panel out; the rest is returned. */
    juce::Rectangle<int> layOut (juce::Rectangle<int> area);
    /** The viewport's height for a panel that wants desiredHeight in an area that high: what
        it wants, from 56 up to what leaves the canvas 180 pixels; the panel scrolls beyond. */
    static int viewportHeightFor (int desiredHeight, int areaHeight) noexcept;

    // NodeCanvas::Listener
    void selectionChanged (CompositionNode*) override;
    void selectionCleared() override;

private:
    void repaintCard (const juce::Uuid& nodeId);

    KalvoProject& project;
    NodeCanvas& canvas;
    StatusSink& status;
    EditorPanelActions* actions;
    Wiring wiring;
    ProjectSongAutomation songAutomation { &project };

    juce::Viewport viewport;
    std::unique_ptr<NodeEditorPanel> panel;
    bool keepArea = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorPanelHost)
};

} // namespace kalvo
