/*
 * Keeps at most one editor panel open for the selected node, inside a scrolling viewport at the
 * bottom of the area it is given. Canvas selection events open, swap or close the panel, and the
 * window is told of each change through the optional Wiring callbacks. The panel is owned here
 * while the viewport only shows it, so the viewport has to let go before the panel is destroyed.
 * Panel callbacks keep the node's id rather than its pointer, because undo and loading replace the
 * node objects; followProject then gives the panel the new one.
 */
#include "ui/window/EditorPanelHost.h"

#include "composition/nodes/CompositionNode.h"
#include "composition/nodes/NodeType.h"
#include "core/project/KalvoProject.h"
#include "ui/editors/samples/SampleSourceEditorPanel.h"
#include "ui/main/NodeNaming.h"
#include "ui/window/StatusSink.h"

namespace kalvo
{

EditorPanelHost::EditorPanelHost (KalvoProject& p, NodeCanvas& c, StatusSink& s, EditorPanelActions* a, Wiring w)
    : project (p), canvas (c), status (s), actions (a), wiring (std::move (w))
{
    viewport.setScrollBarsShown (true, false);
    viewport.setTitle ("Node editor");
    viewport.setVisible (false);
    canvas.addListener (this);
}

EditorPanelHost::~EditorPanelHost()
{
    // Listening stops first, so that no selection event arrives while the panel is being taken
    // down. The viewport then lets go of the panel before it is destroyed.
    canvas.removeListener (this);
    viewport.setViewedComponent (nullptr, false);
    panel.reset();
}

//==============================================================================
void EditorPanelHost::selectionChanged (CompositionNode* node)
{
    if (node == nullptr)
    {
        status.setStatus ("Ready");
        closePanel();
        return;
    }

    const auto count = canvas.getSelection().size();

    if (count < 2)
    {
        status.setStatus ("Selected: " + node->name);
        status.announce ("Selected " + shownName (*node));
        // With keepArea set, selecting a node does not open an editor, but a panel for another
        // node is closed so that it does not edit something unselected. With A's panel open,
        // selecting B closes it, while selecting A leaves it.
        if (! keepArea)
            showNodeEditor (node);
        else if (panel != nullptr && panel->getNodeId() != node->getId())
            closePanel();
        return;
    }

    status.setStatus (juce::String ((int) count) + " nodes selected");
    closePanel();
}

void EditorPanelHost::selectionCleared()
{
    // The browser stays over the open editor, whose node its Load and Save still act on.
    if (wiring.presetBrowserShown && wiring.presetBrowserShown())
        return;

    closePanel();

    if (wiring.mixerSelection)
        wiring.mixerSelection (false);
}

void EditorPanelHost::showNodeEditor (CompositionNode* node)
{
    if (node == nullptr)
        return;

    // The Mixer's panel is the mixer; a panel open for another node waits behind it.
    if (node->getType() == NodeType::mixer)
    {
        if (panel != nullptr)
            panel->setVisible (false);

        viewport.setVisible (false);

        if (wiring.mixerSelection)
            wiring.mixerSelection (true);
        return;
    }

    // A panel already open for this node is reused, which also brings back one that was hidden
    // while the mixer was shown.
    if (panel == nullptr || panel->getNodeId() != node->getId())
    {
        // The new panel is made before the old one goes; a kind without one closes the area.
        auto created = NodeEditorPanel::create (node);
        closePanel();

        if (created == nullptr)
            return;

        panel = std::move (created);
        // The callbacks and the project are set before setNode, so the panel has them when it
        // first takes its node.
        setupEditorPanelCallback (*panel);
        panel->setNode (node);
        viewport.setViewedComponent (panel.get(), false);
    }

    panel->setVisible (true);
    viewport.setVisible (true);

    if (wiring.editorShown)
        wiring.editorShown (true);

    status.setStatus ("Editing: " + node->name);

    // Last, because layOut gives no room to a viewport that is still hidden.
    if (wiring.layout)
        wiring.layout();
}

void EditorPanelHost::showAudioRecording (const juce::Uuid& nodeId, bool recording)
{
    // A stop reaches whichever sample panel is open, a start only the panel of the recording node.
    // When B starts while A's panel is open, A's panel stays as it is.
    if (auto* samplePanel = dynamic_cast<SampleSourceEditorPanel*> (panel.get()))
        if (! recording || samplePanel->getNodeId() == nodeId)
            samplePanel->setRecordingActive (recording);
}

SampleSourceEditorPanel* EditorPanelHost::findSamplePanelFor (const juce::Uuid& nodeId) const
{
    // With no panel open the cast yields null as well, so that needs no test of its own.
    auto* samplePanel = dynamic_cast<SampleSourceEditorPanel*> (panel.get());
    return samplePanel != nullptr && samplePanel->getNodeId() == nodeId ? samplePanel : nullptr;
}

void EditorPanelHost::closePanel()
{
    // Calling this with nothing open is harmless and does not report a second close to the window.
    if (panel == nullptr)
        return;

    viewport.setViewedComponent (nullptr, false);
    viewport.setVisible (false);
    panel.reset();

    if (wiring.editorShown)
        wiring.editorShown (false);

    if (wiring.layout)
        wiring.layout();
}

void EditorPanelHost::followProject()
{
    if (panel == nullptr)
        return;

    // An undo or a load makes the nodes anew: the one under the panel's id, if any, takes over.
    if (auto* node = project.findNode (panel->getNodeId()))
        panel->setNode (node);
    else
        closePanel();
}

void EditorPanelHost::setupEditorPanelCallback (NodeEditorPanel& p)
{
    p.project = &project;
    p.actions = actions;
    p.songAutomation = &songAutomation;
    p.onLayoutChanged = [this]
    {
        if (wiring.layout)
            wiring.layout();
    };
    p.onStatusMessage = [this] (const juce::String& text) { status.setStatus (text.isNotEmpty() ? text : "Ready"); };
    // Worked out once here, as the kind of panel does not change during its life.
    const auto holdsSampleTracks = dynamic_cast<SampleSourceEditorPanel*> (&p) != nullptr;
    // Captures the id by value, so the callback still finds the right node after followProject has
    // swapped the object.
    p.onNodeChanged = [this, id = p.getNodeId(), holdsSampleTracks] (bool commit)
    {
        repaintCard (id);

        // Only finished edits: a drag's every step would rebuild what follows the tracks.
        if (holdsSampleTracks && commit && wiring.sampleNodeEdited)
            wiring.sampleNodeEdited();

        if (wiring.recordEdit)
            wiring.recordEdit (commit);
    };
}

void EditorPanelHost::repaintCard (const juce::Uuid& nodeId)
{
    if (auto* node = project.findNode (nodeId))
        if (auto* card = canvas.findNodeComponent (node))
        {
            card->refreshFromNode();
            card->repaint();
        }
}

//==============================================================================
int EditorPanelHost::viewportHeightFor (int desiredHeight, int areaHeight) noexcept
{
    // The wish is raised to the minimum and otherwise capped so that roomAboveViewport stays free,
    // though the cap does not fall below the minimum. The last step lets the area win: one lower
    // than the minimum is filled completely, and a negative height gives 0.
    const auto height =
        desiredHeight < minimumViewportHeight
            ? minimumViewportHeight
            : std::min (desiredHeight, std::max (areaHeight - roomAboveViewport, minimumViewportHeight));
    return std::max (0, std::min (height, areaHeight));
}

juce::Rectangle<int> EditorPanelHost::layOut (juce::Rectangle<int> area)
{
    if (panel == nullptr || ! viewport.isVisible())
        return area;

    // The panel gets its width first, so that its height can depend on it.
    const auto width = std::max (area.getWidth() - viewport.getScrollBarThickness(), minimumPanelWidth);
    // Keeps the present height for now, at least 1, since only the width matters for measuring the
    // content.
    panel->setSize (width, std::max (1, panel->getHeight()));

    const auto content = std::max (panel->getPreferredHeight(), panel->getContentHeight());
    const auto userHeight = panel->getUserHeight();
    // A height set by the user can only shrink the view: with content of 400, a user height of 250
    // gives 250 and one of 600 gives 400. Zero means none was set.
    const auto desired = userHeight > 0 ? std::min (content, userHeight) : content;

    // Cuts the viewport's strip off the area, so what is returned is the rest. The panel itself
    // gets the full content height, and the viewport scrolls whatever does not fit.
    viewport.setBounds (area.removeFromBottom (viewportHeightFor (desired, area.getHeight())));
    panel->setSize (width, content);
    return area;
}

} // namespace kalvo
