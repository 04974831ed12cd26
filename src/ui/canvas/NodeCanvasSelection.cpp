/*
 * Keeps the selection and turns mouse, wheel, key and card events into view changes, selection
 * changes and listener calls. `selection` lists the chosen cards and `primarySelection` is the one
 * that single-node commands act on; both must change together, after which cable highlights are
 * refreshed and listeners told. The `selecting` flag is up while cards are marked, so that their
 * `nodeSelected` callback doesn't start a second selection. A press on the canvas begins a pan or
 * a marquee, and drag and release test those modes in the same order, with a cable drag last.
 * Deleting and connecting nodes by key is left to the listeners.
 */
#include "ui/canvas/NodeCanvas.h"
#include "ui/canvas/ListenerCalls.h"
#include "composition/nodes/NodeType.h"

#include <algorithm>

namespace kalvo
{

namespace
{
constexpr auto deleteNodeCommand = "deleteNode";
} // namespace

//==============================================================================
void NodeCanvas::notifySelectionChanged (NodeComponent* c)
{
    // A null card is not reported here; an emptied selection goes out as `selectionCleared` from
    // the methods that empty it.
    if (c != nullptr)
        callListeners (listeners, [c] (Listener& l) { l.selectionChanged (c->getNode()); });
}

void NodeCanvas::recomputeHighlightsAndPill()
{
    updateHighlightFlags (cables);
    updateHighlightFlags (groupCables);
    refreshZoomPill();
}

// Makes `c` the whole selection; null leaves it empty. Listeners are told even if `c` was already
// the primary card.
void NodeCanvas::selectOnly (NodeComponent* c)
{
    selecting = true;

    for (auto* s : selection)
        if (s != c)
            s->setSelected (false);

    selection.clear();

    // If `c` is already primary it is still marked, so only the list is rebuilt: {a, b, c} with
    // primary c becomes {c}.
    if (c != primarySelection)
    {
        if (primarySelection != nullptr)
            primarySelection->setSelected (false);

        primarySelection = c;

        if (c != nullptr)
        {
            c->setSelected (true);
            selection.push_back (c);
        }
    }
    else if (c != nullptr)
    {
        selection.push_back (c);
    }

    selecting = false;
    recomputeHighlightsAndPill();
    notifySelectionChanged (primarySelection);
}

void NodeCanvas::addToSelection (NodeComponent* c)
{
    // Keeps a card from being listed twice, which the size checks in `nodeDragEnded` and
    // `keyPressed` rely on.
    if (c == nullptr || isSelected (c))
        return;

    selecting = true;
    c->setSelected (true);
    selecting = false;
    selection.push_back (c);
    // The card added last becomes the primary one.
    primarySelection = c;
    recomputeHighlightsAndPill();
    notifySelectionChanged (c);
}

void NodeCanvas::removeFromSelection (NodeComponent* c)
{
    if (c == nullptr)
        return;

    selecting = true;
    c->setSelected (false);
    selecting = false;
    selection.erase (std::remove (selection.begin(), selection.end(), c), selection.end());
    recomputeHighlightsAndPill();

    // While the primary card stays, listeners hear nothing of the removal.
    if (c != primarySelection)
        return;

    if (! selection.empty())
    {
        // The most recently added card left takes over: removing c from {a, b, c} makes b primary.
        primarySelection = selection.back();
        notifySelectionChanged (primarySelection);
    }
    else
    {
        primarySelection = nullptr;
        callListeners (listeners, [] (Listener& l) { l.selectionCleared(); });
    }
}

void NodeCanvas::clearSelection()
{
    selecting = true;

    for (auto* s : selection)
        s->setSelected (false);

    // Unmarked separately, so the primary card loses its mark even if it isn't in the list.
    if (primarySelection != nullptr)
        primarySelection->setSelected (false);

    selecting = false;
    selection.clear();
    primarySelection = nullptr;
    recomputeHighlightsAndPill();
    callListeners (listeners, [] (Listener& l) { l.selectionCleared(); });
}

bool NodeCanvas::isSelected (const NodeComponent* c) const
{
    return std::find (selection.begin(), selection.end(), c) != selection.end();
}

// Gives each cable two facts: whether anything is selected at all, and whether one of its own ends
// is. A null end counts as unselected, since null is not put into the list.
void NodeCanvas::updateHighlightFlags (const std::vector<std::unique_ptr<ConnectionComponent>>& list)
{
    const auto any = ! selection.empty();

    for (auto& cable : list)
        cable->setHighlight (any, isSelected (cable->getSource()) || isSelected (cable->getDestination()));
}

// Does more than refresh highlights: it also matches cable thickness to the zoom and recomputes
// the bounds, so it has to run after cards move.
void NodeCanvas::updateCableHighlights()
{
    updateHighlightFlags (cables);
    updateHighlightFlags (groupCables);

    for (auto* list : { &cables, &groupCables })
    {
        for (auto& cable : *list)
        {
            if (cable->getThickness() != view.zoom)
            {
                cable->setThickness (view.zoom);
                cable->repaint();
            }

            cable->updateBounds();
        }
    }
}

//==============================================================================
void NodeCanvas::mouseDown (const juce::MouseEvent& e)
{
    // Tested first, so in pan mode a left press neither clears the selection nor starts a marquee.
    if (e.mods.isMiddleButtonDown() || (panMode && e.mods.isLeftButtonDown()))
    {
        panning = true;
        lastPanPosition = e.position;
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        return;
    }

    if (e.mods.isLeftButtonDown())
    {
        if (findNodeAt (e.position) == nullptr)
        {
            // With Command held the old selection stays and the marquee adds to it.
            if (! e.mods.isCommandDown())
                clearSelection();

            marqueeActive = true;
            // Both corners start at the same point, so a click without a drag leaves an empty band
            // and `mouseUp` selects nothing.
            marqueeStart = marqueeEnd = e.position;
        }
        return;
    }

    if (e.mods.isRightButtonDown())
    {
        if (auto* c = findNodeAt (e.position))
        {
            selectOnly (c);
            callListeners (listeners, [c] (Listener& l) { l.nodeContextMenuRequested (c->getNode()); });
        }
        else
        {
            const auto world = screenToWorld (e.position);
            callListeners (listeners, [world] (Listener& l) { l.nodePickerRequested (world); });
        }
    }
}

void NodeCanvas::mouseDrag (const juce::MouseEvent& e)
{
    if (panning)
    {
        // Moves by the distance since the last event, not since the press, so `lastPanPosition`
        // must be updated each time: x going 100, 110, 125 adds 10, then 15.
        view.offset += e.position - lastPanPosition;
        lastPanPosition = e.position;
        applyView();
        repaint();
    }
    else if (marqueeActive)
    {
        marqueeEnd = e.position;
        repaint();
    }
    else if (dragCable != nullptr)
    {
        updateCableDrag (e.position);
    }
}

void NodeCanvas::mouseUp (const juce::MouseEvent& e)
{
    if (panning)
    {
        panning = false;
        setMouseCursor (panMode ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    }
    else if (marqueeActive)
    {
        marqueeActive = false;
        const auto band = juce::Rectangle<float>::leftTopRightBottom (
            juce::jmin (marqueeStart.x, marqueeEnd.x), juce::jmin (marqueeStart.y, marqueeEnd.y),
            juce::jmax (marqueeStart.x, marqueeEnd.x), juce::jmax (marqueeStart.y, marqueeEnd.y));

        // A band with no width or no height, as from an exactly straight drag, selects nothing.
        if (band.getWidth() > 0.0f && band.getHeight() > 0.0f)
        {
            for (auto& c : nodeComponents)
            {
                const auto drawn = c->getBoundsInParent().toFloat();

                // Touching is enough: a card need only overlap the band in part. Hidden cards are
                // left out.
                if (c->isVisible() && drawn.getWidth() > 0.0f && drawn.getHeight() > 0.0f
                    && ! drawn.getIntersection (band).isEmpty())
                    addToSelection (c.get());
            }
        }

        repaint();
    }
    else if (dragCable != nullptr)
    {
        dropCableDrag (e.position);
    }
}

void NodeCanvas::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;

    // Clamped before the comparison, so scrolling on at a zoom limit changes nothing and `setZoom`
    // isn't called.
    const auto z = CanvasView::clampZoom (view.zoom + wheelZoomStep * wheel.deltaY);

    if (std::abs (z - view.zoom) > CanvasView::zoomEpsilon)
        setZoom (z, e.position);
}

void NodeCanvas::mouseMagnify (const juce::MouseEvent& e, float scale)
{
    // The pinch multiplies the zoom where the wheel adds to it: 0.5 with a scale of 1.2 becomes
    // 0.6, if within the limits.
    setZoom (CanvasView::clampZoom (view.zoom * scale), e.position);
}

//==============================================================================
void NodeCanvas::nodeMoved (NodeComponent* c)
{
    if (c != nullptr && c->getNode() != nullptr)
    {
        auto* node = c->getNode();
        // Cards sit in canvas pixels while nodes store world positions, so the new place is
        // converted back before it is stored.
        const auto world = view.canvasToWorld (c->getPosition().toFloat());
        // Has to be taken before the old position is overwritten. A group going from (10, 20) to
        // (40, 20) gives (30, 0), which moves a member at (100, 50) to (130, 50).
        const auto delta = world - juce::Point<float> (node->posX, node->posY);
        node->posX = world.x;
        node->posY = world.y;

        if (node->getType() == NodeType::group)
        {
            for (auto& other : nodeComponents)
            {
                auto* member = other->getNode();

                if (other.get() == c || member == nullptr || member->groupId != node->idString)
                    continue;

                member->posX += delta.x;
                member->posY += delta.y;
                const auto at = view.worldToCanvas ({ member->posX, member->posY });
                // Only the card is cut to whole pixels; the node keeps its exact world position.
                other->setTopLeftPosition ((int) at.x, (int) at.y);
            }
        }
    }

    updateCableHighlights();
}

void NodeCanvas::nodeSelected (NodeComponent* c)
{
    // Ignores the echo from cards that the selection methods are marking themselves.
    if (! selecting)
        selectOnly (c);
}

void NodeCanvas::nodeDoubleClicked (NodeComponent* c)
{
    if (c != nullptr && c->getNode() != nullptr)
        callListeners (listeners, [c] (Listener& l) { l.nodeDoubleClicked (c->getNode()); });
}

void NodeCanvas::nodeDragEnded (NodeComponent* c)
{
    if (c == nullptr || c->getNode() == nullptr)
        return;

    // Rewiring is for a lone card only. Alt is tested first, so Alt with Command lifts the node
    // out and doesn't insert it.
    if (selection.size() < 2)
    {
        if ((c->dropModifiers & juce::ModifierKeys::altModifier) != 0)
        {
            liftNodeOutOfChain (c);
        }
        else if ((c->dropModifiers & juce::ModifierKeys::commandModifier) != 0)
        {
            if (auto* cable = findCableUnderNode (c))
                insertNodeIntoCable (c, cable);
        }
    }

    // Sent after any rewiring, and also for a plain move or when the rewiring was turned down.
    callListeners (listeners, [c] (Listener& l) { l.canvasEdited (c->getNode()); });
}

void NodeCanvas::nodeContextMenuRequested (NodeComponent* c)
{
    if (c == nullptr || c->getNode() == nullptr)
        return;

    selectOnly (c);
    callListeners (listeners, [c] (Listener& l) { l.nodeContextMenuRequested (c->getNode()); });
}

//==============================================================================
bool NodeCanvas::keyPressed (const juce::KeyPress& key)
{
    // With no key mapping set the command is empty, and only the fixed keys below still work.
    auto command = commandForKey ? commandForKey (key) : juce::String();

    // Comes before the commands, so Escape during a cable drag drops the cable and doesn't also
    // leave the group.
    if (key == juce::KeyPress::escapeKey && dragCable != nullptr)
    {
        cancelCableDrag();
        return true;
    }

    if ((command == "showNodePalette" || command == "findGraphNode") && onNodePaletteRequested)
    {
        onNodePaletteRequested (command == "findGraphNode");
        return true;
    }

    // Backspace deletes only if the mapping gave it no command of its own.
    if (command.isEmpty() && key == juce::KeyPress::backspaceKey)
        command = deleteNodeCommand;

    if (command == "exitGroupView" && currentGroupId.isNotEmpty())
    {
        exitGroupView();
        return true;
    }

    if (command == deleteNodeCommand && selection.size() < 2 && primarySelection != nullptr)
    {
        auto* node = primarySelection->getNode();
        callListeners (listeners, [node] (Listener& l) { l.deleteNodes (node); });
        return true;
    }

    if (command == deleteNodeCommand && selection.size() >= 2)
    {
        // Works on a copy because listeners may change `selection` while they delete.
        const auto copy = selection;

        for (auto* c : copy)
        {
            // Deleting one node may take other cards with it, so the pointer is first compared
            // with the living cards and only then followed.
            const auto stillHere = std::any_of (nodeComponents.begin(), nodeComponents.end(),
                                                [c] (const auto& owned) { return owned.get() == c; });

            if (stillHere && c->getNode() != nullptr)
            {
                auto* node = c->getNode();
                callListeners (listeners, [node] (Listener& l) { l.deleteNodes (node); });
            }
        }
        return true;
    }

    if (command == "resetView")
    {
        resetView();
        return true;
    }

    if (command == "toggleMinimap")
    {
        toggleMinimap();
        return true;
    }

    if ((command == "connectNode" || command == "disconnectNode") && primarySelection != nullptr)
    {
        auto* node = primarySelection->getNode();
        const auto connect = command == "connectNode";
        callListeners (listeners, [node, connect] (Listener& l)
                       { connect ? l.connectNodeRequested (node) : l.disconnectNodeRequested (node); });
        return true;
    }

    // Reports the key as unused, so JUCE offers it to the parent component.
    return false;
}

} // namespace kalvo
