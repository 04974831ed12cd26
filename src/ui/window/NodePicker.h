#pragma once

#include "ui/canvas/NodeCanvas.h"
#include "ui/main/NodeCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace kalvo
{

class CanvasGraph;
class KalvoProject;
class NodeAdding;
class NodePalette;

/** Where the user picks what to add or find: the catalogue as a menu at the
    mouse (a right click on empty canvas), the searchable palette in the middle
    of the window (add or find mode), and the toolbar's module, instrument and
    effect selectors. What is picked goes to NodeAdding; a found node is
    selected and framed on the canvas.

    The palette's callback holds a weak reference to this and the ids of the
    nodes it lists, never the nodes. Message thread only. */
class NodePicker : public NodeCanvas::Listener
{
public:
    static constexpr int addMode = 0, findMode = 1;

    /** window: where the palette opens, centred. None is owned; all outlive this. */
    NodePicker (juce::Component& window, CanvasGraph& graph, NodeAdding& adding);
    ~NodePicker() override;

    /** usePalette false: the catalogue as a menu at the mouse; true: the palette in mode. */
    void showCanvasNodePicker (juce::Point<float> position, bool usePalette, int mode);
    /** The palette in a mode, or the open one switched to it. A new palette first brings
        the canvas into view (bringCanvasIntoView), so that what it adds or finds is seen. */
    void openNodePalette (int mode);
    /** Closes what covers the canvas: the song and performance views, the mastering view (set by the window). */
    std::function<void()> bringCanvasIntoView;
    NodePalette* findOpenPalette() const;
    /** A toolbar selector's menu (0 modules, 1 instruments, 2 effects). Modules lists the
        catalogue's parts under headers; effects opens with "Add Effect for: " and the name of
        the selected node it goes after (NodeAdding::takesEffectAfter); the last two end with
        "Scan for Plugins...", which opens the plug-in list (as the instruments' "No instruments
        found" item does while none is known).
        Ids as NodeAdding::addFromSelector takes them. */
    juce::PopupMenu buildSelectorMenu (int which) const;
    /** That menu at the selector's button. */
    void showSelectorMenu (int which, juce::Component& target);

    // NodeCanvas::Listener
    void nodePickerRequested (juce::Point<float> position) override { showCanvasNodePicker (position, false, addMode); }

private:
    NodeCatalogue::Options catalogueOptions() const;
    /** The selected node a selector's item joins: any for instruments, one that takes an
        effect after it for effects, none for modules. */
    CompositionNode* findSelectorTarget (int which) const;
    void runFind (int id, const std::vector<juce::Uuid>& nodeIds);

    juce::Component& window;
    CanvasGraph& graph;
    KalvoProject& project;
    NodeCanvas& canvas;
    NodeAdding& adding;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodePicker)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodePicker)
};

} // namespace kalvo
