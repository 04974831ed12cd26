/*
 * Keeps the cards on the canvas in step with the composition nodes: it creates, places, finds and
 * removes them, and decides which show at the top level and which inside an open group. Node
 * positions are in world units, and the view turns them into canvas pixels whenever a card is
 * placed. The cards are owned by nodeComponents and looked up through cardsByNode, so the two must
 * change together. Cables hold plain pointers to their end cards and have to go before those cards
 * do. While bulkDepth is above zero, raising overlays, highlighting cables and announcing wait for
 * the outermost ScopedBulkChange to end.
 */
#include "ui/canvas/NodeCanvas.h"
#include "ui/canvas/FreeSpot.h"
#include "ui/canvas/GroupNodeComponent.h"
#include "ui/canvas/MinimapOverlay.h"
#include "ui/canvas/NodeCanvasZoomPill.h"
#include "ui/canvas/NodeComponentFactory.h"
#include "composition/nodes/NodeType.h"
#include "core/project/KalvoProject.h"

#include <algorithm>
#include <map>

namespace kalvo
{

// Builds the card for a node and registers it in both containers. Returns null, with nothing
// registered, when the factory has no card for the node.
NodeComponent* NodeCanvas::createCard (CompositionNode* node)
{
    auto component = createNodeComponent (node, project);

    if (component == nullptr)
        return nullptr;

    // Taken before the unique_ptr is moved into nodeComponents. The move leaves the card at the
    // same address, so this reference and the pointer in cardsByNode remain valid.
    auto& c = *component;
    const auto at = view.worldToCanvas ({ node->posX, node->posY });
    c.setTopLeftPosition ((int) at.x, (int) at.y);
    c.addListener (this);
    addAndMakeVisible (c);
    c.moved();
    nodeComponents.push_back (std::move (component));
    cardsByNode[node] = &c;

    // A node in a group that isn't open still gets its card, only hidden, so entering the group
    // later needs just a change of visibility.
    if (node->groupId.isNotEmpty() && node->groupId != currentGroupId)
        c.setVisible (false);

    return &c;
}

// New cards are added in front of their siblings, so the overlays have to be raised again
// afterwards. Passing false keeps the keyboard focus where it is.
void NodeCanvas::bringOverlaysToFront()
{
    minimap->toFront (false);
    minimap->repaint();
    zoomPill->toFront (false);
}

void NodeCanvas::announceAdded (const juce::String& what)
{
    if (auto* handler = getAccessibilityHandler())
        handler->postAnnouncement (what + " added", juce::AccessibilityHandler::AnnouncementPriority::medium);
}

void NodeCanvas::addNodeComponent (CompositionNode* node)
{
    if (node == nullptr)
        return;

    const auto* card = createCard (node);

    // Inside a bulk change the card is only counted. The closing scope raises the overlays once
    // and announces one total instead of a message per node.
    if (bulkDepth > 0)
    {
        addedInBulk += card != nullptr ? 1 : 0;
        return;
    }

    if (card != nullptr)
        bringOverlaysToFront();

    announceAdded (node->displayName.isNotEmpty() ? node->displayName : node->name);
}

NodeCanvas::ScopedBulkChange::ScopedBulkChange (NodeCanvas& c) : canvas (c) { ++canvas.bulkDepth; }

// Scopes may nest. With two open, bulkDepth goes from 2 to 1 to 0, and only the destructor that
// reaches 0 does the postponed work.
NodeCanvas::ScopedBulkChange::~ScopedBulkChange()
{
    if (--canvas.bulkDepth > 0)
        return;

    canvas.bringOverlaysToFront();
    canvas.updateCableHighlights();

    if (canvas.addedInBulk > 0)
        canvas.announceAdded (juce::String (canvas.addedInBulk) + " nodes");

    canvas.addedInBulk = 0;
}

// Works in two passes because a cable needs both of its cards. Only connections between nodes in
// this list are drawn, and they are read from the output side alone, so a connection recorded on
// both nodes isn't drawn twice.
void NodeCanvas::addNodesWithCables (const std::vector<CompositionNode*>& nodes)
{
    std::map<juce::Uuid, NodeComponent*> cards;

    for (auto* node : nodes)
        if (node != nullptr)
            if (auto* card = createCard (node))
                cards[node->getId()] = card;

    for (auto* node : nodes)
    {
        // A null node and a node that got no card both end up as end() and are skipped together.
        const auto source = node != nullptr ? cards.find (node->getId()) : cards.end();

        if (source == cards.end())
            continue;

        for (const auto& c : node->outputConnections)
            if (const auto target = cards.find (c.targetId); target != cards.end())
                makeCable (source->second, c.sourcePort, target->second, c.targetPort,
                           node->getOutputPortType (c.sourcePort), true);
    }

    if (bulkDepth > 0)
    {
        addedInBulk += (int) cards.size();
        return;
    }

    bringOverlaysToFront();
    updateCableHighlights();

    if (! cards.empty())
        announceAdded (juce::String ((int) cards.size()) + " nodes");
}

juce::Rectangle<float> NodeCanvas::worldBoundsOf (const NodeComponent& c)
{
    // Cards keep their natural size in world units; the zoom scales them on screen.
    const auto* node = c.getNode();
    return node == nullptr
               ? juce::Rectangle<float>()
               : juce::Rectangle<float> (node->posX, node->posY, (float) c.getWidth(), (float) c.getHeight());
}

// Moves a card off the given boxes, all measured in world units. The node gets the new position
// first and the card follows it; when the spot found is the present one, neither is touched.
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
    // Hidden cards are left out, so members of a closed group don't push visible cards aside.
    std::vector<juce::Rectangle<float>> others;
    for (const auto& c : nodeComponents)
        if (c.get() != &card && c->isVisible())
            others.push_back (worldBoundsOf (*c));

    // The overlays drawn over the canvas would hide a card put beneath them.
    for (const auto* overlay :
         { static_cast<juce::Component*> (minimap.get()), static_cast<juce::Component*> (zoomPill.get()) })
        if (overlay != nullptr && overlay->isVisible() && ! overlay->getBounds().isEmpty())
        {
            // Overlay bounds are canvas pixels while the other boxes are world units, so both
            // corners are converted before they can be compared.
            const auto bounds = overlay->getBounds().toFloat();
            others.push_back (juce::Rectangle<float>::leftTopRightBottom (
                view.canvasToWorld (bounds.getTopLeft()).x, view.canvasToWorld (bounds.getTopLeft()).y,
                view.canvasToWorld (bounds.getBottomRight()).x, view.canvasToWorld (bounds.getBottomRight()).y));
        }

    appendCableStretches (card, others);
    placeClearOf (card, others);
    updateCableHighlights();
}

// Stands in for each visible cable with 16 small boxes along its curve, as one box around a long
// slanting cable would block much empty space. The card's own cables are skipped because they
// follow the card.
void NodeCanvas::appendCableStretches (const NodeComponent& card, std::vector<juce::Rectangle<float>>& boxes) const
{
    constexpr int stretchesPerCable = 16;

    for (const auto* list : { &cables, &groupCables })
        for (const auto& cable : *list)
        {
            if (! cable->isVisible() || ! cable->hasValidSamples() || cable->getSource() == &card
                || cable->getDestination() == &card)
                continue;

            // Points along a cable are relative to the cable component, so its position is added
            // before converting to world units. Step 4 of 16, for example, samples the curve at
            // 0.25.
            const auto origin = cable->getPosition().toFloat();
            auto previous = view.canvasToWorld (origin + cable->pointAlongCable (0.0f));

            for (int i = 1; i <= stretchesPerCable; ++i)
            {
                const auto next = view.canvasToWorld (origin + cable->pointAlongCable ((float) i / stretchesPerCable));
                // Grown by a unit: a level stretch has a height all the same.
                boxes.push_back (juce::Rectangle<float> (previous, next).expanded (1.0f));
                previous = next;
            }
        }
}

// Each visible card avoids only those handled before it, so cards early in nodeComponents hold
// their place and later ones give way.
void NodeCanvas::spreadOverlappingCards()
{
    std::vector<juce::Rectangle<float>> placed;
    for (const auto& c : nodeComponents)
    {
        if (! c->isVisible())
            continue;

        placeClearOf (*c, placed);
        // Read after the move, so that later cards avoid the new position and not the old one.
        placed.push_back (worldBoundsOf (*c));
    }

    updateCableHighlights();
    minimap->repaint();
}

void NodeCanvas::addNodeComponentInFreeSpace (CompositionNode* node)
{
    // The card has to exist first, since the search for a free spot needs its width and height.
    addNodeComponent (node);

    if (auto* c = findNodeComponent (node))
        moveIntoFreeSpace (*c);
}

NodeComponent* NodeCanvas::findNodeComponent (const CompositionNode* node) const
{
    const auto found = node != nullptr ? cardsByNode.find (node) : cardsByNode.end();
    return found != cardsByNode.end() ? found->second : nullptr;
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

// Everything that points at the card (a drag, the selection, cables, the lookup map) lets go of it
// before the last erase destroys it.
void NodeCanvas::removeNodeComponent (CompositionNode* node)
{
    auto* c = findNodeComponent (node);

    if (c == nullptr)
        return;

    if (c == dragSource)
        cancelCableDrag();

    selection.erase (std::remove (selection.begin(), selection.end(), c), selection.end());

    // The primary role passes to the last card still selected, or to none.
    if (c == primarySelection)
        primarySelection = selection.empty() ? nullptr : selection.back();

    deleteCablesTouching (c);
    c->removeListener (this);
    removeChildComponent (c);
    cardsByNode.erase (node);
    nodeComponents.erase (std::remove_if (nodeComponents.begin(), nodeComponents.end(),
                                          [c] (const auto& owned) { return owned.get() == c; }),
                          nodeComponents.end());

    recomputeHighlightsAndPill();
    minimap->repaint();
    repaint();
}

void NodeCanvas::clear()
{
    // Cancelled first, while the cards it resets still exist. The cables are then cleared ahead of
    // the cards they point to.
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
    cardsByNode.clear();
    refreshZoomPill();
    minimap->repaint();
    repaint();
}

//==============================================================================
bool NodeCanvas::isComponentVisibleAt (const NodeComponent& c) const
{
    auto* node = c.getNode();

    // At the top level a group's own box shows whatever its groupId, along with nodes that belong
    // to no group. The caller must make sure the card has a node.
    if (currentGroupId.isEmpty())
        return node->getType() == NodeType::group || node->groupId.isEmpty();

    return node->groupId == currentGroupId;
}

void NodeCanvas::applyVisibilityRules()
{
    for (auto& c : nodeComponents)
        if (c->getNode() != nullptr)
            c->setVisible (isComponentVisibleAt (*c));

    // Cable visibility is derived from the cards, so the cards must be settled first. A cable with
    // one hidden end is hidden too.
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

    // Visibility comes first because rebuildGroupCables draws only to outside cards that are
    // visible.
    applyVisibilityRules();
    rebuildGroupCables();
}

// A real cable to a group member is hidden at the top level along with that member. This draws a
// cable from or to the group's box in its place, kept in groupCables and without a listener.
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
    // Saved before fitView reframes the canvas, so that exitGroupView can restore the outer view.
    savedOuterView = view;
    currentGroupId = groupId;
    clearSelection();
    refreshGroupVisibility();
    fitView (false);
}

void NodeCanvas::exitGroupView()
{
    // Cleared before refreshGroupVisibility, which picks the top-level rules by this being empty.
    currentGroupId = {};
    clearSelection();
    view = savedOuterView;
    refreshGroupVisibility();
    applyView();
    refreshZoomPill();
    repaint();
}

} // namespace kalvo
