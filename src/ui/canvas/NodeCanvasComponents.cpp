#include "ui/canvas/NodeCanvas.h"
#include "ui/canvas/FreeSpot.h"
#include "ui/canvas/GroupNodeComponent.h"
#include "ui/canvas/MinimapOverlay.h"
#include "ui/canvas/NodeCanvasZoomPill.h"
#include "ui/canvas/NodeComponentFactory.h"
#include "composition/nodes/NodeType.h"
#include "core/project/KalvoProject.h"

#include <algorithm>

namespace kalvo
{

void NodeCanvas::addNodeComponent (CompositionNode* node)
{
    if (node == nullptr)
        return;

    if (auto component = createNodeComponent (node, project))
    {
        auto& c = *component;
        const auto at = view.worldToCanvas ({ node->posX, node->posY });
        c.setTopLeftPosition ((int) at.x, (int) at.y);
        c.addListener (this);
        addAndMakeVisible (c);
        c.moved();
        nodeComponents.push_back (std::move (component));

        minimap->toFront (false);
        minimap->repaint();
        zoomPill->toFront (false);

        if (node->groupId.isNotEmpty() && node->groupId != currentGroupId)
            c.setVisible (false);
    }

    const auto shown = node->displayName.isNotEmpty() ? node->displayName : node->name;

    if (auto* handler = getAccessibilityHandler())
        handler->postAnnouncement (shown + " added", juce::AccessibilityHandler::AnnouncementPriority::medium);
}

juce::Rectangle<float> NodeCanvas::worldBoundsOf (const NodeComponent& c)
{
    // Cards keep their natural size in world units; the zoom scales them on screen.
    const auto* node = c.getNode();
    return node == nullptr
               ? juce::Rectangle<float>()
               : juce::Rectangle<float> (node->posX, node->posY, (float) c.getWidth(), (float) c.getHeight());
}

void NodeCanvas::placeClearOf (NodeComponent& c, const std::vector<juce::Rectangle<float>>& others)
{
    auto* node = c.getNode();
    if (node == nullptr)
        return;

    const auto spot = findFreeSpot ({ node->posX, node->posY }, { (float) c.getWidth(), (float) c.getHeight() }, others,
                                    cardGapWorldUnits);
    if (spot == juce::Point<float> (node->posX, node->posY))
        return;

    node->posX = spot.x;
    node->posY = spot.y;
    const auto at = view.worldToCanvas (spot);
    c.setTopLeftPosition ((int) at.x, (int) at.y);
    c.moved();
}

void NodeCanvas::moveIntoFreeSpace (NodeComponent& card)
{
    std::vector<juce::Rectangle<float>> others;
    for (const auto& c : nodeComponents)
        if (c.get() != &card && c->isVisible())
            others.push_back (worldBoundsOf (*c));

    // The overlays drawn over the canvas would hide a card put beneath them.
    for (const auto* overlay :
         { static_cast<juce::Component*> (minimap.get()), static_cast<juce::Component*> (zoomPill.get()) })
        if (overlay != nullptr && overlay->isVisible() && ! overlay->getBounds().isEmpty())
        {
            const auto bounds = overlay->getBounds().toFloat();
            others.push_back (juce::Rectangle<float>::leftTopRightBottom (
                view.canvasToWorld (bounds.getTopLeft()).x, view.canvasToWorld (bounds.getTopLeft()).y,
                view.canvasToWorld (bounds.getBottomRight()).x, view.canvasToWorld (bounds.getBottomRight()).y));
        }

    placeClearOf (card, others);
    updateCableHighlights();
}

void NodeCanvas::spreadOverlappingCards()
{
    std::vector<juce::Rectangle<float>> placed;
    for (const auto& c : nodeComponents)
    {
        if (! c->isVisible())
            continue;

        placeClearOf (*c, placed);
        placed.push_back (worldBoundsOf (*c));
    }

    updateCableHighlights();
    minimap->repaint();
}

void NodeCanvas::addNodeComponentInFreeSpace (CompositionNode* node)
{
    addNodeComponent (node);

    if (auto* c = findNodeComponent (node))
        moveIntoFreeSpace (*c);
}

NodeComponent* NodeCanvas::findNodeComponent (const CompositionNode* node) const
{
    if (node == nullptr)
        return nullptr;

    for (const auto& c : nodeComponents)
        if (c->getNode() == node)
            return c.get();

    return nullptr;
}

NodeComponent* NodeCanvas::findNodeAt (juce::Point<float> point) const
{
    for (const auto& c : nodeComponents)
        if (c->isVisible() && c->getBoundsInParent().toFloat().expanded (nodeHitMarginPixels).contains (point))
            return c.get();

    return nullptr;
}

void NodeCanvas::deleteCablesTouching (NodeComponent* c)
{
    const auto touches = [c] (const std::unique_ptr<ConnectionComponent>& cable)
    { return cable->getSource() == c || cable->getDestination() == c; };

    cables.erase (std::remove_if (cables.begin(), cables.end(), touches), cables.end());
    groupCables.erase (std::remove_if (groupCables.begin(), groupCables.end(), touches), groupCables.end());
}

void NodeCanvas::removeNodeComponent (CompositionNode* node)
{
    auto* c = findNodeComponent (node);

    if (c == nullptr)
        return;

    if (c == dragSource)
        cancelCableDrag();

    selection.erase (std::remove (selection.begin(), selection.end(), c), selection.end());

    if (c == primarySelection)
        primarySelection = selection.empty() ? nullptr : selection.back();

    deleteCablesTouching (c);
    c->removeListener (this);
    removeChildComponent (c);
    nodeComponents.erase (std::remove_if (nodeComponents.begin(), nodeComponents.end(),
                                          [c] (const auto& owned) { return owned.get() == c; }),
                          nodeComponents.end());

    recomputeHighlightsAndPill();
    minimap->repaint();
    repaint();
}

void NodeCanvas::clear()
{
    cancelCableDrag();
    primarySelection = nullptr;
    selection.clear();
    groupCables.clear();
    cables.clear();

    for (auto& c : nodeComponents)
    {
        c->removeListener (this);
        removeChildComponent (c.get());
    }

    nodeComponents.clear();
    refreshZoomPill();
    minimap->repaint();
    repaint();
}

//==============================================================================
bool NodeCanvas::isComponentVisibleAt (const NodeComponent& c) const
{
    auto* node = c.getNode();

    if (currentGroupId.isEmpty())
        return node->getType() == NodeType::group || node->groupId.isEmpty();

    return node->groupId == currentGroupId;
}

void NodeCanvas::applyVisibilityRules()
{
    for (auto& c : nodeComponents)
        if (c->getNode() != nullptr)
            c->setVisible (isComponentVisibleAt (*c));

    for (auto& cable : cables)
    {
        auto* s = cable->getSource();
        auto* d = cable->getDestination();
        cable->setVisible (s != nullptr && d != nullptr && s->isVisible() && d->isVisible());
    }
}

void NodeCanvas::refreshGroupVisibility()
{
    // The map's picture is redrawn on its own ticks; a new set of cards shows at once.
    minimap->repaint();

    if (currentGroupId.isNotEmpty())
    {
        groupCables.clear();
        applyVisibilityRules();
        return;
    }

    applyVisibilityRules();
    rebuildGroupCables();
}

void NodeCanvas::rebuildGroupCables()
{
    groupCables.clear();

    if (project == nullptr)
        return;

    for (auto& owned : nodeComponents)
    {
        auto* group = dynamic_cast<GroupNodeComponent*> (owned.get());

        if (group == nullptr || group->getNode() == nullptr || group->getNode()->getType() != NodeType::group)
            continue;

        group->refreshExternalPorts (project);

        for (const auto& link : group->getExternalInputs())
            if (auto* outside = findNodeComponent (link.outsideNode); outside != nullptr && outside->isVisible())
                makeCable (outside, link.outsidePort, group, link.boxPort, link.portType, false);

        for (const auto& link : group->getExternalOutputs())
            if (auto* outside = findNodeComponent (link.outsideNode); outside != nullptr && outside->isVisible())
                makeCable (group, link.boxPort, outside, link.outsidePort, link.portType, false);
    }

    updateHighlightFlags (groupCables);
}

void NodeCanvas::enterGroupView (const juce::String& groupId)
{
    savedOuterView = view;
    currentGroupId = groupId;
    clearSelection();
    refreshGroupVisibility();
    fitView (false);
}

void NodeCanvas::exitGroupView()
{
    currentGroupId = {};
    clearSelection();
    view = savedOuterView;
    refreshGroupVisibility();
    applyView();
    refreshZoomPill();
    repaint();
}

} // namespace kalvo
